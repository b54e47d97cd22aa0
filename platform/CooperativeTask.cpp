#include "platform/CooperativeTask.h"

#include "platform/CooperativeWork.h"
#include "platform/Module.h"
#include "platform/Window.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <utility>

namespace
{

constexpr ULONGLONG NoDeadline = ULLONG_MAX;

// What runs on one thread.
struct ThreadWork
{
    CCooperativeTask* running = nullptr; // the work at the top of the thread's stack
    unsigned busyTasks = 0;              // started on this thread and not yet ended
    CCooperativeTask* onTop = nullptr;   // the work that waits on top wait for, the latest first

    // The thread's wake: a message to a window of its own, which whatever loop the thread runs dispatches, and in
    // which the woken work goes on, in the order it was woken. Made at the first need, for as long as work runs here.
    HWND wakeWindow = nullptr;
    bool wakePosted = false;
    unsigned wakesRunning = 0;
    CCooperativeTask* firstReady = nullptr;
    CCooperativeTask* lastReady = nullptr;
};

constexpr UINT WakeMessage = WM_APP;

// The TLS slot that holds each thread's ThreadWork, for as long as the module is loaded.
class ThreadSlot
{
public:
    ThreadSlot() noexcept = default;
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    ~ThreadSlot()
    {
        if (m_slot != TLS_OUT_OF_INDEXES)
            TlsFree(m_slot);
    }

    DWORD get() const noexcept { return m_slot; }

private:
    DWORD m_slot = TlsAlloc();
};

DWORD Slot() noexcept
{
    static const ThreadSlot slot;
    return slot.get();
}

// Null while no work has been started on this thread since it last had none.
ThreadWork* ThisThread() noexcept
{
    const DWORD slot = Slot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadWork*>(TlsGetValue(slot));
}

// The work at the top of this thread's stack, whatever lies above it; null in none.
CCooperativeTask* RunningTask() noexcept
{
    const ThreadWork* const thread = ThisThread();
    return thread ? thread->running : nullptr;
}

ThreadWork* ThisThreadForWork() noexcept
{
    if (ThreadWork* const thread = ThisThread())
        return thread;
    const DWORD slot = Slot();
    auto* const thread = slot == TLS_OUT_OF_INDEXES ? nullptr : new (std::nothrow) ThreadWork;
    if (thread && !TlsSetValue(slot, thread))
    {
        delete thread;
        return nullptr;
    }
    return thread;
}

// MinGW's GetCurrentFiber reads the thread's information block at offset 0, which GCC takes for an empty array.
void* ThisFiber() noexcept
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    return GetCurrentFiber();
#pragma GCC diagnostic pop
}

// The data of the fiber that a thread becomes here, which tells it from the fibers of tasks and of others.
char g_becameFiberHere;

// A thread that is not a fiber becomes one, and stays one: code of others that sees it a fiber may keep its fiber, as
// the fiber of its own, for as long as the thread runs. Null when it cannot.
void* CurrentFiber() noexcept
{
    if (IsThreadAFiber())
        return ThisFiber();
    return ConvertThreadToFiberEx(&g_becameFiberHere, FIBER_FLAG_FLOAT_SWITCH);
}

// Called by the system for every thread that ends while the module is loaded. The system keeps the fiber's data of a
// thread that ends as a fiber, so one that ends on the fiber that it became here turns back into a thread: the code
// that ran on it has returned by then.
void NTAPI OnThreadEnd(void*, DWORD reason, void*) noexcept
{
    if (reason == DLL_THREAD_DETACH && IsThreadAFiber() && *static_cast<void**>(ThisFiber()) == &g_becameFiberHere)
        ConvertFiberToThread();
}

void ForgetWhenUnused(ThreadWork& thread) noexcept
{
    if (thread.busyTasks != 0 || thread.running || thread.onTop || thread.wakesRunning != 0)
        return;
    if (thread.wakeWindow)
        DestroyWindow(thread.wakeWindow);
    TlsSetValue(Slot(), nullptr);
    delete &thread;
}

// Posted once for all the work that is woken until the wake comes. Without a window, the work waits until its time is
// up, or until it is resumed otherwise.
void PostWake(ThreadWork& thread) noexcept
{
    if (thread.wakePosted)
        return;
    if (!thread.wakeWindow)
    {
        static const WindowClass wakeClass(L"CooperativeWorkWake", CCooperativeTask::WakeProcedure);
        thread.wakeWindow = CreateWindowOfClass(wakeClass.Name(), HWND_MESSAGE, WindowOptions{.style = 0});
    }
    thread.wakePosted = thread.wakeWindow && PostMessageW(thread.wakeWindow, WakeMessage, 0, 0);
}

} // namespace

