// The dialog: its messages, the windows of the rows and the row display controls that it hosts.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include "activex/RowColors.h"
#include "platform/ControlHost.h"
#include "platform/Dialog.h"

namespace
{

// What a WM_COMMAND code means to a row, whichever kind of control sent it. OnRowCommand switches
// on this and never sees the raw code.
enum class Notification
{
    Other,
    SetFocus,
    Change,
    KillFocus,
    DropDown,
};

// The kinds of control use the same small numbers for different things.
Notification NotificationOf(const WindowMessage& command) noexcept
{
    // Each pair shares one number, and a switch can hold a number only once, so the cases below
    // name one of the two. Code 4, for example, is a list box that gains the focus but a combo box
    // that loses it; fromListBox settles which. If the numbers ever differed, the build would stop
    // here.
    static_assert(CBN_KILLFOCUS == LBN_SETFOCUS && CBN_EDITCHANGE == LBN_KILLFOCUS && CBN_SELCHANGE == LBN_SELCHANGE);
    const bool fromListBox = GetControlKind(command.Control()) == ControlKind::ListBox;
    switch (command.CommandCode())
    {
    case EN_SETFOCUS:
    case BN_SETFOCUS:
    case CBN_SETFOCUS:
        return Notification::SetFocus;
    case EN_CHANGE:
    case BN_CLICKED:
    case CBN_SELCHANGE:
        return Notification::Change;
    case EN_KILLFOCUS:
        return Notification::KillFocus;
    case CBN_KILLFOCUS:
        return fromListBox ? Notification::SetFocus : Notification::KillFocus;
    case CBN_EDITCHANGE:
        return fromListBox ? Notification::KillFocus : Notification::Change;
    case CBN_DROPDOWN:
        return Notification::DropDown;
    default:
        return Notification::Other;
    }
}

ComPtr<IxtFDTParamGroupDisplay> DisplayControlIn(HWND window) noexcept
{
    // Empty when the window hosts no control with this interface, so callers must test the pointer
    // before use.
    return HostedControl(window).As<IxtFDTParamGroupDisplay>();
}

// False becomes NotHandled, so a command that no row claims stays open for other handling.
MessageResult HandledIf(bool handled) noexcept
{
    return handled ? MessageResult(0) : NotHandled;
}

} // namespace

MessageResult CxtFDT_BaseActiveXImpl::ProcessRowMessage(const WindowMessage& message)
{
    // Comes before the switch because OnCtlColor compares the sender with the window handles
    // stored in the rows, and CreateRowMarkers needs them too.
    FindRowWindows();
    switch (message.id)
    {
    case WM_SHOWWINDOW:
        return OnShowWindow(message.wParam != FALSE);
    case WM_DESTROY:
        KeepEntries(); // the controls that hold them still exist
        return NotHandled;
    case WM_COMMAND:
        return OnRowCommand(message);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        return OnCtlColor(message);
    case WM_CTLCOLORDLG:
    case WM_DRAWITEM:
        return 0;
    default:
        return NotHandled;
    }
}

MessageResult CxtFDT_BaseActiveXImpl::OnRowCommand(const WindowMessage& message)
{
    switch (NotificationOf(message))
    {
    case Notification::SetFocus:
        OnControlSetFocus(message.Control());
        return 0;
    case Notification::Change:
        return HandledIf(OnValueChanged(message.CommandId()));
    case Notification::KillFocus:
        return HandledIf(OnControlKillFocus(message.CommandId()));
    case Notification::DropDown:
        ValueControl(message.Control()).FitDroppedList();
        return 0;
    default:
        return NotHandled;
    }
}

MessageResult CxtFDT_BaseActiveXImpl::OnCtlColor(const WindowMessage& message)
{
    const HWND control = message.Control();
    const HDC dc = reinterpret_cast<HDC>(message.wParam);
    for (const Row& row : m_rows)
    {
        const bool isValue = control == row.valueWindow;
        // A value control may be made of several windows, and the message then names the inner
        // one, which never equals valueWindow. Rows with this option also accept such descendants,
        // but only for WM_CTLCOLOREDIT.
        const bool isValuePart = (row.rowOptions & ROW_OPTION_COLOR_CHILDREN) && IsChild(row.valueWindow, control);
        if (message.id == WM_CTLCOLOREDIT && (isValue || isValuePart))
            return OnCtlColorEdit(row, dc);
        if (message.id == WM_CTLCOLORLISTBOX && isValue)
            return OnCtlColorListBox(row, dc);
        if (message.id == WM_CTLCOLORSTATIC && isValue)
            return OnCtlColorStatic(row, dc, IsOnlineRow(row));
        if (message.id == WM_CTLCOLORSTATIC && control == row.markerWindow)
            return ColorRowMarker(row, dc, IsOnlineRow(row));
    }
    // Reached when the control belongs to no row, or when its row has no color rule for this
    // message.
    return 0;
}

