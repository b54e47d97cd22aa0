#pragma once

// How a row shows its state: the colours of its value, and the marker that it can have beside it.

#include "parameters/ActXParInfo.h"
#include "platform/Window.h"

// The colours that follow the user's scheme and the row's options. Any other value is a COLORREF.
enum RowColor : ULONG
{
    ROW_COLOR_TEXT = 0x10000000,
    ROW_COLOR_GRAY_TEXT = 0x209C9C9C,
    ROW_COLOR_WINDOW = 0x30FFFFFF,
    ROW_COLOR_FACE = 0x40A0A0A0,
};

COLORREF GetRowColor(const CActXParInfo& row, ULONG color) noexcept;

// A small static control to the right of the row's value window.
HWND CreateRowMarker(const CActXParInfo& row, HWND dialog) noexcept;

// The answers to the WM_CTLCOLOR messages of a row's windows. `online` says that the row shows the device's value.
MessageResult OnCtlColorEdit(const CActXParInfo& row, HDC dc) noexcept;
MessageResult OnCtlColorListBox(const CActXParInfo& row, HDC dc) noexcept;
MessageResult OnCtlColorStatic(const CActXParInfo& row, HDC dc, bool online) noexcept;
MessageResult ColorRowMarker(const CActXParInfo& row, HDC dc, bool online);