// The runtime's TLS directory lists the callbacks of all .CRT$XL sections, in the order of their names.
extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK g_fiberAtThreadEnd = OnThreadEnd;

CCooperativeTask::~CCooperativeTask()
{
    // Work that still waits holds references on its stack, which are better leaked than thrown away; so is the fiber,
    // and the signal and the wake may still name it.
    if (m_fiber && IsIdle())
        DeleteFiber(m_fiber);
}

bool CCooperativeTask::Start(std::function<void()> work) noexcept
{
    ThreadWork* const thread = IsIdle() ? ThisThreadForWork() : nullptr;
    if (!thread)
        return false;
    if (!m_fiber)
        m_fiber = CreateFiberEx(0, StackReserve, FIBER_FLAG_FLOAT_SWITCH, FiberMain, this);
    m_resumer = m_fiber ? CurrentFiber() : nullptr;
    if (!m_resumer)
    {
        ForgetWhenUnused(*thread);
        return false;
    }
    if (!GetCurrentActCtx(&m_activationContext))
        m_activationContext = nullptr;
    m_work = std::move(work);
    ++thread->busyTasks;
    SwitchIn();
    return true;
}

void CCooperativeTask::Resume() noexcept
{
    ThreadWork* const thread = IsWaiting() ? ThisThread() : nullptr;
    if (!thread)
        return;
    m_resumer = CurrentFiber();
    if (m_resumer)
        SwitchIn();
}

void CCooperativeTask::SwitchIn() noexcept
{
    LeaveReady();
    ThreadWork& thread = *ThisThread();
    m_outer = std::exchange(thread.running, this);
    m_state = State::Running;
    SwitchToFiber(m_fiber);

    // The work waits or has ended.
    thread.running = m_outer;
    if (!IsIdle())
        return;
    --thread.busyTasks;
    ForgetWhenUnused(thread);
}

void CCooperativeTask::SwitchOut(State state) noexcept
{
    m_state = state;
    SwitchToFiber(m_resumer);
}

void WINAPI CCooperativeTask::FiberMain(void* parameter) noexcept
{
    auto& task = *static_cast<CCooperativeTask*>(parameter);
    for (;;)
    {
        task.RunWork();
        {
            // Its captures may hold objects of others, whose last release is a call out like any other.
            const OutsideCode outside;
            task.m_work = nullptr;
        }
        task.SwitchOut(State::Idle); // until the next work starts
    }
}

// A fiber has activation contexts of its own, and starts without any, where the frame application's code that the work
// calls expects those of the place where the work began. Where the fiber has them already, it shares the thread's.
void CCooperativeTask::RunWork() noexcept
{
    HANDLE active = nullptr;
    ULONG_PTR cookie = 0;
    const bool activated = m_activationContext && GetCurrentActCtx(&active) && active != m_activationContext &&
                           ActivateActCtx(m_activationContext, &cookie);
    if (active)
        ReleaseActCtx(active);
    try
    {
        m_work();
    }
    catch (...)
    {
    }
    if (activated)
        DeactivateActCtx(0, cookie);
    if (const HANDLE context = std::exchange(m_activationContext, nullptr))
        ReleaseActCtx(context);
}

CCooperativeTask* CCooperativeTask::Current() noexcept
{
    CCooperativeTask* const task = RunningTask();
    return task && task->m_outsideDepth == 0 ? task : nullptr;
}

bool CCooperativeTask::IsInsideOutsideCode() noexcept
{
    const CCooperativeTask* const task = RunningTask();
    return task && task->m_outsideDepth > task->m_ownWaitDepth;
}

DWORD CCooperativeTask::TimeLeft() const noexcept
{
    if (m_deadline == NoDeadline)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= m_deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(m_deadline - now, INFINITE - 1));
}

bool CCooperativeTask::IsReady() const noexcept
{
    return IsWaiting() &&
           (m_woken || TimeLeft() == 0 || (m_awaited && WaitForSingleObject(m_awaited.get(), 0) != WAIT_TIMEOUT));
}

UniqueHandle CCooperativeTask::DuplicateAwaited() const noexcept
{
    UniqueHandle duplicate;
    const HANDLE process = GetCurrentProcess();
    if (IsWaiting() && m_awaited)
        DuplicateHandle(process, m_awaited.get(), process, duplicate.put(), SYNCHRONIZE, FALSE, 0);
    return duplicate;
}

