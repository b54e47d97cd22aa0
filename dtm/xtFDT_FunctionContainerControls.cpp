// The open controls: their coming and going, their share of the data-set lock, and broadcasts to them.

#include "dtm/xtFDT_FunctionContainerImpl.h"

#include "dtm/Resources.h"
#include "foundation/FdtVariant.h"
#include "foundation/Paths.h"
#include "platform/CooperativeTask.h"

#include <algorithm>

STDMETHODIMP CxtFDT_FunctionContainerImpl::SetFunctionOpen(BSTR key, IUnknown* control)
{
    RETURN_IF_FAILED(control ? RegisterControl(key, control, ControlIsFunction) : UnregisterControl(key));
    return S_OK;
}

STDMETHODIMP CxtFDT_FunctionContainerImpl::RegisterControl(BSTR key, IUnknown* control, LONG flags)
try
{
    SOpenControlEntry entry{.key = Bstr(key), .control = QueryAs<IUnknown>(control), .flags = flags};
    RETURN_HR_IF(E_INVALIDARG, !entry.control);

    if (const auto info = entry.control.As<IxtFdtActiveXInfo>())
    {
        if (Dtm().Container())
            info->AttachContainer(Dtm().Container().Unmarked());
        RETURN_HR_IF(S_FALSE, !entry.IsPage() && FAILED(ReadFunctionOfControl(*info, entry)));
    }
    AuditFunctionStarted(entry.functionId);
    m_openControls.AddOpenControl(entry);

    if (const auto activeX = entry.control.As<IxtFdtActiveX4>())
    {
        RETURN_IF_FAILED(SendOpeningMessages(*activeX));
        RaiseControlEvent(DtmEvent::AnnounceSubscriptions, key);
    }
    AcquireFunctionLock(key);
    return S_OK;
}
CATCH_RETURN()

// A control that names no function call stays without a function.
HRESULT CxtFDT_FunctionContainerImpl::ReadFunctionOfControl(IxtFdtActiveXInfo& control, SOpenControlEntry& entry)
{
    Variant answer;
    if (SUCCEEDED(control.GetInformation(Variant(static_cast<LONG>(ControlInfoRequest::FunctionCall)), answer.put())))
        VariantToBSTR(answer, entry.functionCall);
    return entry.functionCall.empty() ? S_OK : GetFunctionIdFromCall(entry.functionCall, entry.functionId);
}

HRESULT CxtFDT_FunctionContainerImpl::SendOpeningMessages(IxtFdtActiveX4& control)
{
    const auto send = [&](ActiveXMessage message, const auto& data) {
        return control.OnActiveXMessage(Variant(message), Variant(data));
    };

    RETURN_IF_FAILED(control.SetDtmState(static_cast<LONG>(m_controlsState)));
    // Any other control has been given the container, and asks it itself.
    if (Dtm().Container() && !QueryAs<IxtFdtActiveXInfo>(&control))
    {
        Bstr schemaFolder;
        RETURN_IF_FAILED(Dtm().Container()->GetXmlSchemaPath(schemaFolder.put()));
        RETURN_IF_FAILED(send(AXMSG_SCHEMA_PATH, schemaFolder));
    }
    RETURN_IF_FAILED(send(AXMSG_DEVICE_TYPE, DeviceTypeText()));
    send(AXMSG_USER_LEVEL, Dtm().CurrentUserLevel());
    RETURN_IF_FAILED(send(AXMSG_FILES_PATH, GetDtmFilesPath()));
    RETURN_IF_FAILED(send(AXMSG_LANGUAGE, static_cast<LONG>(Dtm().Language())));
    return send(AXMSG_DTM_FLAG, PrivateDialogsEnabled());
}

STDMETHODIMP CxtFDT_FunctionContainerImpl::UnregisterControl(BSTR key)
try
{
    const SOpenControlEntry* open = m_openControls.Find(key);
    if (!open)
        return S_OK;
    const SOpenControlEntry entry = *open; // keeps the control alive, and with it a key that the control may own

    RaiseControlEvent(DtmEvent::RemoveSubscriptions, entry.key);
    if (!entry.IsPage())
    {
        AuditFunctionFinished(entry.functionId);
        Dtm().PostCommand(DtmThreadCommand::ControlClosed, Variant(entry.key));
    }
    if (m_openControls.RemoveOpenControl(entry.key))
        ReleaseFunctionLock(entry);
    return S_OK;
}
CATCH_RETURN()

void CxtFDT_FunctionContainerImpl::AcquireFunctionLock(TextView key)
{
    SOpenControlEntry* entry = m_openControls.Find(key);
    const SDtmFunctionEntry* row = entry ? FindFunction(entry->functionId) : nullptr;
    if (!row || (row->status & FunctionNeedsNoLock) || entry->holdsLock || FAILED(Dtm().LockDataSet(true)))
        return;

    entry = m_openControls.Find(key);
    if (!entry)
    {
        Dtm().UnlockDataSet(); // it left while the frame application was asked
        return;
    }
    entry->holdsLock = true;
    if (!Dtm().HoldsDataSetLock())
        SendActiveXMessage(Variant(AXMSG_ALLOW_EDIT), Variant(false));
}

void CxtFDT_FunctionContainerImpl::ReleaseFunctionLock(const SOpenControlEntry& entry)
{
    if (entry.holdsLock)
        Dtm().UnlockDataSet();
}

