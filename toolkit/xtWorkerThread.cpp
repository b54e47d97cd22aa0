#include "toolkit/xtWorkerThread.h"

#include "foundation/FdtVariant.h"

#include <algorithm>
#include <tuple>

namespace
{

constexpr DWORD RetryDelay = 50;

// False at WM_QUIT.
bool DispatchMessages()
{
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); DispatchMessageW(&message))
        if (message.message == WM_QUIT)
            return false;
    return true;
}

// Answers how long the thread may sleep, and what else may wake it; `answered`, whether the runner did.
DWORD GiveTurn(IxtFdtCommandRunner& runner, UniqueHandle& wake, bool& answered)
{
    ULONG idle = INFINITE;
    ULONG event = 0;
    const HRESULT result = runner.RunDue(&idle, &event);
    wake = UniqueHandle(ULongToHandle(event));
    answered = SUCCEEDED(result);
    if (result == RPC_E_DISCONNECTED || result == RPC_E_SERVER_DIED_DNE || result == CO_E_OBJNOTCONNECTED)
        return INFINITE;

    // A busy frame application may turn the call away. Nothing is lost by that.
    return SUCCEEDED(result) ? idle : RetryDelay;
}

// In milliseconds; INFINITE for ULLONG_MAX.
DWORD TimeUntil(ULONGLONG tick) noexcept
{
    const ULONGLONG now = GetTickCount64();
    if (tick == ULLONG_MAX)
        return INFINITE;
    return tick <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(tick - now, INFINITE - 1));
}

} // namespace

HRESULT CxtWorkerThread::FinalConstruct()
{
    return CoCreateFreeThreadedMarshaler(static_cast<IxtFdtWorkerThread*>(this), m_marshaler.put());
}

HRESULT CxtWorkerThread::QueryOtherInterface(REFIID iid, void** object)
{
    return iid == IID_IMarshal ? m_marshaler->QueryInterface(iid, object) : E_NOINTERFACE;
}

STDMETHODIMP CxtWorkerThread::Post(VARIANT command, VARIANT argument, VARIANT* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    VariantInit(result);
    ULONG number = 0;
    RETURN_IF_FAILED(VariantToULONG(command, number));
    RETURN_IF_FAILED(BindRunner());

    const ComPtr<CCommandRunner> runner = m_runner;
    return runner->Post(static_cast<DtmThreadCommand>(number), argument);
}
CATCH_RETURN()

STDMETHODIMP CxtWorkerThread::SetOnlineMode(VARIANT mode)
try
{
    ULONG number = 0;
    RETURN_IF_FAILED(VariantToULONG(mode, number));
    RETURN_IF_FAILED(BindRunner());
    m_runner->SetOnline(static_cast<ThreadOnlineMode>(number) != ThreadOnlineMode::Offline);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtWorkerThread::Detach()
{
    if (const ComPtr<CCommandRunner> runner = m_runner)
        runner->Stop();
    return S_OK;
}

STDMETHODIMP CxtWorkerThread::IsCarryingOutCommand(BOOL* carryingOut)
{
    RETURN_HR_IF(E_POINTER, !carryingOut);
    const std::lock_guard lock(m_mutex);
    *carryingOut = m_runner && m_runnerThread == GetCurrentThreadId() && m_runner->IsCarryingOutCommand();
    return S_OK;
}

STDMETHODIMP CxtWorkerThread::Run()
try
{
    ComPtr<IxtFdtCommandRunner> runner;
    ComPtr<CCommandRunner> due; // the same object, for what it tells between the calls
    UniqueHandle workEnded;     // the end of a wait of the DTM's work
    DWORD idle = INFINITE;
    bool answered = false; // so that the runner tells when it is due
    for (bool quit = false;;)
    {
        // Work that waits still needs its turns when the DTM has let go of it.
        quit = quit || !DispatchMessages();
        if (quit && !workEnded && idle == INFINITE && !(due && due->WorkWaits()))
            return S_OK;

        const HANDLE wake[] = {m_wake.get(), workEnded.get()};
        const DWORD count = workEnded ? 2 : 1;
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, wake, idle, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        RETURN_HR_IF(LastErrorResult(), woken == WAIT_FAILED);
        if (woken == WAIT_OBJECT_0 + count)
            continue;
        // Work that has gone on in its own thread's wakes meanwhile may wait until later.
        if (woken == WAIT_TIMEOUT && answered && due && (idle = TimeUntil(due->DueAt())) != 0)
            continue;

        m_wake.Reset();
        if (!runner)
            std::tie(runner, due) = TakeRunner();
        idle = runner ? GiveTurn(*runner, workEnded, answered) : INFINITE;
    }
}
CATCH_RETURN()

HRESULT CxtWorkerThread::BindRunner()
{
    const std::lock_guard lock(m_mutex);
    if (m_runner)
        return m_runnerThread == GetCurrentThreadId() ? S_OK : RPC_E_WRONG_THREAD;

    auto runner = MakeObject<CCommandRunner>(m_wake);
    RETURN_IF_FAILED(m_runnerProxy.Put<IxtFdtCommandRunner>(runner.get()));
    m_runner = std::move(runner);
    m_runnerThread = GetCurrentThreadId();
    m_wake.Set();
    return S_OK;
}

std::pair<ComPtr<IxtFdtCommandRunner>, ComPtr<CCommandRunner>> CxtWorkerThread::TakeRunner()
{
    // Unmarshalling calls into the DTM's apartment, which may be about to post: not under the lock.
    std::unique_lock lock(m_mutex);
    Marshalled proxy = std::move(m_runnerProxy);
    ComPtr<CCommandRunner> runner = m_runner;
    lock.unlock();
    return {proxy.Take<IxtFdtCommandRunner>(), std::move(runner)};
}
