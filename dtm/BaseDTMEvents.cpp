// CxtFDT_BaseDTMImpl: the numbered events of the toolkit's components and of the controls.

#include "dtm/xtFDT_BaseDTMImpl.h"

#include "communication/PackedRequest.h"
#include "communication/xtFDT_GenericCommClientImpl.h"
#include "communication/xtFDT_OnlineParameterImpl.h"
#include "dtm/xtFDT_AuditTrailImpl.h"
#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "foundation/FdtVariant.h"
#include "parameters/ProgressEvent.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"

namespace
{

// Both ends belong to the range. DispatchEvent uses this to tell messages for the controls from
// unknown numbers.
bool IsActiveXMessage(DtmEvent event) noexcept
{
    return event >= DtmEvent::ActiveXMessage && event <= DtmEvent::LastActiveXMessage;
}

// Upload or download of the whole data set.
HRESULT RequestTransfer(IDtmOnlineParameter& dtm, decltype(&IDtmOnlineParameter::UploadRequest) request,
                        const VARIANT& invokeId)
{
    Bstr id;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    RETURN_IF_FAILED(VariantToBSTR(invokeId, id));
    // The member pointer selects upload or download. S_FALSE is no failure for the macro, so a
    // request that was turned away that way also ends in S_OK here.
    RETURN_IF_FAILED((dtm.*request)(id.get(), Bstr(L"/FDT").get(), &accepted));
    return S_OK;
}

} // namespace

STDMETHODIMP CxtFDT_BaseDTMImpl::OnEvent(VARIANT eventId, VARIANT argument)
try
{
    ULONG number = 0;
    RETURN_IF_FAILED(VariantToULONG(eventId, number));
    // Handling an event can make others let go of the DTM. This reference keeps the object alive
    // until the handler has returned.
    const auto self = KeepAlive();
    // A number outside the known events is no problem for the cast: it reaches the default branch
    // and is answered with S_FALSE.
    return DispatchEvent(static_cast<DtmEvent>(number), argument);
}
CATCH_RETURN()

HRESULT CxtFDT_BaseDTMImpl::DispatchEvent(DtmEvent event, const VARIANT& argument)
{
    switch (event)
    {
    case DtmEvent::AnnounceSubscriptions:
        return AnnounceAndRefreshSubscriptions(argument);
    case DtmEvent::RemoveSubscriptions:
    case DtmEvent::RefreshSubscriptions:
        return RefreshSubscriptions(argument, event);
    case DtmEvent::DataSetLockQuery:
        return OnDataSetLockQuery();
    // Handed on to the DTM thread instead of being dealt with in the caller's thread.
    case DtmEvent::TransferResult:
        return PostCommand(DtmThreadCommand::TransferResult, argument);
    case DtmEvent::Message:
        return OnMessageEvent(argument);
    case DtmEvent::ControlClosed:
        return OnControlClosedEvent(argument);
    case DtmEvent::Progress:
        return OnProgressEvent(argument);
    case DtmEvent::Text19:
        return OnTextEvent19(argument);
    case DtmEvent::Cancel:
        return SetCancelFlag(argument);
    case DtmEvent::Upload:
        return RequestUpload(argument);
    case DtmEvent::Download:
        return RequestDownload(argument);
    case DtmEvent::WriteParameter:
        return OnlineTransfer().WriteParameterOnline(argument);
    case DtmEvent::AuditTransaction:
        return AuditTrail().OnAuditTrailTransaction(argument);
    case DtmEvent::ReadParameter:
        return OnlineTransfer().ReadParameterOnline(argument);
    // Takes a string only. The Message event goes to the same handler but accepts whatever can be
    // converted to text.
    case DtmEvent::ToolkitMessage:
        return argument.vt == VT_BSTR ? OnMessageEvent(argument) : E_UNEXPECTED;
    case DtmEvent::ProgressArray:
        return OnProgressArrayEvent(argument);
    case DtmEvent::Subscribe:
    case DtmEvent::Unsubscribe:
        return OnSubscriptionEvent(argument, event);
    case DtmEvent::ModificationBatch:
        return OnModificationBatchEvent(argument);
    default:
        return IsActiveXMessage(event) ? PostActiveXMessage(event) : S_FALSE;
    }
}

