#include "toolkit/xtWorkerThread.h"

#include "foundation/FdtVariant.h"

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

// Answers how long the thread may sleep, and what else may wake it.
DWORD GiveTurn(IxtFdtCommandRunner& runner, UniqueHandle& wake)
{
    ULONG idle = INFINITE;
    ULONG event = 0;
    const HRESULT result = runner.RunDue(&idle, &event);
    wake = UniqueHandle(ULongToHandle(event));
    if (result == RPC_E_DISCONNECTED || result == RPC_E_SERVER_DIED_DNE || result == CO_E_OBJNOTCONNECTED)
        return INFINITE;

    // A busy frame application may turn the call away. Nothing is lost by that.
    return SUCCEEDED(result) ? idle : RetryDelay;
}

} // namespace

HRESULT CxtWorkerThread::FinalConstruct()
{
    return CoCreateFreeThreadedMarshaler(this, m_marshaler.put());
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

STDMETHODIMP CxtWorkerThread::Run()
try
{
    ComPtr<IxtFdtCommandRunner> runner;
    UniqueHandle workEnded; // the end of a wait of the DTM's work
    DWORD idle = INFINITE;
    for (bool quit = false;;)
    {
        // Work that waits still needs its turns when the DTM has let go of it.
        quit = quit || !DispatchMessages();
        if (quit && !workEnded && idle == INFINITE)
            return S_OK;

        const HANDLE wake[] = {m_wake.get(), workEnded.get()};
        const DWORD count = workEnded ? 2 : 1;
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, wake, idle, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        RETURN_HR_IF(LastErrorResult(), woken == WAIT_FAILED);
        if (woken == WAIT_OBJECT_0 + count)
            continue;

        m_wake.Reset();
        if (!runner)
            runner = TakeRunnerProxy();
        idle = runner ? GiveTurn(*runner, workEnded) : INFINITE;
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

ComPtr<IxtFdtCommandRunner> CxtWorkerThread::TakeRunnerProxy()
{
    // Unmarshalling calls into the DTM's apartment, which may be about to post: not under the lock.
    std::unique_lock lock(m_mutex);
    Marshalled proxy = std::move(m_runnerProxy);
    lock.unlock();
    return proxy.Take<IxtFdtCommandRunner>();
}
