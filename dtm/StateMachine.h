#pragma once

#include "dtm/MessageQueue.h"
#include "dtm/WorkerSequence.h"
#include "dtm/xtFDT_ThreadManagerImpl.h"
#include "platform/Event.h"

#include <deque>

// The DTM's state, and the news of each change to the open controls, the DTM thread and the frame application.
//
// Telling them lets calls into the DTM, which may change the state again. The state itself is then the new one at
// once; its news waits for that of the change before it, so that everybody hears of them in order.
class StateMachine
{
public:
    // How long the frame application is given to take a state document.
    static constexpr DWORD DeliveryWait = 10'000;

    StateMachine(DtmCore& dtm, CxtFDT_ThreadManagerImpl& thread, MessageQueue& messages);

    DtmState State() const noexcept { return m_state; }

    // Takes any state, also the current one.
    void SetState(DtmState state);

    // Whether a SetState is further down the stack.
    bool IsAnnouncing() const noexcept { return m_announcing; }

    // Waits, dispatching messages, while the DTM is going online or offline.
    void WaitForOnlineEvent(DWORD milliseconds) const { WaitWithMessageLoop(m_onlineEvent.get(), milliseconds); }

    void EndThreads() noexcept { m_documents.EndThread(); }
    void WaitForThreads(DWORD milliseconds) { m_documents.WaitForThreads(milliseconds); }

private:
    struct Transition
    {
        DtmState from;
        DtmState to;

        bool Enters(DtmState state) const noexcept { return from != state && to == state; }
        bool Leaves(DtmState state) const noexcept { return from == state && to != state; }
    };

    void UpdateOnlineEvent();
    void SendStateToControls();
    void Announce(Transition transition);
    void UpdateThreadOnlineMode(Transition transition);
    void ReportStateTransition(Transition transition);
    void OnStateChanged(Transition transition);
    void PostStateCommand(Transition transition);

    DtmCore& m_dtm;
    CxtFDT_ThreadManagerImpl& m_thread;
    MessageQueue& m_messages;
    WorkerSequence m_documents;
    CEventHandle m_onlineEvent;
    DtmState m_state = DtmState::Uninitialized;
    std::deque<Transition> m_unannounced;
    bool m_announcing = false;
};
