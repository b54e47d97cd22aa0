#pragma once

#include "dtm/Workers.h"
#include "foundation/DtmMixin.h"
#include "platform/Handles.h"

#include <memory>
#include <vector>

class WorkerQueue;

// Runs workers one after the other, on a thread of the sequence: a single-threaded apartment that starts at the first
// worker, takes them in their order from a queue, and ends once it has had none for a while, or when it is told to. The
// progress reports of a transfer so share one thread, rather than each starting one.
//
// It is the next worker that waits for its turn, never the DTM: the one before it may be inside a callback from which
// the frame application has called the DTM, and could not finish while the DTM waited.
//
// The thread takes the container, and what stands for the controls, into its apartment once, and keeps them for as
// long as the DTM hands over the same objects. A worker is handed the DTM's system tag rather than the DTM, so that no
// stub of the DTM is made for it. The DTM keeps the stubs of the container and of that stand-in (see KeptStub), which
// the threads that come one after another all use.
class WorkerSequence
{
public:
    // How long a thread that has run every worker waits for another before it ends: far longer than the gaps between a
    // transfer's progress reports, and short enough that the DTMs of a project that do nothing keep no threads. An
    // idle apartment costs little memory, but COM's work at every call between apartments grows with their number.
    static constexpr DWORD IdleLife = 2'000;

    explicit WorkerSequence(DtmCore& dtm, DWORD idleLife = IdleLife);
    WorkerSequence(const WorkerSequence&) = delete;
    WorkerSequence& operator=(const WorkerSequence&) = delete;

    // Tells the thread to end once it has run every worker, and does not wait for it.
    ~WorkerSequence() { EndThread(); }

    // Returns at once. E_FAIL without a frame application, or when the thread cannot be started; E_INVALIDARG
    // without the controls for a worker that tells them.
    HRESULT RunWorker(std::unique_ptr<CWorker> worker, IxtFdtActiveXContainer* controls = nullptr);

    // Whether every worker has run.
    bool IsIdle() const noexcept;

    // Tells the thread to end once it has run every worker. A worker handed over later starts another.
    void EndThread() noexcept;

    // These dispatch messages while they wait: a thread that gives back proxies ends only while the apartment of
    // their objects serves calls.
    void WaitUntilIdle(DWORD milliseconds) const;
    void WaitForThreads(DWORD milliseconds);

private:
    DtmCore& m_dtm;
    std::shared_ptr<WorkerQueue> m_queue; // shared with the thread, which may outlive the DTM
    std::vector<UniqueHandle> m_threads;
};
