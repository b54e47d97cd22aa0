#include "dtm/WorkerSequence.h"

#include "platform/Scope.h"
#include "platform/Thread.h"

namespace
{

// Has its own handles of both events, so that they stay valid whatever becomes of the DTM.
struct WorkerBlock
{
    // A container that no worker has taken is given back here, which releases it.
    ~WorkerBlock() { ReleaseOutside(container); }

    std::unique_ptr<CWorker> worker;
    Bstr systemTag;
    Marshalled container;
    Marshalled controls;
    CEventHandle turn;
    CEventHandle done;
};

// A busy frame application turns calls from other threads away, without having carried them out.
void RunUntilAccepted(CWorker& worker, const OutsidePtr<IFdtContainer>& container, BSTR systemTag,
                      IxtFdtActiveXContainer* controls)
{
    constexpr DWORD RetryDelay = 50;
    constexpr ULONGLONG Patience = 30'000;
    const auto isTurnedAway = [](HRESULT result) {
        return result == RPC_E_CALL_REJECTED || result == RPC_E_SERVERCALL_RETRYLATER ||
               result == RPC_E_SERVERCALL_REJECTED;
    };
    const ULONGLONG start = GetTickCount64();
    while (isTurnedAway(worker.Run(container, systemTag, controls)) && GetTickCount64() - start < Patience)
        Sleep(RetryDelay);
}

void RunInTurn(WorkerBlock& block)
{
    const auto container = TakeOutside<IFdtContainer>(block.container);
    const auto controls = block.controls.Take<IxtFdtActiveXContainer>();
    const ScopeExit finish([&] { block.done.Set(); });
    WaitWithMessageLoop(block.turn.get(), INFINITE);
    if (container && (controls || !block.worker->TellsControls()))
        RunUntilAccepted(*block.worker, container, block.systemTag.get(), controls.get());
}

bool HasEnded(const UniqueHandle& thread) noexcept
{
    return WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
}

} // namespace

WorkerSequence::WorkerSequence(DtmCore& dtm) : m_dtm(dtm)
{
    m_lastDone.Set();
}

HRESULT WorkerSequence::RunWorker(std::unique_ptr<CWorker> worker, IxtFdtActiveXContainer* controls)
{
    RETURN_HR_IF(E_INVALIDARG, !worker || worker->TellsControls() != (controls != nullptr));
    const OutsidePtr<IFdtContainer> container = m_dtm.Container();
    RETURN_HR_IF(E_FAIL, !container);

    const auto block = std::make_shared<WorkerBlock>();
    block->worker = std::move(worker);
    block->systemTag = m_dtm.SystemTag();
    RETURN_HR_IF(E_FAIL, FAILED(MarshalOutside(block->container, container)) || FAILED(block->controls.Put(controls)));
    block->turn = CEventHandle(m_lastDone);
    CEventHandle done = block->done;

    UniqueHandle thread;
    RETURN_HR_IF(E_FAIL, FAILED(StartApartmentThread([block] { RunInTurn(*block); }, thread)));
    m_lastDone = std::move(done);
    std::erase_if(m_threads, HasEnded);
    m_threads.push_back(std::move(thread));
    return S_OK;
}

void WorkerSequence::WaitUntilIdle(DWORD milliseconds) const
{
    const CEventHandle done = m_lastDone;
    WaitWithMessageLoop(done.get(), milliseconds);
}

void WorkerSequence::WaitForThreads(DWORD milliseconds)
{
    while (!m_threads.empty())
        for (const UniqueHandle& thread : std::exchange(m_threads, {}))
            if (!WaitWithMessageLoop(thread.get(), milliseconds))
                return;
}
