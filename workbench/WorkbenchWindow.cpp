// The window, its menus, and what the DTM tells it.

#include "workbench/WorkbenchWindow.h"

#include "foundation/Text.h"
#include "platform/ControlHost.h"
#include "platform/Module.h"
#include "workbench/QuestionBox.h"
#include "workbench/ResourceIds.h"

#include <algorithm>

namespace workbench
{
namespace
{

// Hosts the control of the open function above a status pane and connects both to one Device.
// Input arrives from two sides: window messages, which become commands, and the callbacks set on
// the device's frame, which report progress, finished transfers and state changes. Run creates the
// window, opens the device and then alternates between dispatching one message and running queued
// commands. Menus are brought up to date only when they are about to open, while the title and the
// status pane are redrawn by ShowState.
constexpr wchar_t Title[] = L"QMR07 Workbench";
constexpr SIZE InitialSize{1000, 740};

// In the middle of the desktop, and no larger.
RECT InitialPosition()
{
    RECT desktop{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    const auto [width, height] = SizeOf(desktop);
    // A negative amount shrinks the rectangle on both sides. A work area 1920 wide gives (1000 -
    // 1920) / 2 = -460, which leaves 1000 in the middle; one only 800 wide gives 0 and is used
    // whole.
    InflateRect(&desktop, std::min(0L, InitialSize.cx - width) / 2, std::min(0L, InitialSize.cy - height) / 2);
    return desktop;
}

} // namespace

WorkbenchWindow::WorkbenchWindow(Device& device) : m_device(device), m_control(device)
{
    FrameContainer& frame = device.Frame();
    frame.onCall = [this](const FrameCall& call) { OnFrameCall(call); };
    frame.onQuestion = [this](const UserQuestion& question) { return ShowQuestion(Handle(), question); };
    frame.onCloseControl = [this](TextView invokeId) {
        // A request for a control other than the open one is refused.
        if (invokeId != m_control.InvokeId())
            return false;
        OnCommand(ID_CLOSE_FUNCTION);
        return true;
    };
}

WorkbenchWindow::~WorkbenchWindow()
{
    // The device outlives this window, and the callbacks hold its this pointer. They are cleared
    // before m_control and m_status are destroyed, so a call made during that teardown cannot
    // reach a half-destroyed window.
    FrameContainer& frame = m_device.Frame();
    frame.onCall = nullptr;
    frame.onQuestion = nullptr;
    frame.onCloseControl = nullptr;
}

HRESULT WorkbenchWindow::Run()
{
    RETURN_IF_FAILED(CreateMainWindow());
    // The window and its log exist before the device opens, so calls from the DTM during opening
    // have somewhere to be shown.
    RETURN_IF_FAILED(m_device.Open());
    m_status.Log(L"A new data set is open. Choose one of the Functions, or Connect in the Device menu.");
    ShowState();

    // Queued commands run in the loop's last clause, so continue reaches them too. Handle() is
    // tested first: once a command has destroyed the window, the loop ends without waiting for
    // another message.
    for (MSG message; Handle() && GetMessageW(&message, nullptr, 0, 0) > 0; RunQueuedCommands())
    {
        if (IsKeyboardMessage(message.message) && ForwardMessage(m_control.Host(), message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return S_OK;
}

HRESULT WorkbenchWindow::CreateMainWindow()
{
    RETURN_IF_FAILED(Create(
        nullptr, {.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, .position = InitialPosition(), .text = Title}));
    m_status.Create(Handle());
    SetMenu(Handle(), LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_WORKBENCH_MENU)));
    // Comes after the pane has been created and the menu attached, because the menu takes its
    // height from the client area.
    LayOut();
    ShowWindow(Handle(), SW_SHOWNORMAL);
    return S_OK;
}

MessageResult WorkbenchWindow::ProcessWindowMessage(const WindowMessage& message)
{
    switch (message.id)
    {
    case WM_SIZE:
        LayOut();
        return 0;
    case WM_ACTIVATE:
        // Remembers which window inside the control had the focus, for RestoreFocus to use on
        // return. NotHandled leaves the default processing in place, which gives the focus back to
        // this window on activation and so leads to WM_SETFOCUS.
        if (LOWORD(message.wParam) == WA_INACTIVE && IsChild(m_control.Host(), GetFocus()))
            m_lastFocus = GetFocus();
        return NotHandled;
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    case WM_INITMENUPOPUP:
        UpdateMenu(reinterpret_cast<HMENU>(message.wParam));
        return 0;
    case WM_COMMAND:
        // BN_CLICKED is 0, the same code a menu item sends; other notifications are dropped.
        if (message.CommandCode() == BN_CLICKED) // or a menu
            OnCommand(message.CommandId());
        return 0;
    case WM_CLOSE:
        // Returning 0 without the default processing keeps the window from being destroyed at
        // once, so closing takes the same route as the Exit command.
        OnCommand(ID_EXIT);
        return 0;
    }
    return NotHandled;
}

RECT WorkbenchWindow::FunctionArea() const
{
    const auto [width, height] = ClientSize(Handle());
    return RectAt(0, 0, width, std::max(0L, height - StatusPane::Height));
}

void WorkbenchWindow::LayOut()
{
    const RECT area = FunctionArea();
    PlaceWindow(m_control.Host(), area);
    m_status.Place(RectAt(0, area.bottom, area.right, StatusPane::Height));
}

void WorkbenchWindow::RestoreFocus()
{
    // The remembered window may have been destroyed or belong to an earlier control. IsChild is
    // then false, as it is for null, and the host gets the focus instead.
    if (const HWND host = m_control.Host())
        SetFocus(IsChild(host, m_lastFocus) && IsWindowEnabled(m_lastFocus) ? m_lastFocus : host);
}

void WorkbenchWindow::UpdateMenu(HMENU menu)
{
    // While a command is executing the old list stays, and m_functionsChanged stays set, so a
    // later opening of the menu refreshes it.
    if (menu == GetSubMenu(GetMenu(Handle()), FUNCTIONS_MENU_POSITION) && m_functionsChanged && !m_executing)
        UpdateFunctionMenu();

    for (int position = 0; position < GetMenuItemCount(menu); ++position)
    {
        const int command = GetMenuItemID(menu, position);
        if (command < ID_OPEN || command >= SC_SIZE) // a separator, or of the system's own menu
            continue;
        const DtmFunction* function = FunctionOf(command);
        // During a command, only those that need no turn, and Exit, can still be chosen.
        const bool enabled = IsEnabled(command) && (!m_executing || NeedsNoTurn(command) || command == ID_EXIT);
        const bool checked =
            function ? function->id == m_openFunction.id : command == ID_MOTOR && m_device.Relay().motorRuns;
        EnableMenuItem(menu, command, enabled ? MF_ENABLED : MF_GRAYED);
        CheckMenuItem(menu, command, checked ? MF_CHECKED : MF_UNCHECKED);
    }
}

void WorkbenchWindow::UpdateFunctionMenu()
{
    const HMENU menu = GetSubMenu(GetMenu(Handle()), FUNCTIONS_MENU_POSITION);
    // Needs the old list, since its size tells which command ids are in the menu; hence the
    // deletion before clear().
    for (std::size_t index = 0; index < m_functions.size(); ++index)
        DeleteMenu(menu, ID_FIRST_FUNCTION + index, MF_BYCOMMAND);

    m_functions.clear();
    // A failure leaves the flag set, so the next opening tries again.
    m_functionsChanged = FAILED(m_device.GetFunctions(m_functions));
    for (int index = 0; index < std::ssize(m_functions); ++index)
    {
        // The single & marks the number as the access key, and doubling those in the name makes
        // them show literally: a first function "Zero & Span" becomes "&1  Zero && Span".
        const Bstr text = FormatBSTR(L"&%d  %s", index + 1, ReplaceAll(m_functions[index].name, L"&", L"&&"));
        InsertMenuW(menu, index, MF_BYPOSITION, ID_FIRST_FUNCTION + index, text.c_str());
    }
}

void WorkbenchWindow::ShowState()
{
    std::wstring title = Title;
    // Empty parts are left out with their dash. With no path and a function named Trend, the title
    // is "QMR07 Workbench - Trend".
    for (const std::wstring& part : {m_path, m_openFunction.name})
        title += part.empty() ? L"" : L" - " + part;
    SetWindowTextW(Handle(), title.c_str());

    const wchar_t* connection = m_device.IsOnline() ? L"Online" : L"Offline";
    const wchar_t* motor = m_device.Relay().motorRuns ? L"running" : L"stopped";
    m_status.ShowState(FormatBSTR(L"%s, motor %s", connection, motor), IsEnabled(ID_CANCEL_TRANSFER));
}

void WorkbenchWindow::OnFrameCall(const FrameCall& call)
{
    const auto& [method, arguments] = call;
    // Read before the method is known, so each call must bring at least one argument. For
    // OnProgress the last is the flag: TRUE shows the text at 1 and the number at 2, anything else
    // clears the display.
    const bool flag = arguments.back() == L"TRUE";
    if (method == L"OnErrorMessage")
        LogDtmMessage(arguments.back());
    else if (method == L"OnProgress" && flag)
        m_status.ShowProgress(arguments[1], std::stoi(arguments[2]));
    else if (method == L"OnProgress")
        m_status.ClearProgress();
    else if (method == L"OnUploadFinished")
        OnTransferFinished(arguments.front(), L"Upload", flag);
    else if (method == L"OnDownloadFinished")
        OnTransferFinished(arguments.front(), L"Download", flag);
    else if (method == L"OnFunctionChanged")
        m_functionsChanged = true;
    else if (method == L"OnOnlineStateChanged" || method == L"OnStateChanged")
        ShowState();
}

// Without a folder the DTM and each of its controls miss every schema, one message at a time.
void WorkbenchWindow::LogDtmMessage(TextView text)
{
    // With no folder set, the first schema message is replaced by one hint and later ones are
    // dropped, as exchange returns true from then on. Other messages, and schema problems when a
    // folder is set, are logged in full.
    if (!m_device.Frame().schemaFolder.empty() || !text.starts_with(L"::InitializeSchemaCache\nProblems"))
        m_status.Log(L"DTM: " + std::wstring(text));
    else if (!std::exchange(m_schemasMentioned, true))
        m_status.Log(L"The DTM has no FDT schemas to validate its documents with; --schemas names their folder.");
}

// The DTM also starts transfers of its own, when a control closes.
void WorkbenchWindow::OnTransferFinished(TextView invokeId, TextView name, bool success)
{
    m_status.Log(FormatBSTR(L"%s %s.", name, success ? L"finished" : L"failed"));
    // Only the transfer started here clears the id; another one is logged but leaves it alone.
    // This precedes ShowState, which asks again whether cancelling is possible.
    if (m_transferId == invokeId)
        m_transferId.reset();
    ShowState();
}

} // namespace workbench
