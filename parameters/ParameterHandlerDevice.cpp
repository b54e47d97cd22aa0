// Reading and writing single parameters of the device, and taking the results of transfers.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/FdtVariant.h"

namespace
{

// Common start of the single transfers. `done` is cleared before anything can fail, so that early
// returns read as not done. After S_OK the callers may dereference `done` without a check of their
// own.
HRESULT BeginTransfer(const VARIANT& id, ULONG& key, VARIANT_BOOL* done)
{
    if (done)
        *done = VARIANT_FALSE;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    return done && key != ParameterId::None ? S_OK : E_INVALIDARG;
}

// An unknown parameter is an error. A known one that the device does not allow is S_OK with
// `allowed` false, which lets the caller go on.
HRESULT DeviceAllows(const ParInfo* parameter, ULONG access, bool& allowed) noexcept
{
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    allowed = parameter->IsDeviceParameter() && parameter->HasFlags(access);
    return S_OK;
}

} // namespace

// One body for both kinds of read: `Client` is the interface to query and `read` the method to
// call on it.
template <class Client>
HRESULT CxtFDT_ParameterHandlerImpl::ReadFromDevice(const VARIANT& id, VARIANT_BOOL* done,
                                                    HRESULT (STDMETHODCALLTYPE Client::*read)(VARIANT, VARIANT_BOOL*))
