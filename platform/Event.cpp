#include "platform/Event.h"

#include "platform/Scope.h"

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

void DispatchNextMessage(std::optional<int>& exitCode) noexcept
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        return;
    if (message.message == WM_QUIT)
    {
        exitCode = static_cast<int>(message.wParam);
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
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
    std::optional<int> exitCode;
    const ScopeExit repostQuit([&] {
        if (exitCode)
            PostQuitMessage(*exitCode);
    });

    const DWORD count = static_cast<DWORD>(handles.size());
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        const DWORD left = TimeLeft(start, milliseconds);
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken != WAIT_OBJECT_0 + count || left == 0)
            return woken < WAIT_OBJECT_0 + count;
        DispatchNextMessage(exitCode);
    }
}
