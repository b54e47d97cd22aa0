// The keyboard. Tab goes round from the tree through the current page and the buttons.

#include "pages/xtFDT_BasePPFrameImpl.h"

#include <algorithm>

namespace
{

bool IsKeyPress(const MSG& message, WPARAM key) noexcept
{
    return message.message == WM_KEYDOWN && message.wParam == key;
}

// Return and Escape first of all close an open list.
bool ClosesDroppedList(const MSG& message) noexcept
{
    return (IsKeyPress(message, VK_RETURN) || IsKeyPress(message, VK_ESCAPE)) &&
           HasWindowClass(GetFocus(), L"ComboBox") && SendMessageW(GetFocus(), CB_GETDROPPEDSTATE, 0, 0);
}

} // namespace

HWND CxtFDT_BasePPFrameImpl::FirstUsableButton(Direction direction) const noexcept
{
    auto buttons = Buttons();
    if (direction == Direction::Backward)
        std::ranges::reverse(buttons);
    const auto found = std::ranges::find_if(buttons, IsUsable);
    return found == buttons.end() ? nullptr : *found;
}

// Where the focus goes when it moves towards the buttons.
HWND CxtFDT_BasePPFrameImpl::ButtonRowEntry(Direction direction) const noexcept
{
    const HWND button = FirstUsableButton(direction);
    return button ? button : GetNextDlgTabItem(Handle(), PageContainer(), direction == Direction::Backward);
}

void CxtFDT_BasePPFrameImpl::SetDefaultButton(Direction direction)
{
    const HWND chosen = FirstUsableButton(direction);
    for (const HWND button : Buttons())
    {
        if (IsUsable(button))
            SetDefaultPushButton(button, button == chosen);
    }
}

void CxtFDT_BasePPFrameImpl::FocusFirstButton()
{
    if (const HWND button = FirstUsableButton(Direction::Forward))
        SetFocus(button);
}

// A button that has the focus is the default, whichever other still has the style.
bool CxtFDT_BasePPFrameImpl::PressDefaultButton()
{
    const auto buttons = Buttons();
    auto button = std::ranges::find(buttons, GetFocus());
    if (button == buttons.end())
        button = std::ranges::find_if(
            buttons, [](HWND each) { return IsUsable(each) && (WindowStyle(each) & BS_DEFPUSHBUTTON); });
    if (button == buttons.end())
        return false;
    OnButtonClicked(GetDlgCtrlID(*button));
    return true;
}

bool CxtFDT_BasePPFrameImpl::HasFocusInPage() const noexcept
{
    return IsChild(PageContainer(), GetFocus());
}

// From the container, and from the current page for what it does not take itself.
STDMETHODIMP CxtFDT_BasePPFrameImpl::TranslateAccelerator(MSG* message)
try
{
    RETURN_HR_IF(E_POINTER, !message);
    RETURN_HR_IF(S_FALSE, !IsInputMessage(message->message) || !IsSelfOrChild(Handle(), GetFocus()));
    RETURN_HR_IF(S_FALSE, ClosesDroppedList(*message));
    const auto self = Self();

    if (IsKeyPress(*message, VK_TAB))
    {
        SetDefaultButton(Direction::Forward);
        SetFocus(IsKeyDown(VK_SHIFT) ? PageTree() : ButtonRowEntry(Direction::Forward));
        return S_OK;
    }
    if (IsKeyPress(*message, VK_RETURN))
        return PressDefaultButton() ? S_OK : S_FALSE;
    return PreTranslateDialogMessage(*message) ? S_OK : S_FALSE;
}
CATCH_RETURN()

// From the mediator, for every message of the thread and before the container sees it.
STDMETHODIMP CxtFDT_BasePPFrameImpl::OnMessage(MSG* message)
try
{
    RETURN_HR_IF(E_POINTER, !message);

    // While Apply waits for the device, a half-typed number could be the next value that it writes.
    RETURN_HR_IF(S_OK, m_busy && IsInputMessage(message->message) && IsSelfOrChild(Handle(), message->hwnd));
    if (message->message == WM_TIMER && m_currentPage)
        return AskPage(*message);
    RETURN_HR_IF(S_FALSE, !IsKeyboardMessage(message->message) || message->message == WM_KEYUP);
    RETURN_HR_IF(S_FALSE, !IsSelfOrChild(Handle(), GetFocus()) || ClosesDroppedList(*message));

    const auto self = Self();
    const HWND focus = GetFocus();
    const HRESULT result = RouteKey(*message);
    if (GetFocus() != focus)
        RevealFocus();
    return result;
}
CATCH_RETURN()

HRESULT CxtFDT_BasePPFrameImpl::RouteKey(MSG& message)
{
    RETURN_HR_IF(S_OK, IsKeyDown(VK_MENU) && AskPage(message) == S_OK);
    if (message.message == WM_CHAR)
        return AskPageThenDialog(message);
    return message.message == WM_KEYDOWN ? OnKeyDown(message) : AskDialogManager(message);
}

HRESULT CxtFDT_BasePPFrameImpl::OnKeyDown(MSG& message)
{
    switch (message.wParam)
    {
    case VK_TAB:
        return OnTabKey(message);
    case VK_RETURN:
        if (HasFocusInPage())
            return AskPageThenDialog(message);
        return PressDefaultButton() ? S_OK : S_FALSE;
    case VK_ESCAPE:
        if (AskPage(message) != S_OK)
            OnButtonClicked(IDCANCEL);
        return S_OK;
    case VK_CANCEL:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return HasFocusInPage() ? AskPageThenDialog(message) : AskDialogManager(message);
    default:
        return AskDialogManager(message);
    }
}

HRESULT CxtFDT_BasePPFrameImpl::OnTabKey(MSG& message)
{
    RETURN_HR_IF(S_OK, IsKeyDown(VK_CONTROL) && TranslateAccelerator(&message) == S_OK);

    const HWND focus = GetFocus();
    const bool backward = IsKeyDown(VK_SHIFT);
    const HWND lastButton = ButtonRowEntry(Direction::Backward);
    if (focus == (backward ? PageTree() : lastButton))
    {
        SetFocus(backward ? lastButton : PageTree());
        SetDefaultButton(backward ? Direction::Backward : Direction::Forward);
        return S_OK;
    }

    const bool entersPage =
        backward ? focus == ButtonRowEntry(Direction::Forward) : focus == PageTree() || focus == PageContainer();
    if (!entersPage && !HasFocusInPage())
        return AskDialogManager(message);
    const HRESULT answer = AskPage(message);
    if (answer == S_FALSE)
        SetDefaultButton(Direction::Forward);
    return answer == S_OK || answer == S_FALSE ? S_OK : AskDialogManager(message);
}

// Without a page the message counts as taken.
HRESULT CxtFDT_BasePPFrameImpl::AskPage(MSG& message)
{
    return m_currentPage ? m_currentPage->object->TranslateAccelerator(&message) : S_OK;
}

HRESULT CxtFDT_BasePPFrameImpl::AskPageThenDialog(MSG& message)
{
    return AskPage(message) == S_OK ? S_OK : AskDialogManager(message);
}

HRESULT CxtFDT_BasePPFrameImpl::AskDialogManager(MSG& message)
{
    return Handle() && IsDialogMessageW(Handle(), &message) ? S_OK : S_FALSE;
}
