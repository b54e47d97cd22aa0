// Opening and closing, and the pages.

#include "pages/xtFDT_BasePPFrameImpl.h"

#include "activex/FrameResourceIds.h"
#include "activex/xtFDT_IDtmActiveXControlImpl.h"
#include "platform/ControlHost.h"
#include "platform/Handles.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

SIZE Enclosing(SIZE first, SIZE second) noexcept
{
    return {std::max(first.cx, second.cx), std::max(first.cy, second.cy)};
}

ComPtr<IConnectionPoint> EventsOf(const ComPtr<IMessageMediator>& mediator)
{
    ComPtr<IConnectionPoint> point;
    if (const auto container = mediator.As<IConnectionPointContainer>())
        container->FindConnectionPoint(__uuidof(_IMessageMediatorEvents), point.put());
    return point;
}

} // namespace

STDMETHODIMP CxtFDT_BasePPFrameImpl::Init(IUnknown* dtm, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_INVALIDARG, !ok);
    if (const HRESULT bound = CxtFDT_BaseActiveXImplEx::Init(dtm, ok); FAILED(bound) || !*ok)
        return bound;
    *ok = VARIANT_FALSE;
    RETURN_HR_IF(E_FAIL, !PageTree());

    SetObject(dtm);
    RETURN_HR_IF(S_OK, LoadPages() != S_OK);
    InitPageSelector();
    const HRESULT mediation = StartMediation();

    // Online pages wait for the device. Meanwhile the user can choose a page, edit it or close the frame.
    const HRESULT lastPage = InitPages();
    RETURN_HR_IF(S_OK, IsClosed());
    CheckCyclicUpdate();

    // Only now do the pages know the DTM, and with it their translated titles.
    SendToSelf(AXMSG_LANGUAGE, Variant(static_cast<LONG>(GetLanguage())));
    SendToSelf(AXMSG_USER_LEVEL, Variant(GetUserLevel()));

    SetDefaultButton(Direction::Forward);
    FocusFirstButton();
    EnableApply(m_allowApply && HasDirtyPage());
    RedrawNow(Handle());
    *ok = ToVariantBool((mediation == S_FALSE ? lastPage : mediation) == S_OK);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BasePPFrameImpl::PrepareToRelease(VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_INVALIDARG, !ok);
    *ok = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, m_busy);
    if (!m_closing)
    {
        const ScopedValue busy(m_busy, true);
        const ScopedValue suppressed(m_closeSuppressed, true);
        RETURN_HR_IF(S_FALSE, !OnCancel());
    }

    m_closeSuppressed = true;
    m_closePending = false;
    SetDialogState(DialogState::Released);
    StopMediation();
    DetachPages();
    for (const Page& page : m_pages)
    {
        VARIANT_BOOL released = VARIANT_FALSE;
        // Also a page whose initialisation failed may have registered at the DTM.
        if (const auto control = page.object.As<IxtFdtPropertyPageControl>())
            control->PrepareToReleasePage(&released);
    }
    CxtFDT_BaseActiveXImplEx::PrepareToRelease(ok);
    return S_OK;
}
CATCH_RETURN()

// S_FALSE without the mediator component.
HRESULT CxtFDT_BasePPFrameImpl::StartMediation()
{
    RETURN_HR_IF(S_FALSE, FAILED(CreateInstance(CLSID_xtMessageMediator, m_mediator, CLSCTX_INPROC)));
    const auto events = EventsOf(m_mediator);
    RETURN_HR_IF(E_NOINTERFACE, !events);
    RETURN_IF_FAILED(events->Advise(Self().get(), &m_mediatorCookie));
    m_mediator->StartMediation();
    return S_OK;
}

void CxtFDT_BasePPFrameImpl::StopMediation()
{
    const auto mediator = std::exchange(m_mediator, nullptr);
    if (const auto events = EventsOf(mediator))
    {
        mediator->StopMediation();
        events->Unadvise(m_mediatorCookie);
    }
}

// The window

HRESULT CxtFDT_BasePPFrameImpl::CreateControlWindow(HWND parent, const RECT& position)
{
    RETURN_IF_FAILED(CxtFDT_BaseActiveXImplEx::CreateControlWindow(parent, position));
    SetHostedControlStyles();
    if (IsOpen())
        RestoreWindow();
    PostPendingClose();
    return S_OK;
}

