/*
 * Keeps the DTM's state and spreads each change. SetState stores the new state and tells the open
 * controls at once, then queues the transition for the rest of the news. The outermost SetState
 * empties that queue, and for each transition switches the thread's online mode, reports to the
 * frame application and posts the state's command. A SetState that comes in meanwhile only adds to
 * the queue.
 */
#include "dtm/StateMachine.h"

#include "foundation/Text.h"
#include "platform/Scope.h"

#include <optional>

namespace
{

constexpr wchar_t StateDocument[] =
    L"<?xml version=\"1.0\"?>\n"
    L"<FDT xmlns=\"x-schema:DTMStateSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\n"
    L"<DtmStateTransition><PreviousState fdt:dtmStateMachine=\"%s\" />\n"
    L"<CurrentState fdt:dtmStateMachine=\"%s\" />\n"
    L" </DtmStateTransition>\n"
    L"</FDT>";

// Null for a state that no document names.
const wchar_t* StateName(DtmState state) noexcept
{
    switch (state)
    {
    case DtmState::CommunicationSet:
        return L"communicationSet";
    case DtmState::GoingOnline:
        return L"goingOnline";
    case DtmState::GoingOffline:
        return L"goingOffline";
    case DtmState::Online:
        return L"online";
    default:
        return nullptr;
    }
}

std::optional<DtmThreadCommand> StateCommand(DtmState state) noexcept
{
    switch (state)
    {
    case DtmState::PreparedToDelete:
        return DtmThreadCommand::StatePreparedToDelete;
    case DtmState::Initialized:
        return DtmThreadCommand::StateInitialized;
    case DtmState::Configured:
        return DtmThreadCommand::StateConfigured;
    case DtmState::CommunicationSet:
        return DtmThreadCommand::StateCommunicationSet;
    case DtmState::Online:
        return DtmThreadCommand::StateOnline;
    default:
        return std::nullopt;
    }
}

} // namespace

StateMachine::StateMachine(DtmCore& dtm, CxtFDT_ThreadManagerImpl& thread, MessageQueue& messages)
    : m_dtm(dtm), m_thread(thread), m_messages(messages), m_documents(dtm)
{
}

void StateMachine::SetState(DtmState state)
{
    // The transition is recorded before m_state is overwritten, since it needs the old state.
    m_unannounced.push_back({m_state, state});
    m_state = state;
    UpdateOnlineEvent();

    // Read before the flag is raised: if Online is set while the change to GoingOnline is being
    // announced, the inner call sees true and returns, and the outer loop announces GoingOnline to
    // Online next.
    const bool nested = m_announcing;
    const ScopedValue announcing(m_announcing, true);
    SendStateToControls();
    while (!nested && !m_unannounced.empty())
    {
        const Transition next = m_unannounced.front();
        m_unannounced.pop_front();
        Announce(next);
    }
}

void StateMachine::UpdateOnlineEvent()
{
    // Any other state leaves the event as it was, so waiters are held only from GoingOnline or
    // GoingOffline until CommunicationSet or Online.
    if (m_state == DtmState::CommunicationSet || m_state == DtmState::Online)
        m_onlineEvent.Set();
    else if (m_state == DtmState::GoingOnline || m_state == DtmState::GoingOffline)
        m_onlineEvent.Reset();
}

void StateMachine::SendStateToControls()
{
    if (const auto controls = m_dtm.Query<IxtFdtActiveXContainer>())
        controls->SetControlsState(static_cast<LONG>(m_state));
}

void StateMachine::Announce(Transition transition)
{
    // Relies on the order of the DtmState values. Coming back to Configured from a higher state
    // posts nothing here.
    if (transition.to == DtmState::Configured && transition.from < DtmState::Configured)
        m_dtm.PostCommand(DtmThreadCommand::FunctionsChanged, Variant());
    UpdateThreadOnlineMode(transition);
    ReportStateTransition(transition);
    PostStateCommand(transition);
}

void StateMachine::UpdateThreadOnlineMode(Transition transition)
{
    if (transition.Enters(DtmState::Online))
        m_thread.EnterOnline();
    else if (transition.Leaves(DtmState::Online))
        m_thread.LeaveOnline();
}

void StateMachine::ReportStateTransition(Transition transition)
{
    // Frame applications without the newer event interface hear only of entering and leaving
    // Online, as 1 or 0.
    if (m_dtm.IsFdt121Frame() && m_dtm.Container().As<IDtmEvents2>())
        OnStateChanged(transition);
    else if (transition.Enters(DtmState::Online) || transition.Leaves(DtmState::Online))
        m_dtm.PostCommand(DtmThreadCommand::OnlineStateChanged, Variant(ULONG{transition.to == DtmState::Online}));
}

void StateMachine::OnStateChanged(Transition transition)
{
    const wchar_t* previous = StateName(transition.from);
    const wchar_t* current = StateName(transition.to);
    // Both ends need a name: Configured to CommunicationSet yields no document, CommunicationSet
    // to GoingOnline does.
    if (!previous || !current || transition.from == transition.to)
        return;

    // A frame application that still sits on the last document is not waited for a second time.
    const bool keepingUp = m_documents.IsIdle();
    // IsIdle had to be asked before this, because the worker handed over here makes the sequence
    // busy.
    m_documents.RunWorker(std::make_unique<COnStateChangedWorker>(FormatBSTR(StateDocument, previous, current)));
    if (keepingUp)
        m_documents.WaitUntilIdle(DeliveryWait);
}

void StateMachine::PostStateCommand(Transition transition)
{
    if (transition.to == DtmState::Initialized)
        m_messages.FlushMessages();
    // GoingOnline and GoingOffline have no command. Setting the current state again does post its
    // command, with that same state as the former one.
    if (const auto command = StateCommand(transition.to))
        m_dtm.PostCommand(*command, Variant(transition.from));
}
