// Binding a control to the DTM.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include "foundation/FdtVariant.h"
#include "parameters/ParamUpdateInfo.h"
#include "platform/Scope.h"

#include <algorithm>

CxtFDT_BaseActiveXImpl::CxtFDT_BaseActiveXImpl(std::vector<CActXParInfo> parameterMap)
    : m_xmlHandler(CxtFDTXMLHandlerImpl::ControlSchemaFileNames,
                   [this](TextView text) { Report(text, LongReportLength); })
{
    m_rows.reserve(parameterMap.size());
    for (CActXParInfo& row : parameterMap)
        m_rows.push_back({std::move(row)});
}

STDMETHODIMP CxtFDT_BaseActiveXImpl::Init(IUnknown* dtm, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    RETURN_HR_IF(E_POINTER, !dtm);
    const ComPtr<IUnknown> self = Self();
    m_parameters = DtmParameters(dtm);
    RETURN_HR_IF(E_NOINTERFACE, !m_parameters);

    FindRowWindows();
    InitDisplayControls();
    const bool online = HasDialogType(DIALOG_TYPE_ONLINE);
    RETURN_IF_FAILED(online ? LoadAllRowsOnline() : LoadAllRows());
    SendToSelf(AXMSG_LANGUAGE, Variant(static_cast<LONG>(m_language)));

    // The user level and the data-set lock were announced when there were no rows to lock yet.
    if (online || !MayEdit())
        SetEditMode(m_dialogState == DialogState::Connected);
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseActiveXImpl::PrepareToRelease(VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    ReleaseDisplayControls();
    m_parameters = {};
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseActiveXImpl::SetDtmState(LONG state)
try
{
    const bool wasOnline = std::exchange(m_dtmState, static_cast<DtmState>(state)) == DtmState::Online;
    const bool isOnline = m_dtmState == DtmState::Online;
    if (isOnline && m_dialogState != DialogState::Released)
        m_dialogState = DialogState::Connected;
    else if (m_dialogState == DialogState::Connected)
        m_dialogState = DialogState::Disconnected;

    if (HasDialogType(DIALOG_TYPE_ONLINE) && isOnline != wasOnline)
        SetEditMode(isOnline);
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_BaseActiveXImpl::LoadAllRows()
{
    return LoadRows(false);
}

// The rows of device parameters wait for the device's values.
HRESULT CxtFDT_BaseActiveXImpl::LoadAllRowsOnline()
{
    RETURN_HR_IF(E_POINTER, m_parameters && !m_parameters.HasParameterInfo());
    return LoadRows(true);
}

HRESULT CxtFDT_BaseActiveXImpl::LoadRows(bool dtmParametersOnly)
{
    RETURN_HR_IF(E_INVALIDARG, !m_parameters);
    const ScopedValue loading(m_loading, true);
    m_languageTarget = 0;
    for (Row& row : m_rows)
    {
        RETURN_HR_IF(E_ABORT, !m_parameters); // released while the device was being waited for
        auto origin = ParameterOrigin::Device;
        if (dtmParametersOnly &&
            (FAILED(Parameters().GetOrigin(row.parameterId, origin)) || origin != ParameterOrigin::Dtm))
            continue;
        if (SUCCEEDED(LoadRow(row)))
            continue;
        constexpr ULONG notLoaded = ROW_STATE_INVALID | ROW_STATE_EDITABLE | ROW_STATE_HIDDEN;
        RETURN_IF_FAILED(SetParameterState(row.parameterId, (row.state | notLoaded) & ~ROW_STATE_CHANGED));
    }
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseActiveXImpl::AttachContainer(IUnknown* container)
try
{
    m_container = OutsideAs<IFdtContainer>(container);
    RETURN_HR_IF(S_FALSE, !m_container);
    Bstr folder;
    RETURN_IF_FAILED(m_container->GetXmlSchemaPath(folder.put()));
    RETURN_IF_FAILED(LoadSchemas(folder));
    return S_FALSE;
}
CATCH_RETURN()

HRESULT CxtFDT_BaseActiveXImpl::LoadSchemas(TextView folder)
{
    const HRESULT result = m_xmlHandler.InitializeSchemaCache(folder);
    RETURN_HR_IF(S_OK, SUCCEEDED(result));
    ReportMessage(L"InitializeSchemaCache returned 0x%X, maybe there is a problem with MSXML.", result);
    return result;
}

STDMETHODIMP CxtFDT_BaseActiveXImpl::GetInformation(VARIANT request, VARIANT* answer)
try
{
    ULONG code = 0;
    RETURN_IF_FAILED(VariantToULONG(request, code));
    RETURN_HR_IF(E_POINTER, !answer);
    Variant information;
    const HRESULT result = Answer(static_cast<ControlInfoRequest>(code), information);
    if (result == S_OK)
        *answer = information.detach();
    return result;
}
CATCH_RETURN()

HRESULT CxtFDT_BaseActiveXImpl::Answer(ControlInfoRequest request, Variant& answer)
{
    switch (request)
    {
    case ControlInfoRequest::FunctionCall:
        return GetFunctionCall(answer);
    case ControlInfoRequest::ParameterIds: {
        std::vector<ULONG> ids;
        RETURN_IF_FAILED(GetParameterIds(ids));
        answer = MakeVector(VT_UI4, ids.size());
        std::ranges::copy(ids, ElementsOf<ULONG>(answer).begin());
        return S_OK;
    }
    case ControlInfoRequest::CyclicUpdates:
        return GetCyclicUpdates(answer);
    default:
        return S_FALSE;
    }
}

HRESULT CxtFDT_BaseActiveXImpl::GetParameterIds(std::vector<ULONG>& ids)
{
    for (const Row& row : m_rows)
        ids.push_back(row.parameterId);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::GetCyclicUpdates(Variant& answer)
{
    std::vector<SParamUpdateInfo> updates;
    for (const Row& row : m_rows)
    {
        if (row.cycleTime > 0 && WantsCyclicUpdates())
            updates.emplace_back(row.parameterId, row.cycleTime);
    }
    return PackParamUpdateInfoList(updates, answer);
}

HRESULT CxtFDT_BaseActiveXImpl::FireDtmEvent(DtmEvent event, const VARIANT& data)
{
    const auto events = QueryDtm<IxtFdtDtmEvents>();
    RETURN_HR_IF(E_FAIL, !events);
    RETURN_IF_FAILED(events->OnEvent(Variant(event), data));
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseActiveXImpl::OnDtmMessage(VARIANT, BSTR text, VARIANT)
try
{
    Report(TextView(text), ShortReportLength);
    return S_OK;
}
CATCH_RETURN()

void CxtFDT_BaseActiveXImpl::Report(std::wstring_view text, std::size_t maximumLength)
{
    OutputMessage(Bstr(text.substr(0, maximumLength)).get());
}
