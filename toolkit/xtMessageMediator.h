#pragma once

#include "interfaces/ToolkitDialogs.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

#include <map>

// Shows its sinks every message that the thread takes from its queue, whoever runs the message loop. A message that a
// sink consumes becomes WM_NULL.
class CxtMessageMediator : public Dual<IMessageMediator, LIBID_XTFDTDLGOBJECTSLib>,
                           public IConnectionPointContainer,
                           public IConnectionPoint
{
public:
    using Interfaces = InterfaceList<IMessageMediator, IDispatch, IConnectionPointContainer, IConnectionPoint>;

    void FinalRelease() { StopMediation(); }

    // IMessageMediator
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP StartMediation() override;
    STDMETHODIMP StopMediation() override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM removal, LPARAM message) noexcept;
    static void Mediate(MSG& message);
    bool Offer(MSG& message);

    std::map<DWORD, ComPtr<_IMessageMediatorEvents>> m_sinks;
    DWORD m_lastCookie = 0;
};
