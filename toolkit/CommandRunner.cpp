// The queue, the callbacks to the frame application and the cyclic reads.

#include "toolkit/CommandRunner.h"

#include "foundation/FdtVariant.h"
#include "parameters/ParamUpdateInfo.h"
#include "platform/CooperativeWork.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

// In milliseconds.
constexpr ULONG TrackingPause = 100;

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

// Work whose wait a signal has ended goes on in the thread's own wake, without a turn of the DTM thread.
CCommandRunner::CCommandRunner(const CEventHandle& wake) : m_wake(wake)
{
    m_work.ResumeThrough([this] { ContinueWorkInWake(); });
}

STDMETHODIMP CCommandRunner::RunDue(ULONG* idleMilliseconds, ULONG* wakeEvent)
try
{
    RETURN_HR_IF(E_POINTER, !idleMilliseconds || !wakeEvent);
    *idleMilliseconds = INFINITE;
    *wakeEvent = 0;

    // Work whose wait is over goes on in any turn: it is not on the stack below, even inside a step.
    ContinueWork();
    if (CCooperativeTask::IsInsideOutsideCode())
        StartDueWork();
    else
        RunDueSteps();
    TellWhenToCallAgain(*idleMilliseconds, *wakeEvent);
    return S_OK;
}
CATCH_RETURN()

// A turn that comes inside code of others on the stack of work, such as while its call into another apartment waits,
// starts the work that is due on a fiber of its own, which lies on top of nobody's wait. It leaves the callbacks, what
// follows them in the queue, and the cyclic reads to the turn that the end of that call wakes: a callback here, in
// which the frame application may wait for seconds, would hold that work up all the while.
void CCommandRunner::StartDueWork()
{
    if (!m_insideStep && m_dtmSharesWork)
    {
        while (!m_steps.empty() && m_steps.front().kind == StepKind::Work && m_work.IsIdle() && RunNextStep())
            ;
    }
    if (!m_steps.empty() || m_until || (m_online && m_work.IsIdle()))
        CCooperativeTask::WakeWhenOutsideCodeEnds(this, m_wake.get());
}

void CCommandRunner::RunDueSteps()
{
    if (m_insideStep)
    {
        // Post is running steps, and wakes the thread when it is done; or it has left the rest to later turns.
        if (m_until)
            RunUntil(CEventHandle(*m_until));
        return;
    }
    while (RunNextStep())
        ;
    if (m_online && m_work.IsIdle() && !UserIsInMenuOrDragging())
        RunStep({StepKind::Work, [this] { ReadCyclicParameter(); }});
}

// Whoever adds a step also wakes the thread. Work that the thread's own wake goes on with needs no turn.
void CCommandRunner::TellWhenToCallAgain(ULONG& idleMilliseconds, ULONG& wakeEvent)
{
    if (m_work.IsWaiting())
    {
        if (!m_work.IsWoken())
        {
            idleMilliseconds = m_work.TimeLeft();
            wakeEvent = HandleToULong(m_work.DuplicateAwaited().detach());
        }
    }
    else if (m_online && !m_insideStep)
        idleMilliseconds = UserIsInMenuOrDragging() ? TrackingPause : m_cyclicReads.TimeToNext(GetTickCount64());
    PublishDue(idleMilliseconds);
}

void CCommandRunner::PublishDue(ULONG idleMilliseconds) noexcept
{
    m_dueAt.store(idleMilliseconds == INFINITE ? ULLONG_MAX : GetTickCount64() + idleMilliseconds,
                  std::memory_order_relaxed);
    m_workWaits.store(m_work.IsWaiting(), std::memory_order_relaxed);
}

void CCommandRunner::ContinueWork()
{
    if (!m_work.IsReady())
        return;
    {
        const ScopedValue insideStep(m_insideStep, true);
        const ScopedValue insideWork(m_insideWork, true);
        m_work.Resume();
    }

    // The queue can go on, and so can a RunUntil.
    if (m_work.IsIdle())
        m_wake.Set();
}

