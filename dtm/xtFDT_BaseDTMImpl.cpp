// CxtFDT_BaseDTMImpl: its construction, its state, and what it offers the other parts of the DTM.

#include "dtm/xtFDT_BaseDTMImpl.h"

#include "communication/xtFDT_ChannelContainerImpl.h"
#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include <commctrl.h>

namespace
{

constexpr DWORD OnlineWait = 60'000;
constexpr DWORD LastProgressWait = 5'000;

void InitializeCommonControls() noexcept
{
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
}

} // namespace

CxtFDT_BaseDTMImpl::CxtFDT_BaseDTMImpl()
    : m_messages([this](TextView text) { PostCommand(DtmThreadCommand::Message, Variant(text)); }),
      m_xml(CxtFDTXMLHandlerImpl::DtmSchemaFileNames, [this](TextView text) { ReportMessage(text); })
{
}

void CxtFDT_BaseDTMImpl::FinalRelease() noexcept
{
    m_thread.AbandonThread();
    if (m_controlMessenger)
        m_controlMessenger->Disconnect();
    m_controlMessengerStub.Reset();
    ReleaseOutside(m_containerStub); // when the frame application drops the DTM without PrepareToRelease
}

HRESULT CxtFDT_BaseDTMImpl::Initialize()
{
    RETURN_IF_FAILED(Notify(Variant(AXMSG_LANGUAGE), Variant(static_cast<LONG>(m_language))));

    CParamCollection parameters;
    CreateDeviceParameters(parameters);
    Parameters().RestoreCollection(std::move(parameters));
    RETURN_IF_FAILED(EnterState(DtmState::Created));

    InitializeCommonControls();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (const auto translation = Query<IxtFdtDtmTranslation>())
        translation->LoadTranslation(&loaded);
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::SetState(LONG number)
try
{
    const auto self = KeepAlive();
    const auto state = static_cast<DtmState>(number);
    if (state == DtmState::CommunicationSet && State() == DtmState::Configured)
        Parameters().ResetDeviceValues();
    m_states.SetState(state);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseDTMImpl::GetState(LONG* state)
{
    RETURN_HR_IF(E_INVALIDARG, !state);
    *state = static_cast<LONG>(State());
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::Notify(VARIANT code, VARIANT argument)
{
    RETURN_IF_FAILED(Channels().BroadcastToChannels(code, argument));
    RETURN_IF_FAILED(Functions().SendActiveXMessage(code, argument));
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::GetLanguage(LONG* lcid)
{
    RETURN_HR_IF(E_INVALIDARG, !lcid);
    *lcid = static_cast<LONG>(m_language);
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::GetSystemTag(BSTR* tag)
try
{
    RETURN_HR_IF(E_INVALIDARG, !tag);
    *tag = Bstr(m_systemTag).detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_BaseDTMImpl::ReportProgress(TextView text, short percent, bool show)
{
    RETURN_HR_IF(E_FAIL, !m_container);
    RETURN_HR_IF(S_OK, show && !m_progressReports.IsIdle());
    RETURN_IF_FAILED(m_progressReports.RunWorker(std::make_unique<CProgressMessageWorker>(text, percent, show)));
    // The DTM thread is about to say that its command has finished, and no progress may follow that.
    if (!show && m_thread.IsInsideCallFromThread())
        m_progressReports.WaitUntilIdle(LastProgressWait);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::PostCommand(DtmThreadCommand command, const VARIANT& argument)
{
    return m_thread.PostCommand(command, argument);
}

HRESULT CxtFDT_BaseDTMImpl::ConnectAndWait()
{
    const CEventHandle attemptEnded;
    RETURN_IF_FAILED(PostCommand(DtmThreadCommand::GoOnline, Variant(attemptEnded.ToNumber())));
    if (CanWaitForThread())
        WaitWithMessageLoop(attemptEnded.get(), OnlineWait);
    return S_OK;
}

// Only the thread's step that connects or disconnects moves the DTM through going online or offline, and that step runs
// in this apartment: a call that finds the DTM in either state has come in further up the same stack, from whichever
// thread, and the step can end only after it has returned. Its commands run in order all the same.
void CxtFDT_BaseDTMImpl::WaitForOnlineEvent()
{
    const bool stepIsBelow = State() == DtmState::GoingOnline || State() == DtmState::GoingOffline;
    if (!stepIsBelow && CanWaitForThread())
        m_states.WaitForOnlineEvent(OnlineWait);
}

// Not from inside something that the thread itself is waiting for. Its commands run in order all the same.
bool CxtFDT_BaseDTMImpl::CanWaitForThread() const noexcept
{
    return !m_thread.IsInsideCallFromThread() && !m_states.IsAnnouncing();
}

HRESULT CxtFDT_BaseDTMImpl::UnlockDataSet()
{
    RETURN_IF_FAILED(m_lock.Unlock());
    return ReleaseDataSetLock();
}

bool CxtFDT_BaseDTMImpl::OpenFunctionsWantLock()
{
    return Functions().OpenFunctionCount() > 0;
}

HRESULT CxtFDT_BaseDTMImpl::ForwardTransferResult(bool success, ULONG id, const VARIANT& value, BSTR errorText)
{
    return Parameters().SetTransferResult(ToVariantBool(success), Variant(id), value, errorText);
}

HRESULT CxtFDT_BaseDTMImpl::Granted(VARIANT_BOOL* result) noexcept
{
    *result = VARIANT_TRUE;
    return S_OK;
}
