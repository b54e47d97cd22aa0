// The requests of the frame application, and what frames a transfer: lock, batch, relations, notifications.

#include "communication/xtFDT_OnlineParameterImpl.h"

#include "communication/OnlineRequests.h"
#include "communication/PackedRequest.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"
#include "foundation/ScopedDataSetLock.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/Answer.h"

namespace
{

// Sends the event through the DTM's own event interface instead of calling the handler directly.
// CxtFDT_BaseDTMImpl::DispatchEvent is where the numbers are turned into calls, for example
// ReadParameter into ReadParameterOnline.
HRESULT RaiseEvent(DtmCore& dtm, DtmEvent event, const VARIANT& argument)
{
    const auto events = dtm.Query<IxtFdtDtmEvents>();
    RETURN_HR_IF(E_NOINTERFACE, !events);
    return events->OnEvent(Variant(event), argument);
}

HRESULT BeginAuditTransaction(DtmCore& dtm)
{
    return RaiseEvent(dtm, DtmEvent::AuditTransaction, Variant(SHORT{VARIANT_TRUE}));
}

HRESULT EndAuditTransaction(DtmCore& dtm)
{
    return RaiseEvent(dtm, DtmEvent::AuditTransaction, Variant(SHORT{VARIANT_FALSE}));
}

} // namespace

STDMETHODIMP CxtFDT_OnlineParameterImpl::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    // Observers, and a DTM that takes no online requests at the moment, get S_FALSE with a false
    // result, not an error code. Otherwise the cancel is only posted, so a true result says that
    // it is queued.
    RETURN_HR_IF(S_FALSE, !IsUserAboveObserver(Dtm()) || !AcceptsOnlineRequests(Dtm()));
    RETURN_IF_FAILED(Dtm().PostCommand(DtmThreadCommand::CancelOnlineAction, Variant(invokeId)));
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_OnlineParameterImpl::DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !ConnectFirst(Dtm()));
    // A failed post is answered with S_FALSE as well. A true result means that the request was
    // posted; it says nothing about the outcome of the transfer.
    RETURN_HR_IF(S_FALSE, FAILED(PostOnlineParamRequest(DtmThreadCommand::Download, invokeId, parameterPath)));
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_OnlineParameterImpl::UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !ConnectFirst(Dtm()));

    RETURN_IF_FAILED(BeginAuditTransaction(Dtm()));
    const HRESULT posted = PostOnlineParamRequest(DtmThreadCommand::Upload, invokeId, parameterPath);
    // Ended before either result is looked at, so that a failed post does not leave the
    // transaction open. The post is judged first and gives S_FALSE; a failure to end the
    // transaction comes back with its own code.
    const HRESULT ended = EndAuditTransaction(Dtm());
    RETURN_HR_IF(S_FALSE, FAILED(posted));
    RETURN_IF_FAILED(ended);
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_OnlineParameterImpl::PostOnlineParamRequest(DtmThreadCommand command, BSTR invokeId, BSTR document)
{
    SOnlineParamData request(invokeId, document);
    return PostPackedRequest(Dtm(), command, request);
}

