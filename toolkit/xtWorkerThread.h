#pragma once

#include "platform/Lock.h"
#include "platform/Thread.h"
#include "toolkit/CommandRunner.h"

#include <utility>

// The component on the DTM thread. Everything that a command calls lives in the DTM's apartment, so the commands are
// kept and carried out there, by a CCommandRunner; this thread decides when, by calling the runner through COM. A
// command therefore starts only where the frame application accepts calls from other threads.
//
// The object is free-threaded: Post and SetOnlineMode run directly on the DTM's own thread, without a wait in which
// other calls could enter the DTM.
class CxtWorkerThread : public ToolkitDual<IxtFdtWorkerThread>, public IxtFdtWorkerThreadTurn
{
public:
    using Interfaces = InterfaceList<IxtFdtWorkerThread, IxtFdtWorkerThreadTurn, Via<IDispatch, IxtFdtWorkerThread>>;

    HRESULT FinalConstruct();
    HRESULT QueryOtherInterface(REFIID iid, void** object);

    STDMETHODIMP Post(VARIANT command, VARIANT argument, VARIANT* result) override;
    STDMETHODIMP Run() override;
    STDMETHODIMP SetOnlineMode(VARIANT mode) override;
    STDMETHODIMP Detach() override;
    STDMETHODIMP IsCarryingOutCommand(BOOL* carryingOut) override;

private:
    // The first caller's thread becomes the runner's; RPC_E_WRONG_THREAD for any other.
    HRESULT BindRunner();
    // Its proxy, which the turns call, and the object itself.
    std::pair<ComPtr<IxtFdtCommandRunner>, ComPtr<CCommandRunner>> TakeRunner();

    ComPtr<IUnknown> m_marshaler;
    CEventHandle m_wake;

    Lock m_mutex; // for the members below
    DWORD m_runnerThread = 0;
    ComPtr<CCommandRunner> m_runner;
    Marshalled m_runnerProxy;
};
