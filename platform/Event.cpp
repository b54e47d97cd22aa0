/*
 * Creates and duplicates kernel events, and hands waits, signals and message dispatching to the
 * module's work object from ThisModuleWork. The wait for one handle goes through the wait for
 * several, so both end in the same call. RunAsWork passes a std::function through a plain callback
 * and carries its exception back.
 */
#include "platform/Event.h"

#include "platform/CooperativeWork.h"

#include <exception>
#include <functional>

CEventHandle::CEventHandle() : m_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!m_handle)
        throw HResultError(LastErrorResult());
}

CEventHandle::CEventHandle(HANDLE duplicated)
{
    const HANDLE process = GetCurrentProcess();
    // The source handle stays open and is still its owner's to close.
    if (!DuplicateHandle(process, duplicated, process, m_handle.put(), 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw HResultError(LastErrorResult());
}

bool WaitWithMessageLoop(HANDLE handle, DWORD milliseconds) noexcept
{
    return WaitWithMessageLoop(std::span(&handle, 1), milliseconds);
}

bool WaitWithMessageLoop(std::span<const HANDLE> handles, DWORD milliseconds) noexcept
{
    return ThisModuleWork().WaitWithMessageLoop(handles.data(), static_cast<ULONG>(handles.size()), milliseconds);
}

CSignal::~CSignal()
{
    if (m_waiters)
        ThisModuleWork().ForgetSignal(this);
}

void CSignal::Set() noexcept
{
    ThisModuleWork().SetSignal(this);
}

bool WaitWithMessageLoop(CSignal& signal, DWORD milliseconds) noexcept
{
    return ThisModuleWork().WaitForSignal(&signal, milliseconds);
}

void DispatchWaitingMessages() noexcept
{
    ThisModuleWork().DispatchWaitingMessages();
}

namespace
{

// The work's exceptions are the caller's; they do not cross into the module that runs the work.
struct WorkCall
{
    const std::function<void()>& work;
    std::exception_ptr failure;
};

void STDMETHODCALLTYPE RunWorkCall(void* context) noexcept
{
    auto& call = *static_cast<WorkCall*>(context);
    try
    {
        call.work();
    }
    catch (...)
    {
        // An exception that left this noexcept function would end the process, so everything is
        // caught and kept.
        call.failure = std::current_exception();
    }
}

} // namespace

void RunAsWork(const std::function<void()>& work)
{
    WorkCall call{work, nullptr};
    // The callback writes into this frame's call, so the failure can be read only once the work
    // has ended.
    ThisModuleWork().RunAsWork(RunWorkCall, &call);
    if (call.failure)
        std::rethrow_exception(call.failure);
}