// Between the turns of the DTM thread, which therefore has to be told where the work now waits for what only it can
// see: a handle, or a time sooner than it knows of.
void CCommandRunner::ContinueWorkInWake()
{
    ContinueWork();
    if (!m_work.IsWaiting() || m_work.IsWoken())
        return;
    const ULONGLONG known = DueAt();
    PublishDue(m_work.TimeLeft());
    if (m_work.AwaitsHandle() || DueAt() < known)
        m_wake.Set();
}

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
        return Enqueue(MakeCallback(StepKind::Notice, [](auto& frame, BSTR tag) { frame->OnFunctionChanged(tag); }));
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
                if (const OutsidePtr<IDtmEvents> frame = m_frame)
                    callback(frame, systemTag.get());
            }};
}

CCommandRunner::Step CCommandRunner::MakeMessage(Bstr text)
{
    return MakeCallback(StepKind::Message, [text](auto& frame, BSTR tag) { frame->OnErrorMessage(tag, text.get()); });
}

// The queue waits for work that waits, so that the frame application hears of everything in the order it asked.
bool CCommandRunner::RunNextStep(bool whileWorkWaits)
{
    if (m_steps.empty() || (m_work.IsWaiting() && !whileWorkWaits))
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

    // Work that comes while other work is on the stack below can only run on top of it. So does the work of a DTM whose
    // code does not share this module's work: it would be set aside in the middle of a call out of its own.
    if (step.kind != StepKind::Work || !m_dtmSharesWork || !m_work.IsIdle() ||
        !m_work.Start([keepAlive, run = step.run] { run(); }))
        step.run();
}
CATCH_IGNORE()

void CCommandRunner::RunUntil(const CEventHandle& done)
{
    while (!done.IsSet() && RunNextStep())
        ;

    // Work that waits goes on in a later turn, which then takes the queue on up to the command.
    if (done.IsSet())
        m_until.reset();
    else
        m_until.emplace(done);
    m_wake.Set();
}

// For the commands that the DTM waits for without limit, perhaps inside a step. Work that waits may wait for the
// caller, so it goes on later, as work below the caller on the stack would.
void CCommandRunner::RunAllNow()
{
    while (RunNextStep(true))
        ;
}

// The DTM waits for these two without limit, perhaps inside a step. So they never depend on the thread.
HRESULT CCommandRunner::PostObject(DtmThreadCommand command, const VARIANT& argument)
{
    const auto parts = ElementsOf<VARIANT>(argument);
    RETURN_HR_IF(E_INVALIDARG, parts.size() != 2 || parts[0].vt != VT_UI4 || parts[1].vt != VT_UNKNOWN);
    const CEventHandle done = CEventHandle::FromNumber(parts[0].ulVal);
    IUnknown* const object = parts[1].punkVal;

    RunAllNow();
    if (command == DtmThreadCommand::SetContainer)
        m_frame = OutsideAs<IDtmEvents>(object);
    else if (object)
    {
        m_dtm = QueryAs<IxtFdtBaseDTM>(object).get();
        m_dtmSharesWork = SharesCooperativeWork(object);
    }
    else
        Stop();
    done.Set();
    m_wake.Set();
    return S_OK;
}

void CCommandRunner::Stop() noexcept
{
    m_until.reset();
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
        FinishTransfer(m_runningTransfer, false, m_messageCount != m_runningTransfer->messagesAtStart);
    return Enqueue(MakeCallback(StepKind::Answer, [](auto& frame, BSTR tag) { frame->OnPreparedToRelease(tag); }));
}

HRESULT CCommandRunner::PostOnlineState(const VARIANT& argument)
{
    VARIANT_BOOL online = VARIANT_FALSE;
    RETURN_IF_FAILED(VariantToVariantBool(argument, online));
    return Enqueue(
        MakeCallback(StepKind::Notice, [online](auto& frame, BSTR tag) { frame->OnOnlineStateChanged(tag, online); }));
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
            frame->OnParameterChanged(tag, text.get());
        else
            frame->OnApplicationClosed(text.get());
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