HRESULT CxtFDT_BaseDTMImpl::PostActiveXMessage(DtmEvent message)
{
    // DispatchEvent has checked this already; the test covers other callers, since the worker
    // below is meant for messages in this range only.
    RETURN_HR_IF(E_INVALIDARG, !IsActiveXMessage(message));
    // Done before the message is handed to the worker, so that the verification is armed by the
    // time the controls hear of the connecting.
    if (message == DtmEvent::Connecting)
        CommClient().ArmDeviceVerification();
    m_controlMessages.RunWorker(std::make_unique<CActiveXMessageWorker>(message), ControlMessenger());
    return S_OK;
}

// Creates the messenger at the first use and keeps it for later messages. Without a control
// container it returns null and stores nothing, so the next call tries again.
IxtFdtActiveXContainer* CxtFDT_BaseDTMImpl::ControlMessenger()
{
    if (!m_controlMessenger)
    {
        const auto controls = Query<IxtFdtActiveXContainer>();
        if (!controls)
            return nullptr;
        m_controlMessenger = MakeObject<CControlMessenger>(*controls);
        m_controlMessengerStub.Keep<IxtFdtActiveXContainer>(m_controlMessenger.get()); // a failure costs only memory
    }
    return m_controlMessenger.get();
}

HRESULT CxtFDT_BaseDTMImpl::AnnounceAndRefreshSubscriptions(const VARIANT& clientKey)
{
    // The controls hear the current state of the data set first, and only then are their cyclic
    // reads set up.
    Parameters().NotifyActiveXContainer(AXMSG_DATA_COUNTER,
                                        Variant(static_cast<USHORT>(Parameters().GetDataCounter())));
    return RefreshSubscriptions(clientKey, DtmEvent::AnnounceSubscriptions);
}

HRESULT CxtFDT_BaseDTMImpl::RefreshSubscriptions(const VARIANT& clientKey, DtmEvent kind)
{
    Bstr key;
    RETURN_IF_FAILED(VariantToBSTR(clientKey, key));

    // For RemoveSubscriptions the list stays empty and the control is not asked. For the other
    // kinds the control names its cyclic updates anew each time, and a failure there returns
    // before the table is touched.
    std::vector<SParamUpdateInfo> list;
    if (kind != DtmEvent::RemoveSubscriptions)
    {
        Variant packed;
        RETURN_IF_FAILED(Functions().QueryControlInfo(key, ControlInfoRequest::CyclicUpdates, packed));
        RETURN_IF_FAILED(UnpackParamUpdateInfoList(packed, list));
    }
    ApplySubscriptions(key, list);
    return S_OK;
}

void CxtFDT_BaseDTMImpl::ApplySubscriptions(TextView clientKey, std::span<const SParamUpdateInfo> list)
{
    // The table compares the new list with what it holds for this client and returns the changes.
    // Each goes out with its own command, and one that cannot be posted does not hold up the rest.
    for (SubscriptionTable::Change& change : m_subscriptions.Apply(clientKey, list))
        PostPackedRequest(*this, change.command, change.subscription);
}

// The protocol's own subscriptions, which have nothing to do with the cyclic reads above.
HRESULT CxtFDT_BaseDTMImpl::OnSubscriptionEvent(const VARIANT& id, DtmEvent event)
{
    Variant address;
    Bstr text;
    XmlDocument document;
    XmlNodes protocols;
    RETURN_IF_FAILED(Parameters().GetParameterAddress(id, address.put()));
    RETURN_IF_FAILED(VariantToBSTR(address, text));
    RETURN_IF_FAILED(CreateXMLDocument(text, document));
    RETURN_IF_FAILED(SelectNodes(document.get(), L"AddressInformation/Protocol", protocols));

    // Protocols are tried in document order until one accepts: if the first refuses and the second
    // succeeds, the result is S_OK and a third is not asked. An address without any protocol ends
    // in E_FAIL, and an id that cannot be read stops the search with its error.
    for (const XmlNode& protocol : protocols)
    {
        Bstr protocolId;
        RETURN_IF_FAILED(ReadXPathBSTR(protocol.get(), L"@id", protocolId));
        const HRESULT result = event == DtmEvent::Subscribe ? CommClient().Subscribe(protocolId.get(), id)
                                                            : CommClient().Unsubscribe(protocolId.get(), id);
        RETURN_HR_IF(S_OK, SUCCEEDED(result));
    }
    return E_FAIL;
}

