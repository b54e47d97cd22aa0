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
// The DTM is marshalled only to a worker that calls it: one that needs no more than its system tag is handed that, so
// that no stub of the DTM is made and freed for each. The DTM keeps the container's stub (see KeptStub).
class WorkerSequence
{
public:
    explicit WorkerSequence(DtmCore& dtm);

    // Returns at once. E_FAIL without a frame application, or when the thread cannot be started.
    HRESULT RunWorker(std::unique_ptr<CWorker> worker);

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