bool CCooperativeTask::Wait(HANDLE handle, DWORD milliseconds) noexcept
{
    // A handle that cannot be waited for ends the wait, as it ends a wait of the thread.
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle, process, m_awaited.put(), SYNCHRONIZE, FALSE, 0))
        return false;
    m_deadline = milliseconds == INFINITE ? NoDeadline : GetTickCount64() + milliseconds;
    m_woken = false;
    for (;;)
    {
        const DWORD signalled = WaitForSingleObject(m_awaited.get(), 0);
        if (signalled != WAIT_TIMEOUT || TimeLeft() == 0)
        {
            m_awaited.reset();
            return signalled == WAIT_OBJECT_0 || signalled == WAIT_ABANDONED;
        }
        SwitchOut(State::Waiting);
    }
}

bool CCooperativeTask::Wait(CSignal& signal, DWORD milliseconds) noexcept
{
    if (signal.IsSet())
        return true;
    m_awaited.reset();
    m_deadline = milliseconds == INFINITE ? NoDeadline : GetTickCount64() + milliseconds;
    m_woken = false;
    m_signal = &signal;
    m_nextWaiter = nullptr;
    CCooperativeTask** last = &signal.m_waiters; // the set wakes them in the order they came
    while (*last)
        last = &(*last)->m_nextWaiter;
    *last = this;
    while (!m_woken && TimeLeft() != 0)
        SwitchOut(State::Waiting);
    StopWaitingForSignal();
    return m_woken;
}

void CCooperativeTask::StopWaitingForSignal() noexcept
{
    if (CSignal* const signal = std::exchange(m_signal, nullptr))
    {
        for (CCooperativeTask** link = &signal->m_waiters; *link; link = &(*link)->m_nextWaiter)
        {
            if (*link == this)
            {
                *link = m_nextWaiter;
                break;
            }
        }
    }
    m_nextWaiter = nullptr;
}

void CCooperativeTask::GiveTurn() noexcept
{
    m_awaited.reset();
    m_deadline = GetTickCount64();
    m_woken = false;
    Wake();
    SwitchOut(State::Waiting);
}

void CCooperativeTask::Wake() noexcept
{
    ThreadWork* const thread = ThisThread();
    if (m_woken || !thread)
        return;
    m_woken = true;
    m_isReadyHere = true;
    m_nextReady = nullptr;
    (thread->lastReady ? thread->lastReady->m_nextReady : thread->firstReady) = this;
    thread->lastReady = this;
    PostWake(*thread);
}

void CCooperativeTask::LeaveReady() noexcept
{
    ThreadWork* const thread = ThisThread();
    if (!std::exchange(m_isReadyHere, false) || !thread)
        return;
    CCooperativeTask* previous = nullptr;
    for (CCooperativeTask* task = thread->firstReady; task; previous = task, task = task->m_nextReady)
    {
        if (task == this)
        {
            (previous ? previous->m_nextReady : thread->firstReady) = m_nextReady;
            if (thread->lastReady == this)
                thread->lastReady = previous;
            break;
        }
    }
    m_nextReady = nullptr;
}

// Only the work that was woken before the wake came: work that it wakes meanwhile waits for the next, so that the
// thread serves its other callers between.
LRESULT CALLBACK CCooperativeTask::WakeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    ThreadWork* const thread = message == WakeMessage ? ThisThread() : nullptr;
    if (!thread)
        return DefWindowProcW(window, message, wParam, lParam);
    thread->wakePosted = false;
    ++thread->wakesRunning;
    std::size_t count = 0;
    for (const CCooperativeTask* task = thread->firstReady; task; task = task->m_nextReady)
        ++count;
    for (; count != 0 && thread->firstReady; --count)
    {
        CCooperativeTask& task = *thread->firstReady;
        task.LeaveReady();
        if (task.IsWaiting())
            task.m_resume ? task.m_resume() : task.Resume();
    }
    --thread->wakesRunning;
    ForgetWhenUnused(*thread);
    return 0;
}

void CCooperativeTask::SetSignal(CSignal& signal) noexcept
{
    signal.m_set = true;
    if (signal.m_event && !signal.m_eventSet)
        signal.m_eventSet = SetEvent(signal.m_event.get());
    for (CCooperativeTask* task = signal.m_waiters; task; task = task->m_nextWaiter)
        task->Wake();
}

void CCooperativeTask::ForgetSignal(CSignal& signal) noexcept
{
    for (CCooperativeTask* task = std::exchange(signal.m_waiters, nullptr); task;)
    {
        task->m_signal = nullptr;
        task = std::exchange(task->m_nextWaiter, nullptr);
    }
}

