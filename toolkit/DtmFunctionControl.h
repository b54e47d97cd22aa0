#pragma once

#include "interfaces/DtmStates.h"
#include "interfaces/ToolkitDisplay.h"
#include "interfaces/ToolkitMessages.h"
#include "platform/OleControl.h"
#include "platform/Variant.h"
#include "toolkit/xtMessageMediator.h"

#include <functional>

// The base of the controls behind the DTM's simple functions. It registers with the DTM, which then locks the data set,
// keeps the audit trail and tells the frame application when the control closes; and it follows what the DTM allows.
// The frame application may call Init before or after the control has a window.
class CDtmFunctionControl : public COleControl,
                            public FdtDual<IDtmActiveXControl>,
                            public ToolkitDual<IxtFdtActiveX4>,
                            public ToolkitDual<IxtFdtActiveXInfo>,
                            public Dual<_IMessageMediatorEvents, LIBID_XTFDTDLGOBJECTSLib>
{
public:
    using Interfaces = InterfaceList<IDtmActiveXControl, IxtFdtActiveX4, IxtFdtActiveXInfo, _IMessageMediatorEvents,
                                     COleControl::Interfaces>;

    // IDtmActiveXControl
    STDMETHODIMP Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override;
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL* result) override;

    // IxtFdtActiveX4
    STDMETHODIMP SetDtmState(LONG state) override;
    STDMETHODIMP OnActiveXMessage(VARIANT messageId, VARIANT data) override;
    STDMETHODIMP OutputMessage(BSTR text) override;
    STDMETHODIMP OnDtmMessage(VARIANT, BSTR, VARIANT) override { return S_OK; }
    STDMETHODIMP Init(IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; } // it is never another control's page

    // IxtFdtActiveXInfo
    STDMETHODIMP GetInformation(VARIANT request, VARIANT* answer) override;
    STDMETHODIMP SetInformation(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP AttachContainer(IUnknown*) override { return S_OK; }

    // _IMessageMediatorEvents
    STDMETHODIMP OnMessage(MSG* message) override;

    // IOleObject
    STDMETHODIMP Close(DWORD saveOption) override;

protected:
    CDtmFunctionControl(REFCLSID clsid, UINT dialogId) noexcept : COleControl(clsid, LIBID_XTFDTDISPLAY4Lib, dialogId)
    {
    }

    // Brings the window up to date with the DTM. These are called only while there are both.
    virtual void Refresh() = 0;
    virtual void OnButton(int) {}
    virtual void OnParameterChanged(ULONG) {}
    virtual bool MayClose() { return true; }

    // What the function's documentation lists; by default what names the device.
    virtual std::vector<ULONG> DocumentedParameters() const;

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;

    ComPtr<IDtm> Dtm() const noexcept { return m_dtm; }
    bool PrivateDialogsEnabled() const noexcept { return m_privateDialogsEnabled; }

    // Why the data set cannot be handed out, or changed, just now. Nothing when it can.
    std::optional<ToolkitMessage> AccessRefusal() const noexcept;
    std::optional<ToolkitMessage> EditRefusal() const noexcept;

    // Makes changes to the data set one transaction of the audit trail, with one request to save at its end.
    HRESULT EditDataSet(const std::function<HRESULT()>& edit);

    // Through the frame application. Answers as a message box does.
    LONG AskUser(ToolkitMessage question, ULONG style);

    void ShowText(int itemId, ToolkitMessage text);

    // The line with the outcome of what the user did last.
    void ShowOutcome(ToolkitMessage text);

    // A disabled item that kept the focus would leave the keyboard dead.
    void EnableItem(int itemId, bool enable);

private:
    // The text of a dialog item.
    struct KeptText
    {
        int itemId;
        std::wstring text;
    };

    bool IsShowing() const noexcept { return m_dtm && Handle(); }
    void RefreshIfShowing();
    void StartMediation();
    HRESULT Unregister();
    void KeepEntries();
    void RestoreEntries();

    ComPtr<IDtm> m_dtm;
    Bstr m_invokeId;
    Bstr m_functionCall;
    DtmState m_state = DtmState::Uninitialized;
    UserLevel m_userLevel = UserLevel::Observer;
    bool m_editAllowed = true; // the DTM speaks up only when it does not get the lock
    bool m_privateDialogsEnabled = true;
    bool m_busy = false; // the DTM dispatches messages while it works for a button
    ComPtr<CxtMessageMediator> m_mediator;
    std::vector<KeptText> m_keptTexts; // while there is no window
};
