#include "activex/xtFDT_BaseActiveXImplEx.h"

#include "activex/FrameResourceIds.h"
#include "activex/xtFDT_IDtmActiveXControlImpl.h"
#include "foundation/LocalizedText.h"
#include "parameters/ParamUpdateInfo.h"
#include "platform/ControlHost.h"
#include "platform/SafeArray.h"
#include "platform/Scope.h"

namespace
{

StatusSwitch ToSwitch(bool on) noexcept
{
    return on ? StatusSwitch::On : StatusSwitch::Off;
}

ConnectionStatus ToConnectionStatus(DtmState state) noexcept
{
    switch (state)
    {
    case DtmState::GoingOnline:
        return ConnectionStatus::Connecting;
    case DtmState::Online:
        return ConnectionStatus::Connected;
    case DtmState::GoingOffline:
        return ConnectionStatus::Disconnecting;
    default:
        return ConnectionStatus::Disconnected;
    }
}

} // namespace

CxtFDT_BaseActiveXImplEx::CxtFDT_BaseActiveXImplEx(REFCLSID clsid, REFGUID library, UINT dialogId,
                                                   std::vector<CActXParInfo> parameterMap)
    : COleControl(clsid, library, dialogId), CxtFDT_BaseActiveXImpl(std::move(parameterMap))
{
}

MessageResult CxtFDT_BaseActiveXImplEx::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_CLOSE_ACTIVEX)
    {
        if (DtmControl().RequestClose() != S_OK)
            OnCloseRefused();
        return TRUE;
    }
    const MessageResult result = ProcessRowMessage(message);
    return result ? result : COleControl::ProcessWindowMessage(message);
}

// The Apply button

void CxtFDT_BaseActiveXImplEx::EnableApply(bool enable)
{
    const HWND button = Item(IDC_PPFRAME_APPLY);
    if (!button)
        return;
    // Before it is disabled, which would leave no window with the focus.
    if (!enable && GetFocus() == button)
        SetFocus(GetNextDlgTabItem(Handle(), button, FALSE));
    EnableWindow(button, enable);
    if (!enable)
        SetDefaultPushButton(button, false);
}