void CxtFDT_FunctionContainerImpl::ForgetOpenControls()
{
    std::vector<Bstr> keys;
    for (const SOpenControlEntry& entry : m_openControls)
        keys.push_back(entry.key);
    for (const Bstr& key : keys)
        UnregisterControl(key.get());
}

std::size_t CxtFDT_FunctionContainerImpl::OpenFunctionCount() const noexcept
{
    return std::ranges::count_if(m_openControls, &SOpenControlEntry::holdsLock);
}

void CxtFDT_FunctionContainerImpl::AuditFunction(LONG functionId, TextView descriptor)
{
    const SDtmFunctionEntry* row = FindFunction(functionId);
    const auto auditTrail = Dtm().Query<IxtFdtAuditTrail>();
    if (!row || !auditTrail)
        return;
    Bstr label;
    LoadResourceString(row->label, label);
    auditTrail->FunctionEvent(Bstr(descriptor).get(), label.get());
}

void CxtFDT_FunctionContainerImpl::RaiseControlEvent(DtmEvent event, TextView key)
{
    if (const auto events = Dtm().Query<IxtFdtDtmEvents>())
        events->OnEvent(Variant(event), Variant(key));
}

ComPtr<IUnknown> CxtFDT_FunctionContainerImpl::FindOpenControl(TextView key) noexcept
{
    const SOpenControlEntry* entry = m_openControls.Find(key);
    return entry ? entry->control : nullptr;
}

HRESULT CxtFDT_FunctionContainerImpl::QueryControlInfo(TextView key, ControlInfoRequest request, Variant& answer)
{
    const auto info = FindOpenControl(key).As<IxtFdtActiveXInfo>();
    RETURN_HR_IF(E_FAIL, !info);
    return info->GetInformation(Variant(request), answer.put());
}

// The last failure, if any. A control that leaves during the pass gets nothing more, and none is passed over for it.
HRESULT CxtFDT_FunctionContainerImpl::Broadcast(const std::function<HRESULT(IxtFdtActiveX4&)>& send)
{
    std::vector<ComPtr<IUnknown>> controls;
    for (const SOpenControlEntry& entry : m_openControls)
        controls.push_back(entry.control);

    HRESULT result = S_OK;
    for (const ComPtr<IUnknown>& control : controls)
    {
        if (!m_openControls.Contains(control.get()))
            continue;
        const auto activeX = control.As<IxtFdtActiveX4>();
        RETURN_HR_IF(E_UNEXPECTED, !activeX);

        // A control lives in the frame application's window, and may call its site or wait for the bus itself.
        const OutsideCode outside;
        if (const HRESULT sent = send(*activeX); FAILED(sent))
            result = sent;
    }
    return result;
}

STDMETHODIMP CxtFDT_FunctionContainerImpl::SetControlsState(LONG state)
try
{
    m_controlsState = static_cast<DtmState>(state);
    // The member, because the state can change again during the pass and the older one must not come last.
    return Broadcast([&](IxtFdtActiveX4& control) { return control.SetDtmState(static_cast<LONG>(m_controlsState)); });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::SendMessageToControls(VARIANT code, BSTR text, VARIANT argument)
try
{
    return Broadcast([&](IxtFdtActiveX4& control) { return control.OnDtmMessage(code, text, argument); });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::SendActiveXMessage(VARIANT message, VARIANT data)
try
{
    return Broadcast([&](IxtFdtActiveX4& control) { return control.OnActiveXMessage(message, data); });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::RequestOpenFunction(LONG functionId, VARIANT_BOOL* opened)
try
{
    RETURN_HR_IF(E_POINTER, !opened);
    *opened = VARIANT_FALSE;
    const auto frame = Dtm().Container().As<IFdtActiveX>();
    RETURN_HR_IF(S_FALSE, !frame);
    const SDtmFunctionEntry* row = FindFunction(functionId);
    RETURN_HR_IF(E_FAIL, !row);
    if (!(row->status & FunctionEnabled))
    {
        *opened = VARIANT_TRUE;
        return S_FALSE;
    }
    return frame->OpenActiveXControlRequest(Dtm().SystemTag().get(), BuildFunctionCallDocument(functionId).get(),
                                            opened);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::RequestCloseControl(BSTR key, VARIANT_BOOL* closed)
try
{
    RETURN_HR_IF(E_POINTER, !closed);
    *closed = VARIANT_FALSE;
    const SOpenControlEntry* entry = m_openControls.Find(key);
    RETURN_HR_IF(E_FAIL, !entry);
    RETURN_HR_IF(S_FALSE, entry->IsPage()); // its host closes it

    VARIANT_BOOL consent = VARIANT_TRUE;
    if (const auto frame = Dtm().Container().As<IFdtActiveX>())
        RETURN_IF_FAILED(frame->CloseActiveXControlRequest(Bstr(key).get(), &consent));
    *closed = ToVariantBool(consent != VARIANT_FALSE);
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_FunctionContainerImpl::CloseAllFunctions()
{
    std::vector<Bstr> keys;
    for (const SOpenControlEntry& entry : m_openControls)
        if (!entry.IsPage())
            keys.push_back(entry.key);

    for (const Bstr& key : keys)
    {
        if (!m_openControls.Find(key))
            continue; // closed along with an earlier one
        VARIANT_BOOL closed = VARIANT_FALSE;
        RETURN_IF_FAILED(RequestCloseControl(key.get(), &closed));
        RETURN_HR_IF(E_FAIL, !closed);
    }
    return S_OK;
}
