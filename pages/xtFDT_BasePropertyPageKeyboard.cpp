// The keyboard inside a page. What the page does not handle, such as Tab on its last control, is the site's to decide.

#include "pages/xtFDT_BasePropertyPageImpl.h"

#include "platform/ControlHost.h"

#include <cwctype>

namespace
{

bool HasStyle(HWND button, DWORD style) noexcept
{
    return (WindowStyle(button) & style) == style;
}

bool IsButton(HWND control) noexcept
{
    return GetControlKind(control) == ControlKind::Button;
}

// The automatic check boxes and radio buttons have the bit of BS_DEFPUSHBUTTON in their style, too.
bool IsAutomaticButton(HWND button) noexcept
{
    return HasStyle(button, BS_AUTORADIOBUTTON) || HasStyle(button, BS_AUTOCHECKBOX);
}

MessageResult SetDefaultStyle(HWND button, bool isDefault) noexcept
{
    ModifyStyle(button, BS_DEFPUSHBUTTON, isDefault ? BS_DEFPUSHBUTTON : 0);
    InvalidateRect(button, nullptr, TRUE);
    return 0;
}

HWND NextTabItem(HWND page, HWND control, bool backwards = false) noexcept
{
    return GetNextDlgTabItem(page, control, backwards);
}

HWND LastTabItem(HWND page) noexcept
{
    return NextTabItem(page, GetWindow(page, GW_CHILD), true);
}

HWND FirstTabItem(HWND page) noexcept
{
    return NextTabItem(page, LastTabItem(page));
}

bool HasMnemonic(HWND control, wchar_t character)
{
    const std::wstring text = WindowText(control);
    const std::size_t mark = text.find(L'&');
    return mark != std::wstring::npos && std::towlower(text[mark + 1]) == std::towlower(character);
}

// As in any dialog, what is typed after Tab replaces the value. Otherwise 12 would turn 0.5 into 120.5.
void SelectFocusedText() noexcept
{
    if (SendMessageW(GetFocus(), WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
}

// False at the end of the page.
bool TabOnwards(HWND page, HWND control) noexcept
{
    const bool backwards = IsKeyDown(VK_SHIFT);
    if (control == TopChild(page, backwards ? FirstTabItem(page) : LastTabItem(page)))
        return false;
    SetFocus(TopChild(page, NextTabItem(page, GetFocus(), backwards)));
    SelectFocusedText();
    return true;
}

// The arrow keys move between buttons, up to the ends of the page. Other controls keep them for themselves.
bool ArrowStaysInPage(HWND page, HWND control, WPARAM key, LRESULT dialogCode) noexcept
{
    if (!IsButton(control))
        return false;
    const HWND end = key == VK_LEFT || key == VK_UP ? GetWindow(page, GW_CHILD) : LastTabItem(page);
    return HasStyle(control, BS_AUTORADIOBUTTON) || (dialogCode & DLGC_WANTARROWS) || control != end;
}

} // namespace

MessageResult CxtFDT_BasePropertyPageImpl::OnCommand(const WindowMessage& message)
{
    const HWND control = message.Control();
    const UINT code = message.CommandCode();
    if (code == PPN_RESTOREFOCUS)
    {
        if (m_lastFocus)
            EnterByKeyboard(m_lastFocus);
        return 0;
    }

    // A combo box uses the same numbers for other things.
    if (!IsButton(control))
        return NotHandled;
    const bool isDefault = HasStyle(control, BS_DEFPUSHBUTTON);
    if (code == BN_SETFOCUS && m_keyboardEntry && (WindowStyle(control) & BS_TYPEMASK) == BS_PUSHBUTTON)
        return SetDefaultStyle(control, true);
    if (code == BN_KILLFOCUS && isDefault && !IsAutomaticButton(control))
        return SetDefaultStyle(control, false);
    return NotHandled;
}

STDMETHODIMP CxtFDT_BasePropertyPageImpl::TranslateAccelerator(MSG* message)
try
{
    RETURN_HR_IF(E_POINTER, !message);
    const ComPtr<IUnknown> self = Self();
    RETURN_HR_IF(S_OK, HandleKeyboardMessage(*message));
    const auto site = Site();
    return site && site->TranslateAccelerator(message) == S_OK ? S_OK : S_FALSE;
}
CATCH_RETURN()

bool CxtFDT_BasePropertyPageImpl::HandleKeyboardMessage(MSG& message)
{
    const HWND page = Handle();
    if (!page || !IsInputMessage(message.message))
        return false;
    const HWND focus = GetFocus();
    const HWND container = GetParent(page);
    const bool inPage = IsChild(page, focus);

    const bool inSite = focus == container || IsChild(GetParent(container), focus);
    if (message.message == WM_SYSCHAR && inSite && !inPage && HandleMnemonic(static_cast<wchar_t>(message.wParam)))
        return true;
    if (!GetWindow(page, GW_CHILD) || (IsKeyDown(VK_SHIFT) && !LastTabItem(page)))
        return false;

    if (message.message == WM_KEYDOWN)
        m_keyboardEntry = false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !inPage)
    {
        EnterByKeyboard(focus == container ? page : IsKeyDown(VK_SHIFT) ? LastTabItem(page) : FirstTabItem(page));
        SelectFocusedText();
        return true;
    }
    if (ForwardMessage(focus, message))
        return true;

    const LRESULT dialogCode = SendMessageW(message.hwnd, WM_GETDLGCODE, 0, 0);
    if (message.message == WM_KEYDOWN)
        return HandleKey(message, inPage ? TopChild(page, focus) : focus, dialogCode);
    return (message.message != WM_CHAR || dialogCode != 0) && PreTranslateDialogMessage(message);
}

bool CxtFDT_BasePropertyPageImpl::HandleKey(MSG& message, HWND focus, LRESULT dialogCode)
{
    switch (message.wParam)
    {
    case VK_ESCAPE:
    case VK_CANCEL:
        UndoEdit(focus);
        return true;
    case VK_TAB:
        return dialogCode & DLGC_WANTTAB ? PreTranslateDialogMessage(message) : TabOnwards(Handle(), focus);
    case VK_RETURN:
        return ApplyFocusedControl(focus) && PreTranslateDialogMessage(message);
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return ArrowStaysInPage(Handle(), focus, message.wParam, dialogCode) && PreTranslateDialogMessage(message);
    default:
        return false;
    }
}

// The mnemonic of a label leads to the control after it.
bool CxtFDT_BasePropertyPageImpl::HandleMnemonic(wchar_t character)
{
    if (character < L'A')
        return false;
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (!IsWindowEnabled(child) || !HasMnemonic(child, character))
            continue;
        const HWND target = NextTabItem(Handle(), NextTabItem(Handle(), child, true));
        SetFocus(target);
        if (IsButton(target))
            SendMessageW(target, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

void CxtFDT_BasePropertyPageImpl::EnterByKeyboard(HWND control) noexcept
{
    m_keyboardEntry = true;
    SetFocus(control);
}

bool CxtFDT_BasePropertyPageImpl::ApplyFocusedControl(HWND control)
{
    if (IsButton(control))
        return !IsAutomaticButton(control);
    if (!HasDialogType(DIALOG_TYPE_WRITE_ON_LEAVE))
        return false;
    if (Row* row = FindRowOfControl(GetDlgCtrlID(control)); row && CommitEdit(*row) == S_OK)
        OnControlSetFocus(control);
    return true;
}