void CxtFDT_BaseActiveXImplEx::SetDefaultPushButton(HWND button, bool isDefault) noexcept
{
    if ((WindowStyle(button) & BS_OWNERDRAW) != BS_OWNERDRAW)
        ModifyStyle(button, BS_DEFPUSHBUTTON, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    RedrawNow(button);
}

bool CxtFDT_BaseActiveXImplEx::OnValueChanged(int controlId)
{
    const bool isRow = CxtFDT_BaseActiveXImpl::OnValueChanged(controlId);
    if (!IsUpdatingControls())
        EnableApply(true);
    return isRow;
}

HRESULT CxtFDT_BaseActiveXImplEx::ApplyChanges()
{
    RETURN_IF_FAILED(FocusFirstInvalidRow());
    RETURN_HR_IF(E_POINTER, !QueryDtm<IxtFdtParameterInfo>());

    RETURN_IF_FAILED(BeginAuditTransaction());
    ScopeExit endOnFailure([this] { EndAuditTransaction(); });
    if (const HRESULT written = WriteChangedRows(); FAILED(written))
    {
        // The entry that was not written is still to be applied, as a page's is.
        EnableApply(true);
        return written;
    }
    endOnFailure.Dismiss();
    RETURN_IF_FAILED(EndAuditTransaction());

    EnableApply(false);
    return S_OK;
}

// What the frame application is offered to bring up to date when the control closes.
void CxtFDT_BaseActiveXImplEx::OnRowWritten(bool toDevice)
{
    (toDevice ? m_writtenToDevice : m_writtenToDtm) = true;
}

LONG CxtFDT_BaseActiveXImplEx::ShowUserMessage(ToolkitMessage text, ToolkitMessage caption, UINT style)
{
    LONG answer = 0;
    if (const auto dtm = QueryDtm<IxtFdtActiveXContainer>())
        dtm->ShowUserMessage(Bstr(LocalizedMessage(dtm.get(), text)).get(),
                             Bstr(LocalizedMessage(dtm.get(), caption)).get(), Variant(style), &answer);
    return answer;
}

// The status control

ComPtr<IxtFdtFrameControl> CxtFDT_BaseActiveXImplEx::StatusControl() const noexcept
{
    return HostedControl(Item(IDC_PPFRAME_STATUS)).As<IxtFdtFrameControl>();
}

void CxtFDT_BaseActiveXImplEx::SetHostedControlStyles()
{
    if (const auto status = StatusControl())
    {
        status->SetStyleFlag1(m_statusStyle & StatusShowsNumber);
        status->SetStyleFlag2(m_statusStyle & StatusShowsUserLevel);
        status->SetStyleFlag3(m_statusStyle & StatusReservedStyle);
    }
}

void CxtFDT_BaseActiveXImplEx::RestoreHostedControlStates()
{
    if (const auto status = StatusControl())
    {
        for (const auto& [item, value] : m_statusStates)
            status->SetState(static_cast<LONG>(item), value);
    }
}

HRESULT CxtFDT_BaseActiveXImplEx::InitHostedControls()
{
    const auto status = StatusControl();
    const auto translation = QueryDtm<IxtFdtTranslation>();
    VARIANT_BOOL ok = VARIANT_FALSE;
    return status && translation ? status->SetTranslation(translation.get(), &ok) : S_OK;
}

HRESULT CxtFDT_BaseActiveXImplEx::InitDisplayControls()
{
    CxtFDT_BaseActiveXImpl::InitDisplayControls();
    EnableApply(false);
    return SetDialogType(GetDialogType());
}

HRESULT CxtFDT_BaseActiveXImplEx::SetDialogType(ULONG type)
{
    StoreDialogType(type);
    SetHostedControlState(StatusItem::WriteOnLeave, ToSwitch(HasDialogType(DIALOG_TYPE_WRITE_ON_LEAVE)));
    return SetHostedControlState(StatusItem::DataSource, DataSource());
}

DataSourceStatus CxtFDT_BaseActiveXImplEx::DataSource() const noexcept
{
    const bool locked = IsEditingBlocked();
    if (HasDialogType(DIALOG_TYPE_ONLINE))
        return locked ? DataSourceStatus::DeviceLocked : DataSourceStatus::Device;
    if (HasDialogType(DIALOG_TYPE_OFFLINE))
        return locked ? DataSourceStatus::DataSetLocked : DataSourceStatus::DataSet;
    if (HasDialogType(DIALOG_TYPE_MIXED))
        return locked ? DataSourceStatus::MixedLocked : DataSourceStatus::Mixed;
    return DataSourceStatus::Unknown;
}

STDMETHODIMP CxtFDT_BaseActiveXImplEx::SetDtmState(LONG state)
try
{
    RETURN_IF_FAILED(CxtFDT_BaseActiveXImpl::SetDtmState(state));
    SetDialogType(GetDialogType());
    RETURN_IF_FAILED(SetHostedControlState(StatusItem::Connection, ToConnectionStatus(GetDtmState())));
    return CheckCyclicUpdate();
}
CATCH_RETURN()

HRESULT CxtFDT_BaseActiveXImplEx::CheckCyclicUpdate()
{
    Variant answer;
    RETURN_IF_FAILED(GetInformation(Variant(ControlInfoRequest::CyclicUpdates), answer.put()));
    RETURN_HR_IF(E_UNEXPECTED, answer.vt != VT_LIST);
    std::vector<SParamUpdateInfo> updates;
    RETURN_IF_FAILED(UnpackParamUpdateInfoList(answer, updates));
    const bool running = GetDtmState() == DtmState::Online && !updates.empty() && GetDialogType() == DIALOG_TYPE_ONLINE;
    return SetHostedControlState(StatusItem::CyclicUpdate, ToSwitch(running));
}

// The DTM's messages and questions

HRESULT CxtFDT_BaseActiveXImplEx::HandleActiveXMessage(ActiveXMessage message, const VARIANT& data)
{
    switch (message)
    {
    case AXMSG_LANGUAGE:
        CxtFDT_BaseActiveXImpl::HandleActiveXMessage(message, data);
        return InitHostedControls();
    case AXMSG_USER_LEVEL:
        OnUserLevel(data);
        RETURN_HR_IF(S_OK, !(m_statusStyle & StatusShowsUserLevel));
        return SetHostedControlState(StatusItem::UserLevel, GetUserLevel());
    case AXMSG_ALLOW_EDIT:
        CxtFDT_BaseActiveXImpl::HandleActiveXMessage(message, data);
        return data.vt == VT_BOOL ? SetDialogType(GetDialogType()) : E_INVALIDARG;
    case AXMSG_DATA_COUNTER:
    case AXMSG_STATUS_INDICATOR:
    case AXMSG_STATUS_NUMBER:
        return OnStatusMessage(message, data);
    default:
        return CxtFDT_BaseActiveXImpl::HandleActiveXMessage(message, data);
    }
}

HRESULT CxtFDT_BaseActiveXImplEx::OnStatusMessage(ActiveXMessage message, const VARIANT& data)
{
    RETURN_HR_IF(E_INVALIDARG, data.vt != (message == AXMSG_STATUS_INDICATOR ? VT_BOOL : VT_UI2));
    if (message == AXMSG_STATUS_INDICATOR)
        return SetHostedControlState(StatusItem::Indicator, ToSwitch(data.boolVal == VARIANT_TRUE));
    if (message == AXMSG_STATUS_NUMBER)
        return m_statusStyle & StatusShowsNumber ? SetHostedControlState(StatusItem::Number, data.uiVal) : S_OK;
    const auto state = static_cast<DataSetState>(data.uiVal);
    return state <= DataSetState::AllDataLoaded ? SetHostedControlState(StatusItem::DataSet, state) : S_OK;
}

HRESULT CxtFDT_BaseActiveXImplEx::GetFunctionCall(Variant& answer)
{
    answer = Variant(DtmControl().FunctionCall());
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImplEx::GetParameterIds(std::vector<ULONG>& ids)
{
    RETURN_IF_FAILED(CxtFDT_BaseActiveXImpl::GetParameterIds(ids));
    for (const CLSID& pageClass : PropertyPages())
    {
        ComPtr<IxtFdtActiveXInfo> page;
        Variant answer;
        if (SUCCEEDED(CreateInstance(pageClass, page)))
            page->GetInformation(Variant(ControlInfoRequest::ParameterIds), answer.put());
        const auto pageIds = ElementsOf<ULONG>(answer);
        ids.insert(ids.end(), pageIds.begin(), pageIds.end());
    }
    return S_OK;
}
