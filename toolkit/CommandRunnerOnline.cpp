// Going online and offline, upload and download.

#include "toolkit/CommandRunner.h"

#include "communication/OnlineRequests.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"
#include "platform/Scope.h"

HRESULT CCommandRunner::PostGoOnline(const VARIANT& argument)
{
    RETURN_HR_IF(E_INVALIDARG, argument.vt != VT_UI4);
    const CEventHandle done = CEventHandle::FromNumber(argument.ulVal);
    Enqueue({StepKind::Work, [this, done] {
                 const ScopeExit signal([&] { done.Set(); });
                 GoOnline();
             }});

    // Inside a step the DTM would wait in vain. Work below us cannot end first, but then neither can a request that
    // the DTM posts next start before this command.
    if (m_insideWork)
        done.Set();
    else if (m_insideStep)
        RunUntil(done);
    return S_OK;
}

HRESULT CCommandRunner::PostGoOffline()
{
    InterruptTransfers();
    return Enqueue({StepKind::Work, [this] { GoOffline(); }});
}

HRESULT CCommandRunner::PostReleaseCommunication()
{
    InterruptTransfers();
    return Enqueue({StepKind::Work, [this] {
                        GoOffline(); // a connection may have come about since the DTM looked
                        EnqueueAfterNotices(MakeCallback(StepKind::Answer, [](auto& frame, BSTR tag) {
                            frame->OnPreparedToReleaseCommunication(tag);
                        }));
                    }});
}

void CCommandRunner::GoOnline()
{
    if (State() != DtmState::CommunicationSet)
        return;
    PassThrough(DtmState::GoingOnline, [this](IxtFdtCommClientOnlineState& client) {
        RaiseEvent(DtmEvent::Connecting, Variant());
        VARIANT_BOOL online = VARIANT_FALSE;
        client.GoOnline(&online);
    });
    if (State() == DtmState::Online)
        RaiseEvent(DtmEvent::Connected, Variant());
}

void CCommandRunner::GoOffline()
{
    if (State() != DtmState::Online)
        return;
    PassThrough(DtmState::GoingOffline, [](IxtFdtCommClientOnlineState& client) {
        VARIANT_BOOL released = VARIANT_FALSE;
        client.PrepareGoOffline(&released);
    });
}

// The connection has reported its outcome when the attempt returns. If it has not, the DTM counts as offline.
void CCommandRunner::PassThrough(DtmState state, const std::function<void(IxtFdtCommClientOnlineState&)>& attempt)
{
    const ComPtr<IxtFdtBaseDTM> dtm = m_dtm;
    const ScopeExit settle([&] {
        if (State() == state)
            dtm->SetState(static_cast<LONG>(DtmState::CommunicationSet));
    });
    dtm->SetState(static_cast<LONG>(state));
    if (const auto client = dtm.As<IxtFdtCommClientOnlineState>())
        attempt(*client);
}

HRESULT CCommandRunner::PostTransfer(bool upload, const VARIANT& argument)
{
    SOnlineParamData request;
    RETURN_HR_IF(E_INVALIDARG, !request.Unpack(argument));
    const auto transfer = std::make_shared<Transfer>(Transfer{upload, request.invokeId});
    m_transfers.push_back(transfer);
    return Enqueue({StepKind::Work, [this, transfer] { RunTransfer(transfer); }});
}

HRESULT CCommandRunner::CancelTransfer(TextView invokeId)
{
    for (const TransferPtr& transfer : m_transfers)
        transfer->cancelled |= transfer->invokeId == invokeId;
    if (m_runningTransfer && m_runningTransfer->cancelled)
        StopRunningTransfer();
    return S_OK;
}

void CCommandRunner::InterruptTransfers()
{
    for (const TransferPtr& transfer : m_transfers)
        transfer->interrupted = true;
    if (m_runningTransfer)
        StopRunningTransfer();
}

// Only sets flags, which the transfer below us looks at when it gets its turn again.
void CCommandRunner::StopRunningTransfer()
{
    VARIANT_BOOL done = VARIANT_FALSE;
    if (const auto parameters = QueryAs<IxtFdtOnlineParameter>(m_dtm))
        parameters->CancelTransfer(m_runningTransfer->invokeId.get(), &done);
}

void CCommandRunner::RunTransfer(const TransferPtr& transfer)
{
    transfer->messagesAtStart = m_messageCount;
    bool succeeded = false;
    if (!transfer->cancelled && !transfer->interrupted)
    {
        const ScopedValue running(m_runningTransfer, transfer);
        succeeded = CallTransfer(*transfer);
    }
    FinishTransfer(transfer, succeeded, m_messageCount != transfer->messagesAtStart);
}

bool CCommandRunner::CallTransfer(const Transfer& transfer)
{
    const auto parameters = QueryAs<IxtFdtOnlineParameter>(m_dtm);
    if (!parameters)
        return false;

    RaiseEvent(DtmEvent::Cancel, Variant(false));
    VARIANT_BOOL done = VARIANT_FALSE;
    const HRESULT result = transfer.upload ? parameters->UploadParameters(0, transfer.invokeId.get(), &done)
                                           : parameters->DownloadParameters(0, transfer.invokeId.get(), &done);

    // A flag left set would silence the progress of the next import or export.
    RaiseEvent(DtmEvent::Cancel, Variant(false));
    return SUCCEEDED(result) && done;
}

// `explained`: the DTM has posted a message of its own during the transfer.
void CCommandRunner::FinishTransfer(const TransferPtr& transfer, bool succeeded, bool explained)
{
    if (std::exchange(transfer->finished, true))
        return;
    if (!succeeded && !explained && !transfer->cancelled)
        EnqueueAfterNotices(MakeMessage(DescribeFailure(*transfer)));

    // Until this runs the frame application can still cancel.
    EnqueueAfterNotices(MakeCallback(StepKind::Answer, [this, transfer, succeeded](auto& frame, BSTR) {
        std::erase(m_transfers, transfer);
        if (transfer->cancelled)
            return;
        if (transfer->upload)
            frame->OnUploadFinished(transfer->invokeId.get(), ToVariantBool(succeeded));
        else
            frame->OnDownloadFinished(transfer->invokeId.get(), ToVariantBool(succeeded));
    }));
}

Bstr CCommandRunner::DescribeFailure(const Transfer& transfer)
{
    if (State() == DtmState::Online && !transfer.interrupted)
        return Bstr(transfer.upload ? L"UploadRequest failed!" : L"DownloadRequest failed!");
    const auto message = transfer.upload ? ToolkitMessage::UploadNotOnline : ToolkitMessage::DownloadNotOnline;
    return Bstr(LocalizedMessage(m_dtm, message));
}

DtmState CCommandRunner::State() const
{
    LONG state = 0;
    if (m_dtm)
        m_dtm->GetState(&state);
    return static_cast<DtmState>(state);
}

void CCommandRunner::RaiseEvent(DtmEvent event, const VARIANT& argument)
{
    if (const auto events = QueryAs<IxtFdtDtmEvents>(m_dtm))
        events->OnEvent(Variant(event), argument);
}
