// The queue, the callbacks to the frame application and the cyclic reads.

#include "toolkit/CommandRunner.h"

#include "foundation/FdtVariant.h"
#include "parameters/ParamUpdateInfo.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

constexpr ULONG TrackingPause = 100; // milliseconds

// An open menu, or a drag of a window or scroll bar, has a message loop of its own. The wait for a response would take
// its keys and clicks away from it.
bool UserIsInMenuOrDragging() noexcept
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) &&
           (info.hwndCapture || (info.flags & (GUI_INMENUMODE | GUI_INMOVESIZE)));
}

} // namespace

STDMETHODIMP CCommandRunner::RunDue(ULONG* idleMilliseconds)
try
{
    RETURN_HR_IF(E_POINTER, !idleMilliseconds);
    *idleMilliseconds = INFINITE;
    RETURN_HR_IF(S_OK, m_insideStep); // Post is running steps, and wakes the thread when it is done

    while (RunNextStep())
        ;
    const bool paused = UserIsInMenuOrDragging();
    if (m_online && !paused)
        RunStep({StepKind::Work, [this] { ReadCyclicParameter(); }});

    // Whoever has added a step meanwhile has also woken the thread.
    if (m_online)
        *idleMilliseconds = paused ? TrackingPause : m_cyclicReads.TimeToNext(GetTickCount64());
    return S_OK;
}
CATCH_RETURN()

HRESULT CCommandRunner::Post(DtmThreadCommand command, const VARIANT& argument)
{
    RETURN_HR_IF(E_FAIL, m_stopped);
    switch (command)
    {
        using enum DtmThreadCommand;
    case Upload:
    case Download:
        return PostTransfer(command == Upload, argument);
    case CancelOnlineAction:
        return CancelTransfer(TextOf(argument));
    case SubscriptionAdded:
    case SubscriptionRemoved:
    case SubscriptionChanged:
        return ChangeSubscription(command, argument);
    case GoOnline:
        return PostGoOnline(argument);
    case GoOffline:
        return PostGoOffline();
    case PrepareToReleaseCommunication:
        return PostReleaseCommunication();
    case PrepareToRelease:
        return PostRelease();
    case FunctionsChanged:
        return Enqueue(MakeCallback(StepKind::Notice, [](auto& frame, BSTR tag) { frame.OnFunctionChanged(tag); }));
    case OnlineStateChanged:
        return PostOnlineState(argument);
    case ParameterChanged:
    case Message:
    case ControlClosed:
        return PostTextNotice(command, argument);
    case ItemListRequest:
    case ReadRequest:
    case WriteRequest:
    case CancelRequest:
        return PostItemRequest(command, argument);
    case DtmObject:
    case SetContainer:
        return PostObject(command, argument);
    default:
        return S_FALSE; // FDT has no callback for the rest
    }
}

void CCommandRunner::SetOnline(bool online)
{
    m_online = online;
    if (!online)
        return;
    m_cyclicReads.Restart(GetTickCount64());
    m_wake.Set();
}

HRESULT CCommandRunner::Enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    m_wake.Set();
    return S_OK;
}

// For the answer of the work that has just ended: after what that work gave rise to, before any other request.
void CCommandRunner::EnqueueAfterNotices(Step step)
{
    const auto isNotice = [](const Step& other) {
        return other.kind == StepKind::Notice || other.kind == StepKind::Message;
    };
    m_steps.insert(std::stable_partition(m_steps.begin(), m_steps.end(), isNotice), std::move(step));
}

CCommandRunner::Step CCommandRunner::MakeCallback(StepKind kind, Callback callback)
{
    return {kind, [this, callback = std::move(callback)] {
                Bstr systemTag;
                if (m_dtm)
                    m_dtm->GetSystemTag(systemTag.put());
                if (const ComPtr<IDtmEvents> frame = m_frame)
                    callback(*frame, systemTag.get());
            }};
}

CCommandRunner::Step CCommandRunner::MakeMessage(Bstr text)
{
    return MakeCallback(StepKind::Message, [text](auto& frame, BSTR tag) { frame.OnErrorMessage(tag, text.get()); });
}

bool CCommandRunner::RunNextStep()
{
    if (m_steps.empty())
        return false;
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    RunStep(step);
    return true;
}

// A step that throws does not keep the others from running.
void CCommandRunner::RunStep(const Step& step)
try
{
    const ComPtr<IxtFdtBaseDTM> keepAlive = m_dtm;
    const ScopedValue insideStep(m_insideStep, true);
    const ScopedValue insideWork(m_insideWork, m_insideWork || step.kind == StepKind::Work);
    step.run();
}
CATCH_IGNORE()