try
{
    ULONG key = 0;
    RETURN_IF_FAILED(BeginTransfer(id, key, done));
    // Offline is no error: the caller gets S_OK with `done` false, and no hook runs.
    RETURN_HR_IF(S_OK, Dtm().State() != DtmState::Online);
    const auto client = Dtm().Query<Client>();
    RETURN_HR_IF(E_FAIL, !client);

    bool readable = false;
    RETURN_IF_FAILED(CallTransferHook(key, TransferHookType::BeforeRead));
    // Looked up after the hook, so that flags changed by the hook count and no pointer is held
    // across the call.
    RETURN_IF_FAILED(DeviceAllows(FindParameter(key), ParameterFlags::DeviceReadable, readable));
    if (readable)
        RETURN_IF_FAILED((*client.*read)(id, done));
    // Also runs when the parameter was not readable and nothing was read, but not after a failed
    // read.
    RETURN_IF_FAILED(CallTransferHook(key, TransferHookType::AfterRead));
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ReadDeviceParameter(VARIANT id, VARIANT_BOOL* done)
{
    return ReadFromDevice(id, done, &IxtFdtCommunicationClient4::ReadRequest);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ReadDeviceParameterSync(VARIANT id, VARIANT_BOOL* done)
{
    return ReadFromDevice(id, done, &IxtFdtSyncCommunicationClient::Read);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::WriteDeviceParameter(VARIANT id, VARIANT value, VARIANT_BOOL* done)
try
{
    ULONG key = 0;
    bool writable = false;
    RETURN_IF_FAILED(BeginTransfer(id, key, done));
    // An unknown id has to be refused here, because WriteToDataSet dereferences its lookup without
    // a check.
    RETURN_IF_FAILED(DeviceAllows(FindParameter(key), ParameterFlags::DeviceWritable, writable));
    // Offline, or when the device takes no writes, the value goes into the data set. `writable`
    // doubles as the mark for a transfer still due: true for a device-writable parameter edited
    // offline, false for one the device never accepts.
    if (!writable || Dtm().State() != DtmState::Online)
        return WriteToDataSet(key, value, writable, *done);

    const auto client = Dtm().Query<IxtFdtCommunicationClient4>();
    RETURN_HR_IF(E_FAIL, !client);
    RETURN_IF_FAILED(client->WriteRequest(id, value, done));
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::WriteDeviceParameterSync(VARIANT id, VARIANT value, VARIANT_BOOL* done)
try
{
    ULONG key = 0;
    RETURN_IF_FAILED(BeginTransfer(id, key, done));
    // Unlike WriteDeviceParameter, an offline call stores nothing and returns S_OK with `done`
    // false.
    RETURN_HR_IF(S_OK, Dtm().State() != DtmState::Online);
    const auto client = Dtm().Query<IxtFdtSyncCommunicationClient>();
    RETURN_HR_IF(E_FAIL, !client);

    bool writable = false;
    RETURN_IF_FAILED(CallTransferHook(key, TransferHookType::BeforeWrite));
    RETURN_IF_FAILED(DeviceAllows(FindParameter(key), ParameterFlags::DeviceWritable, writable));
    // A parameter the device does not accept is stored in the data set instead, with no transfer
    // left to do. The lookup in the line above has already refused unknown ids.
    RETURN_IF_FAILED(writable ? client->Write(id, value, done) : WriteToDataSet(key, value, false, *done));
    RETURN_IF_FAILED(CallTransferHook(key, TransferHookType::AfterWrite));
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_ParameterHandlerImpl::WriteToDataSet(ULONG id, const VARIANT& value, bool stillToTransfer,
                                                    VARIANT_BOOL& done)
{
    // A disabled parameter takes no value, although validation passes it.
    RETURN_HR_IF(S_OK, FindParameter(id)->HasFlags(ParameterFlags::Disabled));
    RETURN_IF_FAILED(ValidateAndChangeValue(Variant(id), value, &done));
    SetAndAnnounceFlag(id, ParameterFlags::Changed, stillToTransfer);
    return S_OK;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::SetTransferResult(VARIANT_BOOL success, VARIANT id, VARIANT value,
                                                            BSTR errorText)
try
{
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    // The event goes out first, for failed transfers and unknown ids too. A failure from it ends
    // the call before anything is stored or reported.
    if (const auto events = Dtm().Query<IxtFdtDtmEvents>())
        RETURN_IF_FAILED(events->OnEvent(Variant(static_cast<LONG>(DtmEvent::TransferResult)), Variant(key)));
    RETURN_HR_IF(E_INVALIDARG, !ParameterExists(key));
    if (!success)
        return ReportFailedTransfer(id, value, errorText);

    // The flags must not claim a device value that then cannot be stored.
    Variant converted;
    RETURN_IF_FAILED(ConvertForParameter(key, value, converted));
    ModifyFlags(key, 0, ParameterFlags::Changed | ParameterFlags::NoDeviceValue);
    return StoreDeviceValue(key, converted);
}
CATCH_RETURN()

HRESULT CxtFDT_ParameterHandlerImpl::ReportFailedTransfer(const VARIANT& id, const VARIANT& value, BSTR errorText)
{
    // The controls are told before the user, and a failure there suppresses the message. S_OK
    // means that the report went out, not that the transfer succeeded.
    if (const auto controls = Dtm().Query<IxtFdtActiveXContainer>())
        RETURN_IF_FAILED(controls->SendMessageToControls(id, errorText, value));
    if (!TextView(errorText).empty())
        Dtm().ReportMessage(errorText);
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::StoreDeviceValue(ULONG id, const VARIANT& value)
{
    Variant converted;
    RETURN_IF_FAILED(ConvertForParameter(id, value, converted));
    // Stored before anyone is told, so that controls and directives already find the new device
    // value. If a later step fails, the value stays stored. Directives may read further parameters
    // from the device, and ProcessParameterDirectives ends the cycles that can result.
    RETURN_IF_FAILED(SetAttribute(id, ParInfoAttribute::DeviceValue, converted));
    RETURN_IF_FAILED(NotifyParameterChanged(AXMSG_DEVICE_VALUE_CHANGED, id, converted));
    RETURN_IF_FAILED(ProcessParameterDirectives(id, DirectiveParts::All, RelationFlags::DeviceValue));
    return S_OK;
}

void CxtFDT_ParameterHandlerImpl::ResetDeviceValues()
{
    // Only empties the stored values: this loop sends no notification, runs no directives and
    // leaves the NoDeviceValue flag alone.
    for (const ParInfo& parameter : m_collection)
        SetAttribute(parameter.id, ParInfoAttribute::DeviceValue, Variant());
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::UploadParameters(LONG reserved, VARIANT_BOOL* done)
{
    // Without this interface the answer is E_NOINTERFACE and `done` is not written.
    const auto online = Dtm().Query<IxtFdtOnlineParameter>();
    return online ? online->UploadParameters(reserved, nullptr, done) : E_NOINTERFACE;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::DownloadParameters(LONG reserved, VARIANT_BOOL* done)
{
    const auto online = Dtm().Query<IxtFdtOnlineParameter>();
    return online ? online->DownloadParameters(reserved, nullptr, done) : E_NOINTERFACE;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::CancelTransfer(VARIANT_BOOL* done)
{
    RETURN_HR_IF(E_INVALIDARG, !done);
    // Only records the wish. `done` confirms that the request was noted, not that a running
    // transfer has ended.
    m_cancelled = true;
    *done = VARIANT_TRUE;
    return S_OK;
}
