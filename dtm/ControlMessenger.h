#pragma once

#include "interfaces/Toolkit.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

// What the workers that tell the open controls call in place of the DTM. The DTM keeps the stub of this object, so that
// all their calls reach its apartment through that one stub: under Wine, each stub that COM makes after it has freed
// another keeps 1 or 2 KB for good. The DTM's own stub could not be kept, since it holds the DTM.
class CControlMessenger : public ToolkitDual<IxtFdtActiveXContainer>
{
public:
    using Interfaces = InterfaceList<IxtFdtActiveXContainer>;

    // In the DTM's apartment. Calls that come after Disconnect fail with RPC_E_DISCONNECTED.
    explicit CControlMessenger(IxtFdtActiveXContainer& dtm) noexcept : m_dtm(&dtm) {}
    void Disconnect() noexcept { m_dtm = nullptr; }

    STDMETHODIMP GetFunctionList(BSTR* list) override;
    STDMETHODIMP SetFunctionOpen(BSTR key, IUnknown* control) override;
    STDMETHODIMP SetControlsState(long state) override;
    STDMETHODIMP SendMessageToControls(VARIANT code, BSTR text, VARIANT argument) override;
    STDMETHODIMP SendActiveXMessage(VARIANT message, VARIANT data) override;
    STDMETHODIMP RequestCloseControl(BSTR key, VARIANT_BOOL* closed) override;
    STDMETHODIMP RequestOpenFunction(long functionId, VARIANT_BOOL* opened) override;
    STDMETHODIMP EnableFunction(long functionId, long enable) override;
    STDMETHODIMP ShowUserMessage(BSTR text, BSTR caption, VARIANT style, long* answer) override;

private:
    template <class... Parameters, class... Arguments>
    HRESULT Forward(HRESULT (STDMETHODCALLTYPE IxtFdtActiveXContainer::*method)(Parameters...), Arguments... arguments)
    {
        // The DTM stays for the length of the call, which may release it.
        const ComPtr<IxtFdtActiveXContainer> dtm(m_dtm);
        return dtm ? (dtm.get()->*method)(arguments...) : RPC_E_DISCONNECTED;
    }

    IxtFdtActiveXContainer* m_dtm; // not held: the DTM disconnects this before it goes
};