HRESULT CxtFDT_BaseActiveXImpl::OnShowWindow(bool shown)
{
    // Hiding the dialog leaves the markers as they are; only showing it creates missing ones.
    if (shown)
        CreateRowMarkers();
    return S_OK;
}

void CxtFDT_BaseActiveXImpl::CreateRowMarkers() noexcept
{
    for (Row& row : m_rows)
    {
        // A row that already has its marker is passed over, so showing the dialog again creates no
        // second one. A row without a value window gets none.
        if (row.markerEnabled && row.valueWindow && !row.markerWindow)
            row.markerWindow = CreateRowMarker(row, DialogWindow());
    }
}

bool CxtFDT_BaseActiveXImpl::PreTranslateDialogMessage(MSG& message) noexcept
{
    return TranslateDialogMessage(DialogWindow(), message);
}

HWND CxtFDT_BaseActiveXImpl::FindDialogItem(int id) const noexcept
{
    return DialogWindow() ? GetDlgItem(DialogWindow(), id) : nullptr;
}

// Once for each window that the control gets: finding one item among hundreds is slow.
void CxtFDT_BaseActiveXImpl::FindRowWindows() noexcept
{
    // The exchange stores the current dialog and compares the previous one with it. The first
    // message of dialog A finds another value and looks up the windows; the next finds A and
    // returns. When the dialog goes away, the lookup runs once more and clears the handles.
    if (std::exchange(m_rowsDialog, DialogWindow()) == DialogWindow())
        return;
    // An id of 0 means that the row has no such control.
    const auto find = [this](int id) { return id != 0 ? FindDialogItem(id) : nullptr; };
    for (Row& row : m_rows)
    {
        row.valueWindow = find(row.valueControlId);
        row.labelWindow = find(row.labelControlId);
        row.unitWindow = find(row.unitControlId);
        // The marker belonged to the previous dialog. Null lets CreateRowMarkers make one for the
        // new dialog.
        row.markerWindow = nullptr;
    }
    m_focus = {};
}

bool CxtFDT_BaseActiveXImpl::HasDisplayControl(int controlId) const noexcept
{
    return static_cast<bool>(DisplayControlIn(FindDialogItem(controlId)));
}

ComPtr<IxtFDTParamGroupDisplay> CxtFDT_BaseActiveXImpl::DisplayControlOf(const Row& row) const noexcept
{
    return DisplayControlIn(row.valueWindow);
}

// Each control goes through Init, SetContainer and SetParameter in this order, and a step runs
// only if the one before it succeeded and set ok. Rows whose window hosts no display control are
// skipped.
HRESULT CxtFDT_BaseActiveXImpl::InitDisplayControls()
{
    for (const Row& row : m_rows)
    {
        const auto display = DisplayControlOf(row);
        if (!display)
            continue;
        VARIANT_BOOL ok = VARIANT_FALSE;
        HRESULT result = display->Init(Parameters().Handler().get(), &ok);
        if (SUCCEEDED(result) && ok)
            result = display->SetContainer(row.valueControlId, Self().get(), &ok);
        if (SUCCEEDED(result) && ok)
            result = display->SetParameter(row.parameterId, Bstr(row.label).get(), Bstr(row.format).get(), &ok);
        RETURN_HR_IF(result, FAILED(result) || !ok);
    }
    return S_OK;
}

void CxtFDT_BaseActiveXImpl::ReleaseDisplayControls()
{
    for (const Row& row : m_rows)
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        // Neither the result nor ok is looked at, so a control that refuses does not keep the
        // later rows from being told.
        if (const auto display = DisplayControlOf(row))
            display->PrepareToRelease(&ok);
    }
}
