#include "dtm/WorkerSequence.h"

#include "platform/Event.h"
#include "platform/Lock.h"
#include "platform/Thread.h"

#include <deque>

namespace
{

// A worker on its way to the thread, with the objects that the thread is to take in place of those it has.
struct Handover
{
    // A container that the thread has not taken is given back here, which calls it.
    ~Handover() { ReleaseOutside(container); }

    std::unique_ptr<CWorker> worker;
    Bstr systemTag;
    Marshalled container;
    Marshalled controls;
};

} // namespace

// What a sequence shares with its thread. The members are the lock's.
class WorkerQueue
{
public:
    explicit WorkerQueue(DWORD idleLife) : m_idleLife(idleLife) {}

    Lock lock;

    // Whether a handover must bring these objects: the thread holds others, or will once it has taken the queue.
    bool Lacks(const OutsidePtr<IFdtContainer>& container) const noexcept
    {
        return m_container != container.Unmarked();
    }
    bool Lacks(IxtFdtActiveXContainer* controls) const noexcept { return controls && m_controls != controls; }

    // A thread is to start for a handover while none serves the queue.
    bool HasThread() const noexcept { return m_hasThread; }
    void ThreadStarted() noexcept
    {
        m_hasThread = true;
        m_ending = false;
    }

    void Push(std::unique_ptr<Handover> handover, IFdtContainer* container, IxtFdtActiveXContainer* controls)
    {
        m_handovers.push_back(std::move(handover));
        if (m_handovers.back()->container)
            m_container = container;
        if (m_handovers.back()->controls)
            m_controls = controls;
        ++m_unfinished;
        Wake();
    }

    bool IsIdle() const noexcept { return m_unfinished == 0; }

    // The event that is set once the queue is idle. Null while it is.
    HANDLE AwaitIdle()
    {
        if (IsIdle())
            return nullptr;
        if (!std::exchange(m_idleAwaited, true))
            m_idle.Reset();
        return m_idle.get();
    }

    void End() noexcept
    {
        m_ending = true;
        Wake();
    }

    // In the thread: the next handover, once there is one. Null when the thread is to end, which it then does.
    std::unique_ptr<Handover> Next(std::unique_lock<Lock>& held);

    // In the thread, after each worker.
    void Finish() noexcept
    {
        if (--m_unfinished == 0 && std::exchange(m_idleAwaited, false))
            m_idle.Set();
    }

    // In the thread, which could not take what a handover brought: the next one brings it again.
    void Forget() noexcept { m_container = m_controls = nullptr; }

private:
    // A sequence wakes its thread only where it waits: a thread that runs workers looks at the queue after each.
    void Wake() noexcept
    {
        if (std::exchange(m_waiting, false))
            SetEvent(m_wake.get());
    }

    const DWORD m_idleLife;
    const UniqueHandle m_wake{ThrowIfNull(CreateEventW(nullptr, FALSE, FALSE, nullptr))}; // resets itself
    const CEventHandle m_idle;
    std::deque<std::unique_ptr<Handover>> m_handovers;
    const void* m_container = nullptr;
    const void* m_controls = nullptr;
    std::size_t m_unfinished = 0; // handed over and not yet run
    bool m_hasThread = false;
    bool m_waiting = false;
    bool m_ending = false;
    bool m_idleAwaited = false;
};

std::unique_ptr<Handover> WorkerQueue::Next(std::unique_lock<Lock>& held)
{
    for (bool idledOut = false; m_handovers.empty();)
    {
        if (m_ending || idledOut)
        {
            m_hasThread = false;
            Forget();
            return nullptr;
        }
        m_waiting = true;
        held.unlock();
        idledOut = !WaitWithMessageLoop(m_wake.get(), m_idleLife);
        held.lock();
        m_waiting = false;
    }
    std::unique_ptr<Handover> next = std::move(m_handovers.front());
    m_handovers.pop_front();
    return next;
}

