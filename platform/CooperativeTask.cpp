#include "platform/CooperativeTask.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace
{

constexpr ULONGLONG NoDeadline = ULLONG_MAX;

struct ThreadFibers
{
    void* converted = nullptr; // the thread's own fiber, when it became one for our work
    unsigned busyTasks = 0;    // started on this thread and not yet ended
};

thread_local ThreadFibers t_fibers;
thread_local CCooperativeTask* t_current = nullptr;

// MinGW's GetCurrentFiber reads the thread's information block at offset 0, which GCC takes for an empty array.
void* ThisFiber() noexcept
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    return GetCurrentFiber();
#pragma GCC diagnostic pop
}

// A thread that is not a fiber yet becomes one, for as long as work of ours needs that. Null when it cannot.
void* CurrentFiber() noexcept
{
    if (IsThreadAFiber())
        return ThisFiber();
    void* const fiber = ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
    t_fibers.converted = fiber;
    return fiber;
}

// The thread belongs to its owner, who may want to make it a fiber of its own later.
void ConvertBackWhenUnused() noexcept
{
    if (t_fibers.busyTasks == 0 && t_fibers.converted && ThisFiber() == t_fibers.converted)
    {
        ConvertFiberToThread();
        t_fibers.converted = nullptr;
    }
}

} // namespace

CCooperativeTask::~CCooperativeTask()
{
    // Work that still waits holds references on its stack, which are better leaked than thrown away.
    if (m_fiber && IsIdle())
        DeleteFiber(m_fiber);
}

bool CCooperativeTask::Start(std::function<void()> work) noexcept
{
    if (!IsIdle())
        return false;
    if (!m_fiber)
        m_fiber = CreateFiberEx(0, 0, FIBER_FLAG_FLOAT_SWITCH, FiberMain, this);
    m_resumer = m_fiber ? CurrentFiber() : nullptr;
    if (!m_resumer)
        return false;
    m_work = std::move(work);
    ++t_fibers.busyTasks;
    SwitchIn();
    return true;
}

void CCooperativeTask::Resume() noexcept
{
    // Waiting work has made the thread a fiber, if it was not one.
    if (!IsWaiting() || !IsThreadAFiber())
        return;
    m_resumer = ThisFiber();
    SwitchIn();
}

void CCooperativeTask::SwitchIn() noexcept
{
    m_outer = std::exchange(t_current, this);
    m_state = State::Running;
    SwitchToFiber(m_fiber);

    // The work waits or has ended.
    t_current = m_outer;
    if (!IsIdle())
        return;
    --t_fibers.busyTasks;
    ConvertBackWhenUnused();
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
        try
        {
            task.m_work();
        }
        catch (...)
        {
        }
        task.m_work = nullptr;
        task.m_awaited = nullptr;
        task.SwitchOut(State::Idle); // until the next work starts
    }
}

CCooperativeTask* CCooperativeTask::Current() noexcept
{
    return t_current;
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
    return IsWaiting() && (TimeLeft() == 0 || (m_awaited && WaitForSingleObject(m_awaited, 0) != WAIT_TIMEOUT));
}

UniqueHandle CCooperativeTask::DuplicateAwaited() const noexcept
{
    UniqueHandle duplicate;
    const HANDLE process = GetCurrentProcess();
    if (IsWaiting() && m_awaited)
        DuplicateHandle(process, m_awaited, process, duplicate.put(), SYNCHRONIZE, FALSE, 0);
    return duplicate;
}

bool CCooperativeTask::Wait(HANDLE handle, DWORD milliseconds) noexcept
{
    m_awaited = handle;
    m_deadline = milliseconds == INFINITE ? NoDeadline : GetTickCount64() + milliseconds;
    for (;;)
    {
        // A handle that cannot be waited for ends the wait, as it ends a wait of the thread.
        const DWORD signalled = WaitForSingleObject(handle, 0);
        if (signalled != WAIT_TIMEOUT || TimeLeft() == 0)
        {
            m_awaited = nullptr;
            return signalled == WAIT_OBJECT_0 || signalled == WAIT_ABANDONED;
        }
        SwitchOut(State::Waiting);
    }
}

void CCooperativeTask::GiveTurn() noexcept
{
    m_awaited = nullptr;
    m_deadline = GetTickCount64();
    SwitchOut(State::Waiting);
}
