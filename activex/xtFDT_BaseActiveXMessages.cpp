// What a control does when the DTM sends it a message.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include "foundation/FdtVariant.h"

STDMETHODIMP CxtFDT_BaseActiveXImpl::OnActiveXMessage(VARIANT messageId, VARIANT data)
try
{
    ULONG message = 0;
    RETURN_IF_FAILED(VariantToULONG(messageId, message));
    const ComPtr<IUnknown> self = Self();
    return HandleActiveXMessage(static_cast<ActiveXMessage>(message), data);
}
CATCH_RETURN()

HRESULT CxtFDT_BaseActiveXImpl::SendToSelf(ActiveXMessage message, const VARIANT& data)
{
    return OnActiveXMessage(Variant(static_cast<LONG>(message)), data);
}

HRESULT CxtFDT_BaseActiveXImpl::HandleActiveXMessage(ActiveXMessage message, const VARIANT& data)
{
    RETURN_HR_IF(S_FALSE, m_dialogState == DialogState::Released);
    const bool showsDevice = HasDialogType(DIALOG_TYPE_MIXED | DIALOG_TYPE_ONLINE);
    switch (message)
    {
    case AXMSG_LANGUAGE:
        return OnLanguage(data);
    case AXMSG_USER_LEVEL:
        return OnUserLevel(data);
    case AXMSG_ALLOW_EDIT:
        return OnAllowEdit(data);
    case AXMSG_SCHEMA_PATH:
        return data.vt == VT_BSTR ? LoadSchemas(TextOf(data)) : S_FALSE;
    case AXMSG_FILES_PATH:
        RETURN_HR_IF(S_FALSE, data.vt != VT_BSTR);
        m_filesPath = TextOf(data);
        return S_OK;
    case AXMSG_DTM_FLAG:
        RETURN_HR_IF(E_INVALIDARG, data.vt != VT_BOOL);
        SetDtmFlag(data.boolVal != VARIANT_FALSE);
        return S_OK;
    case AXMSG_PARAMETER_CHANGED:
    case AXMSG_PARAMETER_STATE:
    case AXMSG_PARAMETER_INFO_CHANGED:
        return OnParameterMessage(message, data);
    case AXMSG_DEVICE_VALUE_CHANGED:
        return showsDevice ? OnParameterMessage(message, data) : S_OK;
    case AXMSG_PARAMETER_NOTIFY:
        return data.vt == VT_UI4 ? OnParameterNotify(data.ulVal) : E_INVALIDARG;
    case AXMSG_DTM_EVENT:
        if (static_cast<DtmEvent>(data.ulVal) == DtmEvent::Connected && HasDialogType(DIALOG_TYPE_ONLINE))
            LoadAllRows();
        return S_OK;
    case AXMSG_TRANSFER_DONE:
        return OnTransferDone(data, true);
    case AXMSG_TRANSFER_DONE_ONLINE:
        return OnTransferDone(data, showsDevice);
    default:
        return S_FALSE;
    }
}

HRESULT CxtFDT_BaseActiveXImpl::OnLanguage(const VARIANT& data)
{
    Variant language;
    RETURN_IF_FAILED(ChangeVariantType(language, data, VT_I4));
    m_language = language.lVal;
    NotifyAllParameters();
    return S_OK;
}

void CxtFDT_BaseActiveXImpl::NotifyAllParameters()
{
    for (const Row& row : m_rows)
        OnParameterNotify(row.parameterId);
}

HRESULT CxtFDT_BaseActiveXImpl::OnUserLevel(const VARIANT& data)
{
    const bool couldEdit = MayEdit();
    m_userLevel = static_cast<UserLevel>(data.ulVal);
    if (MayEdit() != couldEdit)
        SetEditMode(MayEdit());
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::OnAllowEdit(const VARIANT& data)
{
    RETURN_HR_IF(E_INVALIDARG, data.vt != VT_BOOL);
    m_editingBlocked = data.boolVal == VARIANT_FALSE;
    SetEditMode(!m_editingBlocked);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::OnTransferDone(const VARIANT& data, bool concernsDialog)
{
    RETURN_HR_IF(E_INVALIDARG, data.vt != VT_BOOL);
    if (data.boolVal == VARIANT_TRUE && concernsDialog)
        OnValuesTransferred();
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::GetSafeArrayPair(const VARIANT& data, Variant& first, Variant& second)
{
    RETURN_HR_IF(E_UNEXPECTED, !IsVectorOf<VARIANT>(data));
    const auto elements = ElementsOf<VARIANT>(data);
    RETURN_HR_IF(DISP_E_BADINDEX, elements.size() < 2);
    first = elements[0];
    second = elements[1];
    return S_OK;
}

// The message carries [id, value]. The value is asked of the DTM instead: it may be newer.
HRESULT CxtFDT_BaseActiveXImpl::OnParameterMessage(ActiveXMessage message, const VARIANT& pair)
{
    Variant parameter, value;
    RETURN_IF_FAILED(GetSafeArrayPair(pair, parameter, value));
    const ULONG id = parameter.ulVal;
    if (message == AXMSG_PARAMETER_CHANGED)
        return OnParameterChanged(id);
    Row* row = FindRow(id);
    RETURN_HR_IF(S_OK, !row);
    switch (message)
    {
    case AXMSG_PARAMETER_STATE:
        return RefreshParameterState(id);
    case AXMSG_DEVICE_VALUE_CHANGED:
        return UpdateParameterFromDevice(id);
    default:
        ReadParameterInfo(*row);
        FillEnumeration(*row);
        return SendToSelf(AXMSG_PARAMETER_CHANGED, pair);
    }
}

HRESULT CxtFDT_BaseActiveXImpl::OnParameterChanged(ULONG id)
{
    RETURN_HR_IF(E_FAIL, !m_parameters.HasParameterInfo());
    ParameterOrigin origin{};
    RETURN_IF_FAILED(Parameters().GetOrigin(id, origin));
    const bool showsDataSet = HasDialogType(DIALOG_TYPE_MIXED | DIALOG_TYPE_OFFLINE) || origin == ParameterOrigin::Dtm;
    return showsDataSet && FindRow(id) ? UpdateParameterFromDataSet(id) : S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::RefreshParameterState(ULONG id)
{
    ULONG state = 0;
    RETURN_IF_FAILED(GetParameterState(id, state));
    return SetParameterState(id, state);
}
