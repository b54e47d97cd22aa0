#pragma once

#include "platform/Window.h"

// The parent for whatever must be on the screen. There is one for the whole program: without a window manager, closing
// a visible top-level window takes two seconds.
inline HWND ScreenWindow()
{
    static const HWND window =
        CreateWindowOfClass(L"STATIC", nullptr, {.style = WS_POPUP | WS_VISIBLE, .position = {0, 0, 800, 760}});
    return window;
}