STDMETHODIMP CxtFDT_OnlineParameterImpl::UploadParameters(LONG, BSTR transferName, VARIANT_BOOL* done)
try
{
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_IF_FAILED(PrepareTransfer());

    bool uploaded = false;
    {
        // Relations rest while the values arrive. The inner block has to close before
        // ReapplyAllRelations, so that they are no longer suspended when they are applied to the
        // new values in one go.
        const auto suspended = Parameters().SuspendRelations();
        uploaded = SUCCEEDED(RaiseEvent(Dtm(), DtmEvent::ReadParameter, Variant(transferName)));
    }
    // Runs after a failed upload too, since part of the values may have arrived by then.
    Parameters().ReapplyAllRelations();
    // A failed upload is reported through this message and `done`, while the call returns S_OK.
    // DownloadParameters differs: it returns the result of the transfer.
    Parameters().NotifyActiveXContainer(AXMSG_TRANSFER_DONE, Variant(uploaded));
    *done = ToVariantBool(uploaded);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_OnlineParameterImpl::DownloadParameters(LONG, BSTR transferName, VARIANT_BOOL* done)
try
{
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_IF_FAILED(PrepareTransfer());

    const HRESULT result = WriteDownloadList(transferName);
    Dtm().ReportProgress({}, 0, false);
    // E_ABORT is the code for a cancelled transfer, as in PrepareTransfer. The controls get no
    // done message for it, but `done` is still false.
    if (result != E_ABORT)
        Parameters().NotifyActiveXContainer(AXMSG_TRANSFER_DONE_ONLINE, Variant(SUCCEEDED(result)));
    *done = ToVariantBool(SUCCEEDED(result));
    return result;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_OnlineParameterImpl::CancelTransfer(BSTR transferName, VARIANT_BOOL* done)
try
{
    RETURN_IF_FAILED(ClearAnswer(done));
    const auto client = Dtm().Query<IxtFDTCommClientTransferParamList2>();
    RETURN_HR_IF(E_NOINTERFACE, !client);
    RETURN_IF_FAILED(client->CancelTransfer(transferName, done));
    // Set only after the client has taken the cancel. While the flag stands, PrepareTransfer turns
    // new transfers away with E_ABORT; DtmEvent::Cancel with a false argument clears it.
    Parameters().SetCancelled(true);
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_OnlineParameterImpl::ReadParameterOnline(const VARIANT& transferName)
{
    Bstr name;
    RETURN_IF_FAILED(VariantToBSTR(transferName, name));
    RETURN_IF_FAILED(PrepareTransfer());

    const HRESULT result = ReadUploadList(name.get());
    Dtm().ReportProgress({}, 0, false);
    // Each failure of the read itself becomes E_FAIL, a cancel included. Failures before it, such
    // as the E_ABORT of PrepareTransfer, keep their code.
    return SUCCEEDED(result) ? S_OK : E_FAIL;
}

HRESULT CxtFDT_OnlineParameterImpl::WriteParameterOnline(const VARIANT& request)
{
    Variant transferName, list;
    Bstr name;
    RETURN_IF_FAILED(GetVariantArrayElement(request, 0, transferName));
    RETURN_IF_FAILED(VariantToBSTR(transferName, name));
    RETURN_IF_FAILED(GetVariantArrayElement(request, 1, list));

    // The old flag is captured here, before the next line clears it, and is put back on each way
    // out. Without the clearing, PrepareTransfer would refuse the write with E_ABORT. A flag that
    // was true is thus false during the write and true again after it.
    const ScopeExit restore([this, cancelled = Parameters().IsCancelled()] { Parameters().SetCancelled(cancelled); });
    Parameters().SetCancelled(false);
    return WriteParameterListOnlineLocked(list, name.get());
}

// The progress is reset even when the transfer is then refused. The cancel flag is checked before
// the state, so a cancelled transfer gives E_ABORT even when the DTM is offline, where the answer
// is otherwise E_FAIL.
HRESULT CxtFDT_OnlineParameterImpl::PrepareTransfer()
{
    Parameters().ResetProgress();
    RETURN_HR_IF(E_ABORT, Parameters().IsCancelled());
    return Dtm().State() == DtmState::Online ? S_OK : E_FAIL;
}

// Here and in WriteDownloadList the data set gets its new state inside the batch: the frame application may save when
// that ends.
HRESULT CxtFDT_OnlineParameterImpl::ReadUploadList(BSTR transferName)
{
    // Declared first and so released last: the batch below ends, and the frame application may
    // save, while the lock is still held.
    const ScopedDataSetLock lock(Dtm());
    if (!lock.IsHeld())
    {
        Dtm().ReportMessage(LocalizedMessage(Dtm().GetUnknown(), ToolkitMessage::LockFailed));
        return E_FAIL;
    }

    const ModificationBatch batch(Dtm());
    const auto transferring = Parameters().BeginOnlineTransfer();
    Variant list;
    RETURN_IF_FAILED(BuildUploadList(list));
    RETURN_IF_FAILED(ReadParameterListOnline(list, transferName));
    // Reached only when the whole list was read. A failure returns earlier and leaves the state of
    // the data set as it was.
    Parameters().SetDataCounter(DataSetState::AllDataLoaded);
    return S_OK;
}

HRESULT CxtFDT_OnlineParameterImpl::ReadParameterListOnline(const VARIANT& list, BSTR transferName)
{
    RETURN_IF_FAILED(BeginAuditTransaction(Dtm()));
    // Set up only after the transaction has begun, so a failed begin is not followed by an end. It
    // also runs when the transfer fails, and the result of ending is not passed on.
    const ScopeExit endTransaction([this] { EndAuditTransaction(Dtm()); });
    return TransferParametersOnline(list, transferName, TransferFromDevice);
}

HRESULT CxtFDT_OnlineParameterImpl::WriteDownloadList(BSTR transferName)
{
    Variant list;
    // Built before the batch opens, so that a list that cannot be built causes no batch at all.
    RETURN_IF_FAILED(BuildDownloadList(list));
    const ModificationBatch batch(Dtm());
    RETURN_IF_FAILED(DownloadParameterList(list, transferName));
    Parameters().SetDataCounter(DataSetState::AllDataLoaded);
    return S_OK;
}

// S_FALSE, with nothing written, when the frame application does not grant the lock.
HRESULT CxtFDT_OnlineParameterImpl::WriteParameterListOnlineLocked(const VARIANT& list, BSTR transferName)
{
    RETURN_IF_FAILED(PrepareTransfer());
    HRESULT result = S_OK;
    {
        // The block releases the lock before the progress and the relations are dealt with. The
        // result is kept in a variable so that both steps also follow a failed write; without the
        // lock neither runs.
        const ScopedDataSetLock lock(Dtm());
        RETURN_HR_IF(S_FALSE, !lock.IsHeld());
        result = WriteParameterListOnline(list, transferName);
    }
    Parameters().UpdateProgress(0, 100, {});
    Parameters().ReapplyAllRelations();
    return result;
}

HRESULT CxtFDT_OnlineParameterImpl::WriteParameterListOnline(const VARIANT& list, BSTR transferName)
{
    // Declared before the batch, so the batch ends while the online transfer is still marked as
    // running. The data counter is left alone, since this list need not cover the whole data set.
    const auto transferring = Parameters().BeginOnlineTransfer();
    const ModificationBatch batch(Dtm());
    return TransferParametersOnline(list, transferName, TransferToDevice);
}
