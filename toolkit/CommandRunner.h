#pragma once

#include "interfaces/DtmEvents.h"
#include "interfaces/DtmStates.h"
#include "platform/ComObject.h"
#include "platform/CooperativeTask.h"
#include "platform/Dispatch.h"
#include "platform/Event.h"
#include "platform/OutsidePtr.h"
#include "platform/Variant.h"
#include "toolkit/CyclicReads.h"

#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Carries out the commands of one DTM, in order, in the DTM's apartment.
//
// A step is either work, which calls the DTM and may wait for seconds, or one callback to the frame application,
// never both. So when the frame application calls back into the DTM from a callback, no command is half done, and the
// queue can go on from there if the DTM has to wait for it.
//
// Work runs on a fiber of the DTM's apartment thread (CCooperativeTask), which it gives back while it waits. So the
// thread serves the other DTMs meanwhile, on top of no one's wait, and the work goes on in the turn after its own wait
// is over. The queue waits for it.
class CCommandRunner : public ToolkitDual<IxtFdtCommandRunner>
{
public:
    using Interfaces = InterfaceList<IxtFdtCommandRunner, Via<IDispatch, IxtFdtCommandRunner>>;

    // `wake` asks for a call of RunDue.
    explicit CCommandRunner(const CEventHandle& wake);

    STDMETHODIMP RunDue(ULONG* idleMilliseconds, ULONG* wakeEvent) override;

    // For the DTM thread, between the calls of RunDue: the tick count by which RunDue is due at the latest, which work
    // that has gone on in the thread's own wakes moves on, ULLONG_MAX for none; and whether work waits, which the turns
    // of that thread must see to its end.
    ULONGLONG DueAt() const noexcept { return m_dueAt.load(std::memory_order_relaxed); }
    bool WorkWaits() const noexcept { return m_workWaits.load(std::memory_order_relaxed); }

    // Returns at once, unless the DTM would go on to wait for a command that no later RunDue could bring about.
    // S_FALSE for a command that needs nothing done; E_FAIL once the DTM has been given up.
    HRESULT Post(DtmThreadCommand command, const VARIANT& argument);

    void SetOnline(bool online);

    // Whether a step or the work of one runs on the stack, in a turn of the DTM thread or in the wake of the work.
    bool IsCarryingOutCommand() const noexcept { return m_insideStep; }

    // Afterwards this object holds nothing that belongs to an apartment but work that waits, which goes on in the
    // turns that follow; then it can be destroyed on any thread.
    void Stop() noexcept;

private:
    enum class StepKind
    {
        Work,
        Answer,  // the callback that ends a request
        Notice,  // a callback that may overtake others, to arrive before the answer of the work that caused it
        Message, // a notice with a text for the user
    };

    struct Step
    {
        StepKind kind;
        std::function<void()> run;
    };

    struct Transfer
    {
        bool upload = false;
        Bstr invokeId;
        bool cancelled = false;   // by the frame application, which then expects no answer
        bool interrupted = false; // by going offline
        bool finished = false;    // its answer is queued
        unsigned messagesAtStart = 0;
    };
    using TransferPtr = std::shared_ptr<Transfer>;
    using Callback = std::function<void(const OutsidePtr<IDtmEvents>& frame, BSTR systemTag)>;

    // The queue
    HRESULT Enqueue(Step step);
    void EnqueueAfterNotices(Step step);
    Step MakeCallback(StepKind kind, Callback callback);
    Step MakeMessage(Bstr text);
    bool RunNextStep(bool whileWorkWaits = false);
    void RunStep(const Step& step);
    void RunUntil(const CEventHandle& done);
    void RunAllNow();

    // Work that waits
    void ContinueWork();
    void ContinueWorkInWake();
    void StartDueWork();
    void RunDueSteps();
    void TellWhenToCallAgain(ULONG& idleMilliseconds, ULONG& wakeEvent);
    void PublishDue(ULONG idleMilliseconds) noexcept;

    // Commands
    HRESULT PostObject(DtmThreadCommand command, const VARIANT& argument);
    HRESULT PostOnlineState(const VARIANT& argument);
    HRESULT PostTextNotice(DtmThreadCommand command, const VARIANT& argument);
    HRESULT PostItemRequest(DtmThreadCommand command, const Variant& argument);
    HRESULT PostRelease();
    HRESULT ChangeSubscription(DtmThreadCommand command, const VARIANT& argument);
    void ReadCyclicParameter();

    // Connection and transfers: CommandRunnerOnline.cpp
    HRESULT PostGoOnline(const VARIANT& argument);
    HRESULT PostGoOffline();
    HRESULT PostReleaseCommunication();
    HRESULT PostTransfer(bool upload, const VARIANT& argument);
    HRESULT CancelTransfer(TextView invokeId);
    void InterruptTransfers();
    void StopRunningTransfer();
    void GoOnline();
    void GoOffline();
    void PassThrough(DtmState state, const std::function<void(IxtFdtCommClientOnlineState&)>& attempt);
    void RunTransfer(const TransferPtr& transfer);
    bool CallTransfer(const Transfer& transfer);
    void FinishTransfer(const TransferPtr& transfer, bool succeeded, bool explained);
    Bstr DescribeFailure(const Transfer& transfer);

    DtmState State() const;
    void RaiseEvent(DtmEvent event, const VARIANT& argument);

    CEventHandle m_wake;
    std::atomic<ULONGLONG> m_dueAt = ULLONG_MAX;
    std::atomic<bool> m_workWaits = false;
    IxtFdtBaseDTM* m_dtm = nullptr; // held only during a step: the DTM owns this object
    OutsidePtr<IDtmEvents> m_frame;
    std::deque<Step> m_steps;
    CCooperativeTask m_work;
    std::optional<CEventHandle> m_until;  // a RunUntil that waits for work
    std::vector<TransferPtr> m_transfers; // requested and not yet answered
    TransferPtr m_runningTransfer;
    CyclicReads m_cyclicReads;
    unsigned m_messageCount = 0; // all that the DTM has posted
    bool m_dtmSharesWork = false;
    bool m_online = false;
    bool m_stopped = false;
    bool m_insideStep = false;
    bool m_insideWork = false;
};
