#include "activex/RowColors.h"

#include <commctrl.h>

namespace
{

constexpr COLORREF Red = RGB(0xFF, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 0xFF);
constexpr COLORREF Orange = RGB(0xFF, 0x7F, 0);
constexpr LRESULT DefaultColors = 0;

struct RowLook
{
    const wchar_t* marker;
    ULONG text;
    RowColor background;
    ULONG markerColor;
};

// By the three lowest bits of the row's state.
constexpr ULONG LookBits = ROW_STATE_EDITABLE | ROW_STATE_CHANGED | ROW_STATE_INVALID;
constexpr RowLook Looks[LookBits + 1] = {
    {L"", ROW_COLOR_TEXT, ROW_COLOR_FACE, ROW_COLOR_GRAY_TEXT}, // read-only
    {L"", ROW_COLOR_TEXT, ROW_COLOR_WINDOW, ROW_COLOR_TEXT},    // editable
    {L"*", ROW_COLOR_TEXT, ROW_COLOR_FACE, Blue},               // read-only, changed
    {L"*", Blue, ROW_COLOR_WINDOW, Blue},                       // editable, changed
    {L"!", ROW_COLOR_TEXT, ROW_COLOR_FACE, Red},                // read-only, invalid
    {L"!", Red, ROW_COLOR_WINDOW, Red},                         // editable, invalid
    {L"!", ROW_COLOR_TEXT, ROW_COLOR_FACE, Red},                // read-only, changed, invalid
    {L"!", Red, ROW_COLOR_WINDOW, Red},                         // editable, changed, invalid
};
constexpr RowLook NotYetReadLook{L"?", ROW_COLOR_TEXT, ROW_COLOR_FACE, Orange};

const RowLook& LookOf(const CActXParInfo& row) noexcept
{
    return Looks[row.state & LookBits];
}

bool IsNotYetRead(const CActXParInfo& row, bool online) noexcept
{
    return online && (row.state & (ROW_STATE_EMPTY | ROW_STATE_CHANGED | ROW_STATE_INVALID)) == ROW_STATE_EMPTY;
}

std::optional<int> SystemColorOf(const CActXParInfo& row, ULONG color) noexcept
{
    switch (color)
    {
    case ROW_COLOR_TEXT:
        if (row.rowOptions & ROW_OPTION_PROGRESS_BAR)
            return COLOR_HIGHLIGHT;
        return row.rowOptions & ROW_OPTION_BUTTON_TEXT ? COLOR_BTNTEXT : COLOR_WINDOWTEXT;
    case ROW_COLOR_GRAY_TEXT:
        return COLOR_GRAYTEXT;
    case ROW_COLOR_WINDOW:
        return row.rowOptions & ROW_OPTION_BUTTON_FACE ? COLOR_BTNFACE : COLOR_WINDOW;
    case ROW_COLOR_FACE:
        return COLOR_BTNFACE;
    default:
        return std::nullopt;
    }
}

// Every background is a system colour, so its brush is the system's.
MessageResult Paint(const CActXParInfo& row, HDC dc, ULONG text, RowColor background) noexcept
{
    if (row.rowOptions & ROW_OPTION_SYSTEM_COLORS)
        return NotHandled;
    SetTextColor(dc, GetRowColor(row, text));
    SetBkColor(dc, GetRowColor(row, background));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(*SystemColorOf(row, background)));
}

void EnableMarker(const CActXParInfo& row, bool enable) noexcept
{
    if (row.markerWindow)
        EnableWindow(row.markerWindow, enable);
}

} // namespace

COLORREF GetRowColor(const CActXParInfo& row, ULONG color) noexcept
{
    const auto systemColor = SystemColorOf(row, color);
    return systemColor ? GetSysColor(*systemColor) : color;
}

HWND CreateRowMarker(const CActXParInfo& row, HWND dialog) noexcept
{
    TEXTMETRICW metrics{};
    const HDC dc = GetDC(row.valueWindow);
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(row.valueWindow, dc);

    const LONG height = metrics.tmHeight;
    const RECT value = WindowPosition(row.valueWindow);
    const RECT position =
        RectAt(value.right + height / 4, value.top + (SizeOf(value).cy - height) / 2, height / 2, height);
    const HWND marker = CreateWindowOfClass(L"STATIC", dialog, {.style = WS_CHILD, .position = position});
    SendMessageW(marker, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), TRUE);
    ShowWindow(marker, SW_SHOWNORMAL);
    return marker;
}

MessageResult OnCtlColorEdit(const CActXParInfo& row, HDC dc) noexcept
{
    EnableMarker(row, true);
    return Paint(row, dc, LookOf(row).text, LookOf(row).background);
}

MessageResult OnCtlColorListBox(const CActXParInfo& row, HDC dc) noexcept
{
    if (IsWindowEnabled(row.valueWindow))
        return OnCtlColorEdit(row, dc);
    EnableMarker(row, false);
    return DefaultColors;
}

MessageResult OnCtlColorStatic(const CActXParInfo& row, HDC dc, bool online) noexcept
{
    if (IsWindowEnabled(row.valueWindow) || !IsNotYetRead(row, online))
        return OnCtlColorListBox(row, dc);
    EnableMarker(row, true);
    return DefaultColors;
}

MessageResult ColorRowMarker(const CActXParInfo& row, HDC dc, bool online)
{
    const bool notYetRead = IsNotYetRead(row, online) && !(row.state & ROW_STATE_HIDDEN);
    const RowLook& look = notYetRead ? NotYetReadLook : LookOf(row);

    // Only a new text is set: setting one paints the marker again.
    if (const wchar_t* text = row.markerEnabled ? look.marker : L""; WindowText(row.markerWindow) != text)
        SetWindowTextW(row.markerWindow, text);

    const MessageResult brush = Paint(row, dc, look.markerColor, ROW_COLOR_FACE);
    if (!brush || !(row.rowOptions & ROW_OPTION_PROGRESS_BAR))
        return brush;
    if (!IsWindowEnabled(row.markerWindow))
        return DefaultColors;
    SendMessageW(row.valueWindow, PBM_SETBARCOLOR, 0, GetRowColor(row, LookOf(row).text));
    SendMessageW(row.valueWindow, PBM_SETBKCOLOR, 0, GetRowColor(row, LookOf(row).background));
    return brush;
}
