// OK, Cancel, Apply and Help.

#include "pages/xtFDT_BasePPFrameImpl.h"

#include "activex/FrameResourceIds.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

bool HasEdits(const ComPtr<IPropertyPage>& page)
{
    return page && page->IsPageDirty() == S_OK;
}

void MoveDialogFocus(HWND dialog, HWND control) noexcept
{
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

} // namespace

std::array<HWND, 4> CxtFDT_BasePPFrameImpl::Buttons() const noexcept
{
    return {Item(IDOK), Item(IDCANCEL), Item(IDC_PPFRAME_APPLY), Item(IDHELP)};
}

// By its own style: edits must not be dropped unasked only because the frame application has the control out of sight.
bool CxtFDT_BasePPFrameImpl::IsUsable(HWND button) noexcept
{
    return (WindowStyle(button) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

bool CxtFDT_BasePPFrameImpl::OnButtonClicked(int id)
{
    if (m_busy)
        return true;
    const ScopedValue busy(m_busy, true);
    switch (id)
    {
    case IDOK:
        OnOK();
        return true;
    case IDCANCEL:
        OnCancel();
        return true;
    case IDC_PPFRAME_APPLY:
        OnApply();
        return true;
    case IDHELP:
        OnHelp();
        return true;
    }
    return false;
}

bool CxtFDT_BasePPFrameImpl::OnOK()
{
    if (m_allowApply && (FAILED(ApplyChanges()) || (HasDirtyPage() && !ApplyPages())))
    {
        OnCloseRefused();
        return false;
    }
    BeginClosing();
    return true;
}

bool CxtFDT_BasePPFrameImpl::OnCancel()
{
    if (!IsUsable(Item(IDCANCEL)))
        return true;

    if (m_allowApply && HasDirtyPage())
    {
        const LONG answer =
            ShowUserMessage(ToolkitMessage::ApplyChanges, ToolkitMessage::Warning, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES)
            return OnOK();
        if (answer == IDCANCEL)
        {
            OnCloseRefused();
            return false;
        }
    }
    MoveDialogFocus(Handle(), Item(IDCANCEL));
    BeginClosing();
    return true;
}

void CxtFDT_BasePPFrameImpl::OnApply()
{
    const HWND button = Item(IDC_PPFRAME_APPLY);
    if (!IsUsable(button))
        return;
    MoveDialogFocus(Handle(), button);
    if (GetFocus() != button)
        return;
    if (m_allowApply && (FAILED(ApplyChanges()) || !ApplyPages()))
        return;

    if (!IsKeyDown(VK_RETURN))
        RestorePageFocus();
    if (!GetFocus())
        SetFocus(PageContainer());
    EnableApply(false);
}

void CxtFDT_BasePPFrameImpl::OnHelp()
{
    if (IsUsable(Item(IDHELP)))
        RestorePageFocus();
}

bool CxtFDT_BasePPFrameImpl::HasDirtyPage()
{
    return std::ranges::any_of(m_pages, HasEdits, &Page::object);
}

// Stops at the first page that refuses, and shows it.
bool CxtFDT_BasePPFrameImpl::ApplyPages()
{
    BeginAuditTransaction();
    const ScopeExit endTransaction([this] { EndAuditTransaction(); });
    for (std::size_t index = 0; index < m_pages.size(); ++index)
    {
        const ComPtr<IPropertyPage>& page = m_pages[index].object;
        if (HasEdits(page) && page->Apply() != S_OK)
        {
            SelectPage(index);
            RevealFocus();
            EnableApply(true);
            return false;
        }
    }
    return true;
}

void CxtFDT_BasePPFrameImpl::BeginClosing()
{
    m_closing = true;
    DetachPages();
    if (!m_closeSuppressed && !std::exchange(m_closePending, true))
        PostPendingClose();
}

// The message dies with the window, so a new window gets it again; the flag lets only one of them ask.
void CxtFDT_BasePPFrameImpl::PostPendingClose()
{
    if (m_closePending && Handle())
        PostMessageW(Handle(), WM_CLOSE_ACTIVEX, 0, reinterpret_cast<LPARAM>(this));
}

void CxtFDT_BasePPFrameImpl::OnCloseRefused()
{
    m_closePending = false;
    if (GetDialogState() == DialogState::Released || !std::exchange(m_closing, false))
        return;
    // Without a window, the pages are attached when it comes back.
    if (Handle())
    {
        for (Page& page : m_pages)
            AttachPage(page);
    }
}

// Not to the hidden pages: the user would type into a row that cannot be seen.
void CxtFDT_BasePPFrameImpl::RestorePageFocus()
{
    for (HWND page = ::GetWindow(PageContainer(), GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT))
    {
        if (WindowStyle(page) & WS_VISIBLE)
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PAGE_CONTAINER, PPN_RESTOREFOCUS), 0);
    }
}

// IPPFrameStyle

STDMETHODIMP CxtFDT_BasePPFrameImpl::GetButton(LONG index, HWND* button)
{
    const auto buttons = Buttons();
    RETURN_HR_IF(E_INVALIDARG, !button || index < 0 || index >= std::ssize(buttons));
    *button = buttons[index];
    return S_OK;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::EnableButton(LONG index, LONG enable)
{
    HWND button = nullptr;
    RETURN_IF_FAILED(GetButton(index, &button));
    EnableWindow(button, enable);
    return S_OK;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::ShowButton(LONG index, LONG show)
{
    HWND button = nullptr;
    RETURN_IF_FAILED(GetButton(index, &button));
    ShowWindow(button, show ? SW_SHOW : SW_HIDE);
    return S_OK;
}

STDMETHODIMP CxtFDT_BasePPFrameImpl::SetButtonText(LONG index, BSTR text)
{
    HWND button = nullptr;
    RETURN_IF_FAILED(GetButton(index, &button));
    SetWindowTextW(button, TextView(text).c_str());
    return S_OK;
}