// The container has deactivated the control in place, which took its window, and activates it again. The new window
// shows what the old one did, with the entries that were not yet applied; its size is the container's to choose.
void CxtFDT_BasePPFrameImpl::RestoreWindow()
{
    if (!m_closing)
    {
        for (Page& page : m_pages)
            AttachPage(page);
    }
    RestorePageSelector();

    // As on opening: the frame's own rows, and the hosted controls.
    VARIANT_BOOL ok = VARIANT_FALSE;
    CxtFDT_BaseActiveXImplEx::Init(Parameters().Handler().get(), &ok);
    RestoreRows();
    RestoreHostedControlStates();
    StartMediation();

    SetWindowTextW(Handle(), m_caption.c_str());
    const auto buttons = Buttons();
    for (std::size_t index = 0; index < buttons.size(); ++index)
    {
        if (const auto kept = std::exchange(m_keptButtons[index], std::nullopt); kept && buttons[index])
        {
            EnableWindow(buttons[index], kept->enabled);
            SetWindowTextW(buttons[index], kept->text.c_str());
        }
    }
    SetDefaultButton(Direction::Forward);
}

MessageResult CxtFDT_BasePPFrameImpl::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_COMMAND && message.CommandCode() == BN_CLICKED && OnButtonClicked(message.CommandId()))
        return 0;
    if (message.id == WM_CLOSE_ACTIVEX && !std::exchange(m_closePending, false))
        return TRUE; // asked for already, or no longer wanted
    if (message.id == WM_DESTROY)
        OnDestroy();
    return CxtFDT_BaseActiveXImplEx::ProcessWindowMessage(message);
}

void CxtFDT_BasePPFrameImpl::OnMouseActivate()
{
    CxtFDT_BaseActiveXImplEx::OnMouseActivate();
    BringWindowToTop(GetParent(GetParent(Handle())));
}

// The mediator and the pages hold the frame, so they must let go even when nobody calls PrepareToRelease.
void CxtFDT_BasePPFrameImpl::OnDestroy()
{
    const auto buttons = Buttons();
    for (std::size_t index = 0; index < buttons.size(); ++index)
    {
        if (buttons[index])
            m_keptButtons[index] = ButtonState{IsWindowEnabled(buttons[index]) != FALSE, WindowText(buttons[index])};
    }
    StopMediation();
    DetachPages();
    m_currentPage = nullptr;
    for (const Page& page : m_pages)
    {
        if (page.object)
            page.object->Deactivate();
    }
}

HWND CxtFDT_BasePPFrameImpl::PageContainer() const noexcept
{
    return FindDialogItem(IDC_PAGE_CONTAINER);
}

