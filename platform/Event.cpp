#include "platform/Event.h"

#include "platform/CooperativeTask.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace
{

DWORD TimeLeft(ULONGLONG start, DWORD milliseconds) noexcept
{
    if (milliseconds == INFINITE)
        return INFINITE;
    return milliseconds - static_cast<DWORD>(std::min<ULONGLONG>(GetTickCount64() - start, milliseconds));
}

// Holds a WM_QUIT back, and posts it again at the end.
class MessagePump
{
public:
    MessagePump() = default;
    MessagePump(const MessagePump&) = delete;

    ~MessagePump()
    {
        if (m_exitCode)
            PostQuitMessage(*m_exitCode);
    }

    // False when there is none. Whatever it dispatches is not the code of work that may lie below.
    bool DispatchNext() noexcept
    {
        const OutsideCode outside;
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return false;
        if (message.message == WM_QUIT)
        {
            m_exitCode = static_cast<int>(message.wParam);
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return true;
    }

private:
    std::optional<int> m_exitCode;
};

// Waits for the first of `handles` or until `done`, dispatching messages and resuming the work waited for on top whose
// wait is over. True when a handle was signalled, false on time-out and when done.
bool WaitOnTop(std::span<const HANDLE> handles, DWORD milliseconds, const std::function<bool()>& done) noexcept
{
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS - 1> awaited{};
    const std::size_t count = std::min(handles.size(), awaited.size());
    std::ranges::copy(handles.first(count), awaited.begin());

    MessagePump pump;
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        CCooperativeTask::ResumeReadyOnTop();
        if (done())
            return false;
        const DWORD left = TimeLeft(start, milliseconds);
        DWORD wait = left;
        const std::size_t all = count + CCooperativeTask::AwaitedOnTop(std::span(awaited).subspan(count), wait);
        const DWORD woken = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(all), awaited.data(), wait, QS_ALLINPUT,
                                                        MWMO_INPUTAVAILABLE);
        if (woken < WAIT_OBJECT_0 + count)
            return true;
        if (woken == WAIT_FAILED || left == 0 || (woken >= WAIT_ABANDONED_0 && woken < WAIT_ABANDONED_0 + count))
            return false;
        if (woken == WAIT_OBJECT_0 + all)
            pump.DispatchNext();
    }
}

} // namespace

CEventHandle::CEventHandle() : m_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!m_handle)
        throw HResultError(LastErrorResult());
}

CEventHandle::CEventHandle(HANDLE duplicated)
{
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, duplicated, process, m_handle.put(), 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw HResultError(LastErrorResult());
}

bool WaitWithMessageLoop(HANDLE handle, DWORD milliseconds) noexcept
{
    return WaitWithMessageLoop(std::span(&handle, 1), milliseconds);
}

bool WaitWithMessageLoop(std::span<const HANDLE> handles, DWORD milliseconds) noexcept
{
    if (CCooperativeTask* const task = CCooperativeTask::Current(); task && handles.size() == 1)
        return task->Wait(handles.front(), milliseconds);
    return WaitOnTop(handles, milliseconds, [] { return false; });
}

void DispatchWaitingMessages() noexcept
{
    if (CCooperativeTask* const task = CCooperativeTask::Current())
        return task->GiveTurn();

    // Limited, because a handler may post the next message every time.
    constexpr int MaxMessages = 64;
    CCooperativeTask::ResumeReadyOnTop();
    MessagePump pump;
    for (int count = 0; count < MaxMessages; ++count)
    {
        if (!pump.DispatchNext())
            return;
    }
}

void RunAsWork(const std::function<void()>& work)
{
    if (CCooperativeTask::Current())
        return work();

    // The work's exceptions are the caller's.
    std::exception_ptr failure;
    const auto guarded = [&work, &failure] {
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    };
    CCooperativeTask task;
    if (!task.Start(guarded))
        return work();
    if (!task.IsIdle())
    {
        task.JoinWaitsOnTop();
        WaitOnTop({}, INFINITE, [&task] { return task.IsIdle(); });
        task.LeaveWaitsOnTop();
    }
    if (failure)
        std::rethrow_exception(failure);
}
