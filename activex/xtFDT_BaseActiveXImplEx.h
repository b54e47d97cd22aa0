#pragma once

#include "activex/xtFDT_BaseActiveXImpl.h"
#include "interfaces/FrameStatus.h"
#include "interfaces/ToolkitMessages.h"
#include "platform/OleControl.h"

#include <map>

class CxtFDT_IDtmActiveXControlImpl;

// Posted to a control's own window: ask the DTM to have the control closed.
inline constexpr UINT WM_CLOSE_ACTIVEX = WM_USER + 0x1200;

// The row engine as an ActiveX control with an Apply button and a hosted status control.
class CxtFDT_BaseActiveXImplEx : public COleControl, public CxtFDT_BaseActiveXImpl
{
public:
    using Interfaces = InterfaceList<CxtFDT_BaseActiveXImpl::Interfaces, COleControl::Interfaces>;

    STDMETHODIMP SetDtmState(LONG state) override;

protected:
    CxtFDT_BaseActiveXImplEx(REFCLSID clsid, REFGUID library, UINT dialogId, std::vector<CActXParInfo> parameterMap);

    // The side of the same object that the frame application calls.
    virtual CxtFDT_IDtmActiveXControlImpl& DtmControl() noexcept = 0;

    // The control was about to close, and the user or the frame application has decided otherwise.
    virtual void OnCloseRefused() {}

    void EnableApply(bool enable);
    HRESULT SetDialogType(ULONG type);
    HRESULT CheckCyclicUpdate();
    HRESULT InitHostedControls();
    void SetHostedControlStyles();

    template <class Value>
    HRESULT SetHostedControlState(StatusItem item, Value value)
    {
        m_statusStates[item] = static_cast<LONG>(value);
        const auto status = StatusControl();
        return status ? status->SetState(static_cast<LONG>(item), static_cast<LONG>(value)) : S_OK;
    }

    // Tells a new status control all that the last one was told.
    void RestoreHostedControlStates();

    // Commits the control's own changed rows, in an audit-trail transaction.
    HRESULT ApplyChanges();

    // The user's answer, such as IDYES; 0 when the DTM cannot ask.
    LONG ShowUserMessage(ToolkitMessage text, ToolkitMessage caption, UINT style);

    HRESULT BeginAuditTransaction() { return FireDtmEvent(DtmEvent::AuditTransaction, Variant(VARIANT_TRUE)); }
    HRESULT EndAuditTransaction() { return FireDtmEvent(DtmEvent::AuditTransaction, Variant(VARIANT_FALSE)); }

    // Leaves an owner-drawn button as it is.
    static void SetDefaultPushButton(HWND button, bool isDefault) noexcept;

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    HWND DialogWindow() const noexcept override { return Handle(); }
    HRESULT HandleActiveXMessage(ActiveXMessage message, const VARIANT& data) override;
    void OnValuesTransferred() override { EnableApply(false); }
    void OnRowWritten(bool toDevice) override;
    HRESULT GetFunctionCall(Variant& answer) override;
    HRESULT GetParameterIds(std::vector<ULONG>& ids) override;
    HRESULT InitDisplayControls() override;
    bool OnValueChanged(int controlId) override;

private:
    friend CxtFDT_IDtmActiveXControlImpl;

    ComPtr<IxtFdtFrameControl> StatusControl() const noexcept;
    DataSourceStatus DataSource() const noexcept;
    HRESULT OnStatusMessage(ActiveXMessage message, const VARIANT& data);

    std::map<StatusItem, LONG> m_statusStates;
    std::uint16_t m_statusStyle = 0; // StatusStyle bits
    bool m_writtenToDtm = false;
    bool m_writtenToDevice = false;
};