// The signal sets its event only while it is not known to be set, so that a wait on top costs one reset and one set of
// it at the most.
HANDLE CCooperativeTask::EventForWaitOnTop(CSignal& signal) noexcept
{
    if (!signal.m_event)
    {
        signal.m_event = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        signal.m_eventSet = false;
    }
    else if (signal.m_eventSet)
        signal.m_eventSet = !ResetEvent(signal.m_event.get());
    return signal.m_event.get();
}

void CCooperativeTask::JoinWaitsOnTop() noexcept
{
    // Started, so the thread has its ThreadWork until the work has ended.
    ThreadWork& thread = *ThisThread();
    m_nextOnTop = std::exchange(thread.onTop, this);
}

// The work of the innermost caller leaves first, since the callers nest.
void CCooperativeTask::LeaveWaitsOnTop() noexcept
{
    ThreadWork& thread = *ThisThread();
    for (CCooperativeTask** link = &thread.onTop; *link; link = &(*link)->m_nextOnTop)
    {
        if (*link == this)
        {
            *link = std::exchange(m_nextOnTop, nullptr);
            break;
        }
    }
    ForgetWhenUnused(thread);
}

// Each at most once a turn: work that only gives others a turn is ready again at once.
void CCooperativeTask::ResumeReadyOnTop() noexcept
{
    const ThreadWork* const thread = ThisThread();
    std::array<CCooperativeTask*, MAXIMUM_WAIT_OBJECTS> ready{};
    std::size_t count = 0;
    for (CCooperativeTask* task = thread ? thread->onTop : nullptr; task && count < ready.size();
         task = task->m_nextOnTop)
        if (task->IsReady())
            ready[count++] = task;

    // Resuming one cannot end another: the callers that wait for them lie below.
    for (CCooperativeTask* const task : std::span(ready).first(count))
        task->Resume();
}

std::size_t CCooperativeTask::AwaitedOnTop(std::span<HANDLE> handles, DWORD& milliseconds) noexcept
{
    const ThreadWork* const thread = ThisThread();
    std::size_t count = 0;
    for (const CCooperativeTask* task = thread ? thread->onTop : nullptr; task; task = task->m_nextOnTop)
    {
        if (!task->IsWaiting())
            continue;
        milliseconds = std::min(milliseconds, task->TimeLeft());
        if (task->m_awaited && count < handles.size())
            handles[count++] = task->m_awaited.get();
    }
    return count;
}

void CCooperativeTask::WakeWhenOutsideCodeEnds(const void* key, HANDLE event) noexcept
{
    CCooperativeTask* const task = RunningTask();
    if (!task || task->m_outsideDepth <= task->m_ownWaitDepth)
        return;
    UniqueHandle duplicate;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, event, process, duplicate.put(), EVENT_MODIFY_STATE, FALSE, 0))
        return;
    auto& wakers = task->m_wakeAfterOutside;
    const auto known = std::ranges::find(wakers, key, &Waker::key);
    try
    {
        if (known == wakers.end())
            wakers.push_back({key, std::move(duplicate)});
        else
            known->event = std::move(duplicate);
    }
    catch (const std::bad_alloc&)
    {
        SetEvent(event); // then it goes on in the next turn, wherever that comes
    }
}

CCooperativeTask* CCooperativeTask::EnterOutsideCode() noexcept
{
    CCooperativeTask* const task = RunningTask();
    if (task)
        ++task->m_outsideDepth;
    return task;
}

void CCooperativeTask::LeaveOutsideCode(CCooperativeTask* entered) noexcept
{
    if (entered && --entered->m_outsideDepth <= entered->m_ownWaitDepth)
        entered->WakeWhoWaitsForOutsideCode();
}

void CCooperativeTask::WakeWhoWaitsForOutsideCode() noexcept
{
    for (const Waker& waker : std::exchange(m_wakeAfterOutside, {}))
        SetEvent(waker.event.get());
}

CCooperativeTask::OwnWaitOnTop::OwnWaitOnTop() noexcept : m_task(RunningTask()), m_outer(0)
{
    if (!m_task)
        return;
    // The wait's own dispatch of what arrives, one level up, belongs to the wait.
    m_outer = std::exchange(m_task->m_ownWaitDepth, m_task->m_outsideDepth + 1);
    m_task->WakeWhoWaitsForOutsideCode();
}

CCooperativeTask::OwnWaitOnTop::~OwnWaitOnTop()
{
    if (m_task)
        m_task->m_ownWaitDepth = m_outer;
}

OutsideCode::OutsideCode() noexcept : m_work(ThisModuleWork()), m_entered(m_work.EnterOutsideCode()) {}

OutsideCode::~OutsideCode()
{
    m_work.LeaveOutsideCode(m_entered);
}