namespace
{

void TakeTargets(Handover& handover, WorkerTargets& targets, WorkerQueue& queue)
{
    const bool takesContainer = static_cast<bool>(handover.container);
    const bool takesControls = static_cast<bool>(handover.controls);
    if (takesContainer)
        targets.SetContainer(TakeOutside<IFdtContainer>(handover.container));
    if (takesControls)
        targets.SetControls(handover.controls.Take<IxtFdtActiveXContainer>());
    if ((takesContainer && !targets.Container()) || (takesControls && !targets.Controls()))
    {
        const std::lock_guard hold(queue.lock);
        queue.Forget();
    }
}

// A busy frame application turns calls from other threads away, without having carried them out.
void RunUntilAccepted(CWorker& worker, WorkerTargets& targets, BSTR systemTag)
{
    constexpr DWORD RetryDelay = 50;
    constexpr ULONGLONG Patience = 30'000;
    const auto isTurnedAway = [](HRESULT result) {
        return result == RPC_E_CALL_REJECTED || result == RPC_E_SERVERCALL_RETRYLATER ||
               result == RPC_E_SERVERCALL_REJECTED;
    };
    const ULONGLONG start = GetTickCount64();
    while (isTurnedAway(worker.Run(targets, systemTag)) && GetTickCount64() - start < Patience)
        Sleep(RetryDelay);
}

void RunWorker(Handover& handover, WorkerTargets& targets, WorkerQueue& queue) noexcept
try
{
    TakeTargets(handover, targets, queue);
    if (targets.Container() && (targets.Controls() || !handover.worker->TellsControls()))
        RunUntilAccepted(*handover.worker, targets, handover.systemTag.get());
}
CATCH_IGNORE()

// The thread's proxies go before its apartment does.
void Serve(WorkerQueue& queue)
{
    WorkerTargets targets;
    std::unique_lock held(queue.lock);
    while (std::unique_ptr<Handover> handover = queue.Next(held))
    {
        held.unlock();
        RunWorker(*handover, targets, queue);
        handover.reset();
        held.lock();
        queue.Finish();
    }
}

bool HasEnded(const UniqueHandle& thread) noexcept
{
    return WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
}

} // namespace

WorkerSequence::WorkerSequence(DtmCore& dtm, DWORD idleLife)
    : m_dtm(dtm), m_queue(std::make_shared<WorkerQueue>(idleLife))
{
}

HRESULT WorkerSequence::RunWorker(std::unique_ptr<CWorker> worker, IxtFdtActiveXContainer* controls)
{
    RETURN_HR_IF(E_INVALIDARG, !worker || worker->TellsControls() != (controls != nullptr));
    const OutsidePtr<IFdtContainer> container = m_dtm.Container();
    RETURN_HR_IF(E_FAIL, !container);

    auto handover = std::make_unique<Handover>();
    handover->worker = std::move(worker);
    handover->systemTag = m_dtm.SystemTag();

    // Marshalling calls out, and the thread may end meanwhile: what it lacks is asked again afterwards.
    for (;;)
    {
        std::unique_lock held(m_queue->lock);
        const bool lacksContainer = !handover->container && m_queue->Lacks(container);
        const bool lacksControls = !handover->controls && m_queue->Lacks(controls);
        if (!lacksContainer && !lacksControls)
        {
            // Nothing that the thread does before it takes the lock needs it.
            if (!m_queue->HasThread())
            {
                std::erase_if(m_threads, HasEnded);
                UniqueHandle thread;
                RETURN_HR_IF(E_FAIL, FAILED(StartApartmentThread([queue = m_queue] { Serve(*queue); }, thread)));
                m_threads.push_back(std::move(thread));
                m_queue->ThreadStarted();
            }
            m_queue->Push(std::move(handover), container.Unmarked(), controls);
            return S_OK;
        }
        held.unlock();
        if (lacksContainer)
            RETURN_HR_IF(E_FAIL, FAILED(MarshalOutside(handover->container, container)));
        if (lacksControls)
            RETURN_HR_IF(E_FAIL, FAILED(handover->controls.Put(controls)));
    }
}

bool WorkerSequence::IsIdle() const noexcept
{
    const std::lock_guard held(m_queue->lock);
    return m_queue->IsIdle();
}

void WorkerSequence::EndThread() noexcept
{
    const std::lock_guard held(m_queue->lock);
    m_queue->End();
}

void WorkerSequence::WaitUntilIdle(DWORD milliseconds) const
{
    // The queue stays for the wait whatever becomes of the DTM meanwhile.
    const std::shared_ptr<WorkerQueue> queue = m_queue;
    std::unique_lock held(queue->lock);
    const HANDLE idle = queue->AwaitIdle();
    held.unlock();
    if (idle)
        WaitWithMessageLoop(idle, milliseconds);
}

void WorkerSequence::WaitForThreads(DWORD milliseconds)
{
    // What the wait lets in may hand over workers again.
    while (!m_threads.empty())
    {
        EndThread();
        for (const UniqueHandle& thread : std::exchange(m_threads, {}))
            if (!WaitWithMessageLoop(thread.get(), milliseconds))
                return;
    }
}
