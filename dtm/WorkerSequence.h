#pragma once

#include "dtm/Workers.h"
#include "foundation/DtmMixin.h"
#include "platform/Event.h"

#include <memory>
#include <vector>

// Runs workers, each on a thread of its own, one after the other.
//
// It is the next worker that waits for its turn, never the DTM: the one before it may be inside a callback from which
// the frame application has called the DTM, and could not finish while the DTM waited.
//
// A worker is handed the DTM's system tag rather than the DTM, and one that tells the controls is handed what stands
// for them, so that no stub of the DTM is made and freed for each. The DTM keeps the stubs of the container and of
// that stand-in (see KeptStub).
class WorkerSequence
{
public:
    explicit WorkerSequence(DtmCore& dtm);

    // Returns at once. E_FAIL without a frame application, or when the thread cannot be started; E_INVALIDARG
    // without the controls for a worker that tells them.
    HRESULT RunWorker(std::unique_ptr<CWorker> worker, IxtFdtActiveXContainer* controls = nullptr);

    // Whether every worker has run.
    bool IsIdle() const noexcept { return m_lastDone.IsSet(); }

    // These dispatch messages while they wait.
    void WaitUntilIdle(DWORD milliseconds) const;
    void WaitForThreads(DWORD milliseconds);

private:
    DtmCore& m_dtm;
    CEventHandle m_lastDone;
    std::vector<UniqueHandle> m_threads;
};
