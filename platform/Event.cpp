#include "platform/Event.h"

#include "platform/CooperativeTask.h"

#include <algorithm>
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

    MessagePump pump;
    const DWORD count = static_cast<DWORD>(handles.size());
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        const DWORD left = TimeLeft(start, milliseconds);
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken != WAIT_OBJECT_0 + count || left == 0)
            return woken < WAIT_OBJECT_0 + count;
        pump.DispatchNext();
    }
}

void DispatchWaitingMessages() noexcept
{
    if (CCooperativeTask* const task = CCooperativeTask::Current())
        return task->GiveTurn();

    // Limited, because a handler may post the next message every time.
    constexpr int MaxMessages = 64;
    MessagePump pump;
    for (int count = 0; count < MaxMessages; ++count)
    {
        if (!pump.DispatchNext())
            return;
    }
}
