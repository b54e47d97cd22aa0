#pragma once

#include "platform/Window.h"

// A modeless window made from a dialog resource of this module. Its messages start with WM_INITDIALOG, and a handler
// answers each as a window procedure would. The template can hold ActiveX controls: see ControlHost.h.
class CDialog : public CWindow
{
public:
    HRESULT Create(HWND parent, UINT dialogId) noexcept;

    // Null when there is no such item, or no window.
    HWND Item(int id) const noexcept { return Handle() ? GetDlgItem(Handle(), id) : nullptr; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) noexcept;
};

// The size in pixels that a DIALOGEX resource of this module gets with its font. None when there is no such resource.
std::optional<SIZE> DialogSize(UINT dialogId);

// Offers keyboard and mouse input to the hosted control that has the focus, then to the dialog manager.
// True when one of them took it.
bool TranslateDialogMessage(HWND dialog, MSG& message) noexcept;