void CCommandRunner::RunUntil(const CEventHandle& done)
{
    while (!done.IsSet() && RunNextStep())
        ;
    m_wake.Set();
}

// The DTM waits for these two without limit, perhaps inside a step. So they never depend on the thread.
HRESULT CCommandRunner::PostObject(DtmThreadCommand command, const VARIANT& argument)
{
    const auto parts = ElementsOf<VARIANT>(argument);
    RETURN_HR_IF(E_INVALIDARG, parts.size() != 2 || parts[0].vt != VT_UI4 || parts[1].vt != VT_UNKNOWN);
    const CEventHandle done = CEventHandle::FromNumber(parts[0].ulVal);
    IUnknown* const object = parts[1].punkVal;

    while (RunNextStep())
        ;
    if (command == DtmThreadCommand::SetContainer)
        m_frame = QueryAs<IDtmEvents>(object);
    else if (object)
        m_dtm = QueryAs<IxtFdtBaseDTM>(object).get();
    else
        Stop();
    done.Set();
    m_wake.Set();
    return S_OK;
}

void CCommandRunner::Stop() noexcept
{
    m_stopped = true;
    m_online = false;
    m_dtm = nullptr;
    m_steps.clear();
    m_frame.reset();
}

HRESULT CCommandRunner::PostRelease()
{
    // The frame application may be releasing the DTM from inside a transfer, which then ends too late to answer.
    InterruptTransfers();
    if (m_runningTransfer)
        FinishTransfer(m_runningTransfer, false, false);
    return Enqueue(MakeCallback(StepKind::Answer, [](auto& frame, BSTR tag) { frame.OnPreparedToRelease(tag); }));
}

HRESULT CCommandRunner::PostOnlineState(const VARIANT& argument)
{
    VARIANT_BOOL online = VARIANT_FALSE;
    RETURN_IF_FAILED(VariantToVariantBool(argument, online));
    return Enqueue(
        MakeCallback(StepKind::Notice, [online](auto& frame, BSTR tag) { frame.OnOnlineStateChanged(tag, online); }));
}

HRESULT CCommandRunner::PostTextNotice(DtmThreadCommand command, const VARIANT& argument)
{
    Bstr text;
    RETURN_IF_FAILED(VariantToBSTR(argument, text));
    if (command == DtmThreadCommand::Message)
    {
        ++m_messageCount;
        return Enqueue(MakeMessage(std::move(text)));
    }
    return Enqueue(MakeCallback(StepKind::Notice, [command, text](auto& frame, BSTR tag) {
        if (command == DtmThreadCommand::ParameterChanged)
            frame.OnParameterChanged(tag, text.get());
        else
            frame.OnApplicationClosed(text.get());
    }));
}

HRESULT CCommandRunner::PostItemRequest(DtmThreadCommand command, const Variant& argument)
{
    return Enqueue({StepKind::Work, [this, command, argument] {
                        const auto handler = QueryAs<IxtSdaHandler>(m_dtm);
                        if (!handler)
                            return;
                        if (command == DtmThreadCommand::ReadRequest)
                            handler->HandleReadRequest(argument);
                        else if (command == DtmThreadCommand::WriteRequest)
                            handler->HandleWriteRequest(argument);
                        else if (command == DtmThreadCommand::ItemListRequest)
                            handler->HandleItemListRequest(Bstr(TextOf(argument)).get());
                        else
                            handler->HandleCancelRequest(Bstr(TextOf(argument)).get());
                    }});
}

HRESULT CCommandRunner::ChangeSubscription(DtmThreadCommand command, const VARIANT& argument)
{
    SParamUpdateInfo update;
    RETURN_HR_IF(E_INVALIDARG, !update.Unpack(argument));
    if (command == DtmThreadCommand::SubscriptionAdded)
        m_cyclicReads.Add(update.parameterId, update.cycleTime, GetTickCount64());
    else if (command == DtmThreadCommand::SubscriptionChanged)
        m_cyclicReads.Change(update.parameterId, update.cycleTime, GetTickCount64());
    else
        m_cyclicReads.Remove(update.parameterId);
    m_wake.Set();
    return S_OK;
}

// One parameter a turn, so that no command waits for more than one read. The connection reports a failure.
void CCommandRunner::ReadCyclicParameter()
{
    const auto parameters = QueryAs<IxtFdtParameterHandler4>(m_dtm);
    const std::optional<ULONG> id = m_cyclicReads.TakeDue(GetTickCount64());
    VARIANT_BOOL done = VARIANT_FALSE;
    if (id && parameters)
        parameters->ReadDeviceParameterSync(Variant(*id), &done);
}