HRESULT CxtFDT_BaseDTMImpl::OnDataSetLockQuery()
{
    // Only takes the right to edit away when the lock is missing. It neither asks for the lock nor
    // turns editing on when it is held.
    if (!m_lock.IsHeld())
        AllowEditing(false);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::OnMessageEvent(const VARIANT& text)
{
    Bstr message;
    RETURN_IF_FAILED(VariantToBSTR(text, message));
    ReportMessage(message);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::PostText(DtmThreadCommand command, const VARIANT& text)
{
    Bstr converted;
    RETURN_IF_FAILED(VariantToBSTR(text, converted));
    PostCommand(command, text);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::OnProgressEvent(const VARIANT& packed)
{
    SProgressEvent progress;
    // The packed form carries text, percentage and visibility in one argument; if it cannot be
    // unpacked, the display stays as it was.
    RETURN_HR_IF(E_FAIL, !progress.Unpack(packed));
    return ReportProgress(progress.text, static_cast<short>(progress.percent), progress.show);
}

HRESULT CxtFDT_BaseDTMImpl::OnProgressArrayEvent(const VARIANT& list)
{
    // Expects the order percent, text, show, which is not the order of ReportProgress.
    RETURN_HR_IF(E_UNEXPECTED, list.vt != VT_LIST);
    Variant percent, text, show;
    RETURN_IF_FAILED(GetVariantArrayElement(list, 0, percent));
    RETURN_IF_FAILED(GetVariantArrayElement(list, 1, text));
    RETURN_IF_FAILED(GetVariantArrayElement(list, 2, show));
    // The types must match exactly, with no conversion: a percentage sent as VT_I4 is refused
    // although its value would fit. The members read on the next line are valid only for these
    // types.
    RETURN_HR_IF(E_UNEXPECTED, percent.vt != VT_I2 || text.vt != VT_BSTR || show.vt != VT_BOOL);
    ReportProgress(TextOf(text), percent.iVal, show.boolVal != VARIANT_FALSE);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::SetCancelFlag(const VARIANT& cancel)
{
    VARIANT_BOOL cancelled = VARIANT_FALSE;
    RETURN_IF_FAILED(VariantToVariantBool(cancel, cancelled));
    // False clears the flag again, after which PrepareTransfer accepts transfers. An argument that
    // cannot be converted leaves the flag as it is.
    Parameters().SetCancelled(cancelled != VARIANT_FALSE);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::RequestUpload(const VARIANT& invokeId)
{
    // Takes the same way as a request of the frame application, so connecting first and the audit
    // transaction apply here too.
    return RequestTransfer(OnlineTransfer(), &IDtmOnlineParameter::UploadRequest, invokeId);
}

HRESULT CxtFDT_BaseDTMImpl::RequestDownload(const VARIANT& invokeId)
{
    return RequestTransfer(OnlineTransfer(), &IDtmOnlineParameter::DownloadRequest, invokeId);
}

HRESULT CxtFDT_BaseDTMImpl::OnModificationBatchEvent(const VARIANT& begin)
{
    VARIANT_BOOL opens = VARIANT_FALSE;
    // True opens a batch and false closes it. Each conversion failure is reported as E_FAIL,
    // whatever its own code, and changes nothing in the batch.
    RETURN_HR_IF(E_FAIL, FAILED(VariantToVariantBool(begin, opens)));
    return SetModificationBatch(opens != VARIANT_FALSE);
}