HWND CxtFDT_BasePPFrameImpl::PageTree() const noexcept
{
    return FindDialogItem(IDC_PAGE_TREE);
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::GetExtent(DWORD aspect, SIZEL* size)
try
{
    RETURN_HR_IF(E_FAIL, aspect != DVASPECT_CONTENT);
    RETURN_HR_IF(E_POINTER, !size);
    // A container that sizes the control by it keeps the buttons in sight.
    *size = PixelsToHiMetric(LaidOutSize());
    return SetExtent(aspect, size);
}
CATCH_RETURN()

// The pages

// S_FALSE when a page failed.
HRESULT CxtFDT_BasePPFrameImpl::LoadPages()
{
    RETURN_HR_IF(S_OK, !m_pages.empty());
    RETURN_HR_IF(E_POINTER, !m_editedObject);

    const std::vector<CLSID> classes = PropertyPages();
    m_pages.resize(classes.size());
    HRESULT result = classes.empty() ? S_FALSE : S_OK;
    for (std::size_t index = 0; index < classes.size(); ++index)
    {
        Page& page = m_pages[index];
        if (FAILED(CreateInstance(classes[index], page.object)) || FAILED(AttachPage(page)) ||
            FAILED(ReadPageInfo(*page.object, page.info)))
            result = S_FALSE;
    }
    return result;
}

HRESULT CxtFDT_BasePPFrameImpl::AttachPage(Page& page)
{
    RETURN_HR_IF(S_FALSE, !page.object || page.attached);
    RETURN_IF_FAILED(page.object->SetPageSite(this));
    page.attached = true;
    IUnknown* edited = m_editedObject.get();
    return page.object->SetObjects(1, &edited);
}

void CxtFDT_BasePPFrameImpl::DetachPages()
{
    IUnknown* edited = m_editedObject.get();
    for (Page& page : m_pages)
    {
        if (!std::exchange(page.attached, false))
            continue;
        page.object->SetPageSite(nullptr);
        page.object->SetObjects(0, &edited);
    }
}

HRESULT CxtFDT_BasePPFrameImpl::ReadPageInfo(IPropertyPage& page, PageInfo& info)
{
    PROPPAGEINFO answer{};
    answer.cb = sizeof answer;
    RETURN_IF_FAILED(page.GetPageInfo(&answer));
    const TaskMemory<wchar_t> title(answer.pszTitle), description(answer.pszDocString), helpFile(answer.pszHelpFile);
    info = {TextView(title.get()).c_str(), answer.size};
    return S_OK;
}

SIZE CxtFDT_BasePPFrameImpl::LargestPageSize() const
{
    SIZE largest{};
    for (const Page& page : m_pages)
        largest = Enclosing(largest, page.info.size);
    for (const CLSID& pageClass : m_pages.empty() ? PropertyPages() : std::vector<CLSID>())
    {
        ComPtr<IPropertyPage> page;
        PageInfo info;
        if (SUCCEEDED(CreateInstance(pageClass, page)) && SUCCEEDED(ReadPageInfo(*page, info)))
            largest = Enclosing(largest, info.size);
    }
    return largest;
}

// The result is that of the last page. Those that fail get another chance when they are chosen.
HRESULT CxtFDT_BasePPFrameImpl::InitPages()
{
    HRESULT result = S_OK;
    for (Page& page : m_pages)
    {
        result = InitPage(page);
        if (page.initialized && !m_currentPage)
            ShowPage(page);
    }
    return result;
}

HRESULT CxtFDT_BasePPFrameImpl::InitPage(Page& page)
{
    const auto control = page.object.As<IxtFdtPropertyPageControl>();
    RETURN_HR_IF(S_OK, !control || page.initialized);
    RETURN_HR_IF(E_ABORT, IsClosed());
    page.initialized = true; // not a second time, if the user chooses it while it loads
    VARIANT_BOOL ok = VARIANT_FALSE;
    const Bstr functionCall(DtmControl().FunctionCall().view()); // never null
    const HRESULT result = control->InitPage(functionCall.get(), DtmControl().DtmIdentity().get(), &ok);
    page.initialized = SUCCEEDED(result) && ok;
    return result;
}

bool CxtFDT_BasePPFrameImpl::ShowPage(Page& page)
{
    if (m_currentPage == &page)
        return true;
    if (Page* previous = std::exchange(m_currentPage, &page))
        previous->object->Show(SW_HIDE);
    InitPage(page);
    if (m_currentPage != &page)
        return false; // the user has chosen another while it was loading
    if (!page.initialized)
    {
        m_currentPage = nullptr;
        return false;
    }
    page.object->Show(SW_SHOW);

    // A hidden page keeps the focus, and the user would type into a row that cannot be seen.
    if (HasFocusInPage() && !(WindowStyle(TopChild(PageContainer(), GetFocus())) & WS_VISIBLE))
        SetFocus(PageTree());
    return true;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::OnStatusChange(DWORD flags)
{
    if (m_allowApply && (flags & PROPPAGESTATUS_DIRTY))
        EnableApply(true);
    return S_OK;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::GetLocaleID(LCID* lcid)
{
    RETURN_HR_IF(E_POINTER, !lcid);
    *lcid = GetUserDefaultLCID();
    return *lcid ? S_OK : E_FAIL;
}

// IPPFrameCtrl

STDMETHODIMP CxtFDT_BasePPFrameImpl::SetObject(IUnknown* object)
{
    m_editedObject = QueryAs<IUnknown>(object);
    return object && !m_editedObject ? E_NOINTERFACE : S_OK;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::AllowApply(LONG allow)
{
    m_allowApply = allow;
    return S_OK;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::SetCaption(BSTR caption)
try
{
    m_caption = Bstr(caption);
    SetWindowTextW(Handle(), m_caption.c_str());
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BasePPFrameImpl::SetInfo(LONG value, BSTR text)
try
{
    m_infoText = Bstr(text);
    m_infoValue = value;
    return S_OK;
}
CATCH_RETURN()
