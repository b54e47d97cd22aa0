#pragma once

#include "interfaces/DtmEvents.h"
#include "interfaces/Fdt.h"
#include "interfaces/Toolkit.h"
#include "platform/ComPtr.h"
#include "platform/Handles.h"
#include "platform/OutsidePtr.h"

// The DTM thread, seen from the frame application's thread. It hosts the toolkit's worker-thread component, which
// carries out the commands. A call into it may let other calls into this thread.
class CxtFDT_ThreadManagerImpl
{
public:
    CxtFDT_ThreadManagerImpl() = default;
    CxtFDT_ThreadManagerImpl(const CxtFDT_ThreadManagerImpl&) = delete;

    // True when the thread runs, also when it did before. It holds no reference of the DTM, which must stop or
    // abandon it.
    bool StartThread(IUnknown* dtm);

    // Returns when the thread has ended, unless IsInsideCallback: then it ends once the callback has returned.
    void StopThread();

    // Does not wait and calls nobody: commands that are still queued are dropped.
    void AbandonThread() noexcept;

    // These answer E_FAIL while there is no thread.
    HRESULT PostCommand(DtmThreadCommand command, const VARIANT& argument);
    HRESULT PostCommandAndWait(DtmThreadCommand command, IUnknown* object);

    // Hands the thread the frame application's container, or null to take it back.
    HRESULT SetContainer(const OutsidePtr<IFdtContainer>& container);
    HRESULT EnterOnline() { return SetOnlineMode(ThreadOnlineMode::Online); }
    HRESULT LeaveOnline() { return SetOnlineMode(ThreadOnlineMode::Offline); }

    // Whether this thread is serving a call of the DTM thread, which can do nothing else until that returns, or is
    // carrying out a command of it in a turn of its own, which is as much a part of that thread's command.
    bool IsInsideCallFromThread() const noexcept;

    // Whether it is serving a call of any other thread, or such a command. One of the DTM's own may be waiting further
    // down the stack.
    bool IsInsideCallback() const noexcept;

    // How long the end of a thread is awaited. One that takes longer is left to end by itself.
    static constexpr DWORD StopWait = 30'000;

private:
    HRESULT SetOnlineMode(ThreadOnlineMode mode);
    UniqueHandle TellThreadToEnd() noexcept;
    void WaitForCommand(HANDLE done);
    bool IsInsideCommand() const noexcept;

    UniqueHandle m_thread;
    ComPtr<IxtFdtWorkerThread> m_component;
    ComPtr<IxtFdtWorkerThreadTurn> m_turn; // of the component; null for one of another build

    // COM's logical thread ids, which follow a call into whichever thread serves it.
    GUID m_starterId{};
    GUID m_threadId{};
};
