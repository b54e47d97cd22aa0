/*
 * Connects a dialog control with its DTM from Init until PrepareToRelease or Close. The DTM pushes
 * its state and messages in, which are stored in members, and the display is then rebuilt from
 * those members if the window is showing. User level, DTM state and edit lock together decide
 * whether editing is refused, and the reason is shown in the dialog. One busy flag keeps button
 * handlers and the release from running inside each other.
 */
#include "toolkit/DtmFunctionControl.h"

#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"
#include "interfaces/ActiveXMessages.h"
#include "interfaces/DtmEvents.h"
#include "parameters/ParameterFlags.h"
#include "platform/Scope.h"
#include "toolkit/ResourceIds.h"

#include <algorithm>

STDMETHODIMP CDtmFunctionControl::Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    const auto management = QueryAs<IxtFdtActiveXManagement>(dtm);
    // A control serves one DTM: a second Init is turned down while the first one holds.
    RETURN_HR_IF(S_FALSE, m_dtm || !management || TextView(invokeId).empty() || TextView(functionCall).empty());

    m_invokeId = Bstr(invokeId);
    m_functionCall = Bstr(functionCall);
    // Set before registering, so that a message about the edit lock that arrives during the
    // registration is not overwritten.
    m_editAllowed = true;
    const HRESULT registered = management->RegisterControl(invokeId, WindowOwner(), ControlIsFunction);
    m_dtm = dtm;
    // Any result other than S_OK counts as failure, S_FALSE included. Unregister then also lets go
    // of the DTM, which makes another Init possible.
    if (registered != S_OK)
    {
        Unregister();
        return S_FALSE;
    }
    RefreshIfShowing();
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDtmFunctionControl::PrepareToRelease(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    // A button handler further up the stack is still using the control, so the frame application
    // has to ask again later.
    RETURN_HR_IF(S_FALSE, m_busy);
    // Unregistering can make the DTM drop its reference to this control. This one keeps the object
    // alive until the method returns.
    const ComPtr<IUnknown> self = WindowOwner();
    const ScopedValue busy(m_busy, true);
    RETURN_HR_IF(S_FALSE, IsShowing() && !MayClose());
    RETURN_IF_FAILED(Unregister());
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

// The DTM and the control hold each other, so they must part even when nobody calls PrepareToRelease.
STDMETHODIMP CDtmFunctionControl::Close(DWORD saveOption)
{
    const ComPtr<IUnknown> self = WindowOwner();
    Unregister();
    return COleControl::Close(saveOption);
}

HRESULT CDtmFunctionControl::Unregister()
{
    // The member is emptied before the call, so a nested or second call finds no DTM and returns
    // S_OK. That is why Close may follow PrepareToRelease.
    const auto management = std::exchange(m_dtm, nullptr).As<IxtFdtActiveXManagement>();
    return management ? management->UnregisterControl(m_invokeId.get()) : S_OK;
}

STDMETHODIMP CDtmFunctionControl::SetDtmState(LONG state)
try
{
    m_state = static_cast<DtmState>(state);
    RefreshIfShowing();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDtmFunctionControl::OnActiveXMessage(VARIANT messageId, VARIANT data)
try
{
    // Each message that matters here has a number or a flag, alone or first in a list.
    ULONG message = 0;
    Variant number;
    RETURN_IF_FAILED(VariantToULONG(messageId, message));
    const std::span list = ElementsOf<VARIANT>(data);
    // Data that cannot become a number belongs to a message of no interest here and is ignored
    // without an error.
    RETURN_HR_IF(S_OK, FAILED(ChangeVariantType(number, list.empty() ? data : list.front(), VT_I4)));

    switch (message)
    {
    case AXMSG_USER_LEVEL:
        m_userLevel = static_cast<UserLevel>(number.lVal);
        break;
    case AXMSG_ALLOW_EDIT:
        m_editAllowed = number.lVal != 0;
        break;
    case AXMSG_DTM_FLAG:
        m_privateDialogsEnabled = number.lVal != 0;
        break;
    // Nothing to store, but the refresh below fetches the texts again.
    case AXMSG_LANGUAGE:
        break;
    case AXMSG_PARAMETER_CHANGED:
        if (IsShowing())
            OnParameterChanged(number.lVal);
        // Returns without the general refresh, as OnParameterChanged deals with the one parameter.
        return S_OK;
    default:
        return S_OK;
    }
    RefreshIfShowing();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDtmFunctionControl::OutputMessage(BSTR text)
{
    SetWindowTextW(Item(IDC_OUTCOME), TextView(text).c_str());
    return S_OK;
}

STDMETHODIMP CDtmFunctionControl::GetInformation(VARIANT request, VARIANT* answer)
try
{
    RETURN_HR_IF(E_POINTER, !answer);
    // From here on the caller holds a valid empty variant, even if the request is unknown.
    VariantInit(answer);
    ULONG code = 0;
    RETURN_IF_FAILED(VariantToULONG(request, code));
    switch (static_cast<ControlInfoRequest>(code))
    {
    case ControlInfoRequest::FunctionCall:
        *answer = Variant(m_functionCall).detach();
        return S_OK;
    case ControlInfoRequest::ParameterIds: {
        const std::vector<ULONG> ids = DocumentedParameters();
        Variant array = MakeVector(VT_UI4, ids.size());
        std::ranges::copy(ids, ElementsOf<ULONG>(array).begin());
        *answer = array.detach();
        return S_OK;
    }
    default:
        return E_NOTIMPL;
    }
}
CATCH_RETURN()

std::vector<ULONG> CDtmFunctionControl::DocumentedParameters() const
{
    return {ParameterId::Tag, ParameterId::Device};
}

STDMETHODIMP CDtmFunctionControl::OnMessage(MSG* message)
{
    RETURN_HR_IF(E_POINTER, !message);
    return IsKeyboardMessage(message->message) ? TranslateAccelerator(message) : S_FALSE;
}

void CDtmFunctionControl::StartMediation()
{
    DWORD cookie = 0;
    m_mediator = MakeObject<CxtMessageMediator>();
    m_mediator->Advise(WindowOwner(), &cookie);
    m_mediator->StartMediation();
}

MessageResult CDtmFunctionControl::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_INITDIALOG)
    {
        StartMediation();
        // Comes before the refresh, so that what Refresh sets has the last word over the restored
        // texts.
        RestoreEntries();
        RefreshIfShowing();
    }
    if (message.id == WM_DESTROY)
    {
        // WM_DESTROY reaches the dialog while its child windows still exist, so their texts can
        // still be read.
        KeepEntries();
        m_mediator.reset(); // which lets go of this control
    }
    // A handler may show a message box, which lets further clicks through. While one is running
    // they go to the base class and start nothing.
    if (message.id == WM_COMMAND && message.CommandCode() == BN_CLICKED && IsShowing() && !m_busy)
    {
        const ScopedValue busy(m_busy, true);
        OnButton(message.CommandId());
        return 0;
    }
    return COleControl::ProcessWindowMessage(message);
}

// A container may deactivate the control in place and activate it again: the new window gets what the user typed,
// not yet applied, and the outcome of what the user did last.
void CDtmFunctionControl::KeepEntries()
{
    m_keptTexts.clear();
    for (HWND item = ::GetWindow(Handle(), GW_CHILD); item; item = ::GetWindow(item, GW_HWNDNEXT))
    {
        if (const int id = GetDlgCtrlID(item); id == IDC_OUTCOME || HasWindowClass(item, L"Edit"))
            m_keptTexts.push_back({id, WindowText(item)});
    }
}

void CDtmFunctionControl::RestoreEntries()
{
    // The list is emptied as it is used, so these texts are put back once only.
    for (const KeptText& kept : std::exchange(m_keptTexts, {}))
        SetWindowTextW(Item(kept.itemId), kept.text.c_str());
}

void CDtmFunctionControl::RefreshIfShowing()
{
    if (!IsShowing())
        return;
    const auto refusal = EditRefusal();
    SetWindowTextW(Item(IDC_REFUSAL), refusal ? LocalizedMessage(m_dtm.get(), *refusal).c_str() : L"");
    Refresh();
}

std::optional<ToolkitMessage> CDtmFunctionControl::AccessRefusal() const noexcept
{
    // The user level is checked first: an observer on a connected DTM is told about the level,
    // since going offline would not help.
    if (m_userLevel <= UserLevel::Observer)
        return ToolkitMessage::RefusedForObserver;
    if (m_state != DtmState::Configured)
        return ToolkitMessage::RefusedWhileConnected;
    return std::nullopt;
}

std::optional<ToolkitMessage> CDtmFunctionControl::EditRefusal() const noexcept
{
    // The missing lock is named only if nothing else stands in the way.
    if (!AccessRefusal() && !m_editAllowed)
        return ToolkitMessage::RefusedWithoutLock;
    return AccessRefusal();
}

HRESULT CDtmFunctionControl::EditDataSet(const std::function<HRESULT()>& edit)
{
    const auto events = m_dtm.As<IxtFdtDtmEvents>();
    RETURN_HR_IF(E_NOINTERFACE, !events);
    events->OnEvent(Variant(DtmEvent::AuditTransaction), Variant(true));
    events->OnEvent(Variant(DtmEvent::ModificationBatch), Variant(true));
    // Ends both brackets in reverse order, the batch inside the audit transaction, also when the
    // edit fails or throws. Otherwise the DTM would go on collecting changes.
    const ScopeExit end([&] {
        events->OnEvent(Variant(DtmEvent::ModificationBatch), Variant(false));
        events->OnEvent(Variant(DtmEvent::AuditTransaction), Variant(false));
    });
    return edit();
}

LONG CDtmFunctionControl::AskUser(ToolkitMessage question, ULONG style)
{
    // Without a DTM to ask, or if no answer comes back, the question counts as cancelled.
    LONG answer = IDCANCEL;
    if (const auto dtm = m_dtm.As<IxtFdtActiveXContainer>())
        dtm->ShowUserMessage(Bstr(LocalizedMessage(dtm.get(), question)).get(),
                             Bstr(LocalizedMessage(dtm.get(), ToolkitMessage::Warning)).get(),
                             Variant(style | MB_ICONQUESTION), &answer);
    return answer;
}

void CDtmFunctionControl::ShowText(int itemId, ToolkitMessage text)
{
    SetWindowTextW(Item(itemId), LocalizedMessage(m_dtm.get(), text).c_str());
}

void CDtmFunctionControl::ShowOutcome(ToolkitMessage text)
{
    ShowText(IDC_OUTCOME, text);
}

void CDtmFunctionControl::EnableItem(int itemId, bool enable)
{
    // Windows leaves the focus on a window that gets disabled, and the keyboard would then be dead
    // in the dialog. The focus therefore moves on to the next tab stop first.
    if (!enable && GetFocus() == Item(itemId))
        SetFocus(GetNextDlgTabItem(Handle(), Item(itemId), FALSE));
    EnableWindow(Item(itemId), enable);
}
