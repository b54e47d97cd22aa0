/*
 * Creates the log, the state text and the progress controls as child windows, arranges them in a
 * given rectangle and updates their contents. Create has to run first, since the other methods
 * work on the window handles it stores. The row of controls hangs from the bottom edge, and the
 * log gets the height above it.
 */
#include "workbench/StatusPane.h"

#include "foundation/Text.h"
#include "workbench/ResourceIds.h"

#include <commctrl.h>

namespace workbench
{
namespace
{

// In pixels.
constexpr int Gap = 4;
constexpr int RowHeight = 22;
constexpr int StateWidth = 220;
constexpr int ProgressWidth = 220;
constexpr int ButtonWidth = 76;

} // namespace

void StatusPane::Create(HWND parent)
{
    // The progress bar's window class must be registered before a window of it can be created.
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    const auto create = [parent](const wchar_t* className, WindowOptions options) {
        options.style |= WS_CHILD | WS_VISIBLE;
        const HWND window = CreateWindowOfClass(className, parent, options);
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        return window;
    };
    m_log = create(WC_EDITW, {.style = ES_MULTILINE | ES_READONLY | WS_VSCROLL, .extendedStyle = WS_EX_CLIENTEDGE});
    m_state = create(WC_STATICW, {.style = SS_CENTERIMAGE | SS_NOPREFIX});
    m_progressTitle = create(WC_STATICW, {.style = SS_CENTERIMAGE | SS_NOPREFIX | SS_RIGHT});
    m_progress = create(PROGRESS_CLASSW, {.style = PBS_SMOOTH});
    m_cancel = create(WC_BUTTONW, {.style = WS_DISABLED, .id = ID_CANCEL_TRANSFER, .text = L"Cancel"});
    SendMessageW(m_log, EM_SETLIMITTEXT, 0, 0); // no limit
}

void StatusPane::Place(const RECT& area)
{
    // In an area 800 wide and 112 high at the origin, the row starts at 86 and the log spans 4 to
    // 82. The button starts at 720, the bar at 496, and the title fills 224 to 492.
    const int rowTop = area.bottom - Gap - RowHeight;
    const int buttonLeft = area.right - Gap - ButtonWidth;
    const int progressLeft = buttonLeft - Gap - ProgressWidth;
    PlaceWindow(m_log, {area.left, area.top + Gap, area.right, rowTop - Gap});
    PlaceWindow(m_state, RectAt(area.left + Gap, rowTop, StateWidth, RowHeight));
    PlaceWindowIf(true, m_progressTitle,
                  {area.left + Gap + StateWidth, rowTop, progressLeft - Gap, rowTop + RowHeight});
    PlaceWindow(m_progress, RectAt(progressLeft, rowTop, ProgressWidth, RowHeight));
    PlaceWindow(m_cancel, RectAt(buttonLeft, rowTop, ButtonWidth, RowHeight));
}

void StatusPane::Log(TextView text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The length is also the position behind the last character. Zero means an empty log, whose
    // first line needs no line break ahead of it.
    const int end = GetWindowTextLengthW(m_log);
    const Bstr line = FormatBSTR(L"%s%02d:%02d:%02d  %s", end > 0 ? L"\r\n" : L"", now.wHour, now.wMinute, now.wSecond,
                                 ReplaceAll(ReplaceAll(text, L"\r", L""), L"\n", L" "));
    // Moves the selection to the end, so that the text is appended and doesn't replace what the
    // user has selected.
    SendMessageW(m_log, EM_SETSEL, end, end);
    SendMessageW(m_log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

void StatusPane::ShowState(TextView text, bool canCancel)
{
    SetWindowTextW(m_state, text.c_str());
    // A disabled window would keep the focus and swallow the keyboard input, so the parent takes
    // it first.
    if (!canCancel && GetFocus() == m_cancel)
        SetFocus(GetParent(m_cancel));
    EnableWindow(m_cancel, canCancel);
}

void StatusPane::ShowProgress(TextView title, int percent)
{
    SetWindowTextW(m_progressTitle, title.c_str());
    SendMessageW(m_progress, PBM_SETPOS, percent, 0);
}

} // namespace workbench
