// CxtFDT_BaseDTMImpl: the life cycle on its way down, from online to released.

#include "dtm/xtFDT_BaseDTMImpl.h"

#include "communication/xtFDT_ChannelContainerImpl.h"
#include "communication/xtFDT_GenericCommClientImpl.h"
#include "dtm/ActiveConnections.h"
#include "dtm/UserQuestion.h"
#include "dtm/xtFDT_AuditTrailImpl.h"
#include "dtm/xtFDT_DtmDiagnosisImpl.h"
#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "platform/OutsidePtr.h"

STDMETHODIMP CxtFDT_BaseDTMImpl::PrepareToReleaseCommunication(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, State() < DtmState::CommunicationSet);

    const auto self = KeepAlive();
    WaitForOnlineEvent();
    RETURN_HR_IF(S_FALSE, !CheckActiveConnections(*this));

    // An attempt to connect that could not be awaited must not leave the DTM online either.
    if (State() == DtmState::Online || State() == DtmState::GoingOnline)
        RETURN_HR_IF(S_FALSE, FAILED(PostCommand(DtmThreadCommand::GoOffline, Variant())));
    if (FAILED(PostCommand(DtmThreadCommand::PrepareToReleaseCommunication, Variant())))
        AnswerWithoutThread(m_container, &IDtmEvents::OnPreparedToReleaseCommunication);
    return Granted(result);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseDTMImpl::ReleaseCommunication(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, State() != DtmState::CommunicationSet);

    const auto self = KeepAlive();
    VARIANT_BOOL channelsAgree = VARIANT_FALSE;
    RETURN_IF_FAILED(Channels().CanReleaseChannels(&channelsAgree));
    RETURN_HR_IF(S_OK, !channelsAgree);

    CommClient().SetCommunication(nullptr);
    EnterState(DtmState::Configured);
    return Granted(result);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseDTMImpl::PrepareToDelete(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, State() != DtmState::Configured || Functions().HasOpenControls());

    const auto self = KeepAlive();
    EnterState(DtmState::PreparedToDelete);
    return Granted(result);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseDTMImpl::PrepareToRelease(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !CanPrepareToRelease());

    // The state is asked again because the user may take any time to answer.
    const auto self = KeepAlive();
    RETURN_HR_IF(S_FALSE, !CloseOpenControls() || !CanPrepareToRelease());
    RETURN_HR_IF(S_FALSE, State() != DtmState::EnvironmentSet && FAILED(ReleaseSubObjects()));
    ReleaseFrameObjects();
    RETURN_HR_IF(S_FALSE, !CanPrepareToRelease()); // those were calls of the frame application too

    m_releasing = true;
    CommClient().SetCommunication(nullptr);
    // The next frame application or user may take the DTM as it is; it must not inherit these rights.
    m_userLevel = UserLevel::Observer;
    m_privateDialogsEnabled = true;
    EnterState(DtmState::PreparedToRelease);
    WaitForWorkers();

    // The last thing that the frame application hears: it may let go of the DTM on it. The thread delivers it before
    // it lets go of the container; without the thread the DTM does so itself.
    const bool posted = SUCCEEDED(PostCommand(DtmThreadCommand::PrepareToRelease, Variant()));
    m_thread.SetContainer(nullptr);
    m_thread.StopThread();
    ReleaseOutside(m_containerStub);
    const OutsidePtr<IFdtContainer> container = std::move(m_container);
    if (!posted)
        AnswerWithoutThread(container, &IDtmEvents::OnPreparedToRelease);
    return Granted(result);
}
CATCH_RETURN()

// What the DTM holds of the frame application besides its container.
void CxtFDT_BaseDTMImpl::ReleaseFrameObjects()
{
    Functions().ForgetOpenControls();
    m_lock.GiveBack();
    Diagnosis().EndCompare();
    AuditTrail().EndTransaction();
}

// The frame application waits for the answer that the thread would have given, whether or not there is one.
void CxtFDT_BaseDTMImpl::AnswerWithoutThread(const OutsidePtr<IFdtContainer>& container,
                                             HRESULT (STDMETHODCALLTYPE IDtmEvents::*answer)(BSTR))
{
    if (const auto frame = container.As<IDtmEvents>())
        CallOutside(frame, answer, m_systemTag.get());
}

bool CxtFDT_BaseDTMImpl::CanPrepareToRelease() const noexcept
{
    return State() == DtmState::PreparedToDelete || State() == DtmState::EnvironmentSet ||
           State() == DtmState::Configured;
}

bool CxtFDT_BaseDTMImpl::CloseOpenControls()
{
    if (!Functions().HasOpenControls())
        return true;
    LONG answer = IDYES;
    const HRESULT asked = AskUser(*this, ToolkitMessage::ReleaseQuestion, ToolkitMessage::ReleaseCaption,
                                  MB_YESNO | MB_ICONQUESTION, answer);
    return SUCCEEDED(asked) && answer != IDNO && SUCCEEDED(Functions().CloseAllFunctions());
}

HRESULT CxtFDT_BaseDTMImpl::ReleaseSubObjects()
{
    RETURN_IF_FAILED(ResetChannels());
    return OnChannelsReset();
}

HRESULT CxtFDT_BaseDTMImpl::ResetChannels()
{
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(Channels().ResetChannels(&done));
    return done ? S_OK : E_UNEXPECTED;
}

// Inside a callback their threads are only told to end: the one that made the call may be waiting for it to return.
void CxtFDT_BaseDTMImpl::WaitForWorkers()
{
    if (m_thread.IsInsideCallback())
    {
        m_controlMessages.EndThread();
        m_progressReports.EndThread();
        m_states.EndThreads();
        return;
    }
    m_controlMessages.WaitForThreads(CxtFDT_ThreadManagerImpl::StopWait);
    m_progressReports.WaitForThreads(CxtFDT_ThreadManagerImpl::StopWait);
    m_states.WaitForThreads(CxtFDT_ThreadManagerImpl::StopWait);
}
