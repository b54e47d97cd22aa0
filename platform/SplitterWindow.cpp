#include "platform/SplitterWindow.h"

#include <windowsx.h>

#include <algorithm>

void CSplitterWindow::SetPanes(HWND first, HWND second)
{
    m_first = first;
    m_second = second;
    UpdateLayout();
}

void CSplitterWindow::SetBarWidth(int pixels)
{
    m_barWidth = pixels;
    UpdateLayout();
}

void CSplitterWindow::SetPosition(int pixels)
{
    m_position = pixels;
    UpdateLayout();
}

void CSplitterWindow::UpdateLayout()
{
    const int position = Position();
    PlaceWindow(m_first, Stripe(0, position));
    PlaceWindow(m_second, Stripe(position + m_barWidth, Length()));
}

MessageResult CSplitterWindow::ProcessWindowMessage(const WindowMessage& message)
{
    const int mouse = Along({GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)});
    switch (message.id)
    {
    case WM_CREATE:
        // Without it the dialog manager cannot find its way out of a pane, and on Windows searches for ever.
        AddExtendedStyle(Handle(), WS_EX_CONTROLPARENT);
        return 0;
    case WM_SIZE:
        if (message.wParam != SIZE_MINIMIZED)
            UpdateLayout();
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(message);
    case WM_LBUTTONDOWN:
        StartDrag(mouse);
        return 0;
    case WM_MOUSEMOVE:
        ContinueDrag(mouse);
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        EndDrag(message.id == WM_LBUTTONUP);
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(GetParent(Handle()), message.id, message.wParam, message.lParam);
    }
    return NotHandled;
}

int CSplitterWindow::Length() const noexcept
{
    const auto [width, height] = ClientSize(Handle());
    return Along({width, height});
}

int CSplitterWindow::Limited(int position) const noexcept
{
    return std::max(0, std::min(position, Length() - m_barWidth));
}

RECT CSplitterWindow::Stripe(int from, int to) const noexcept
{
    const auto [width, height] = ClientSize(Handle());
    return m_bar == Bar::Vertical ? RECT{from, 0, to, height} : RECT{0, from, width, to};
}

bool CSplitterWindow::IsOnBar(int offset) const noexcept
{
    return offset >= Position() && offset < Position() + m_barWidth;
}

MessageResult CSplitterWindow::OnSetCursor(const WindowMessage& message)
{
    POINT mouse{};
    GetCursorPos(&mouse);
    ScreenToClient(Handle(), &mouse);
    if (reinterpret_cast<HWND>(message.wParam) != Handle() || !IsOnBar(Along(mouse)))
        return NotHandled;
    SetCursor(LoadCursorW(nullptr, m_bar == Bar::Vertical ? IDC_SIZEWE : IDC_SIZENS));
    return TRUE;
}

void CSplitterWindow::StartDrag(int mouse)
{
    if (m_drag || !IsOnBar(mouse))
        return;
    SetCapture(Handle());
    m_drag = Drag{mouse - Position(), Position()};
    InvertBar(m_drag->position);
}

void CSplitterWindow::ContinueDrag(int mouse)
{
    if (!m_drag)
        return;
    InvertBar(m_drag->position);
    m_drag->position = Limited(mouse - m_drag->grip);
    InvertBar(m_drag->position);
}

void CSplitterWindow::EndDrag(bool accept)
{
    const auto drag = std::exchange(m_drag, std::nullopt);
    if (!drag)
        return;
    InvertBar(drag->position);
    if (!accept)
        return;
    ReleaseCapture();
    SetPosition(drag->position);
}

void CSplitterWindow::InvertBar(int position)
{
    // Unlike GetDC, this draws over the panes too.
    const HDC dc = GetDCEx(Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    const RECT bar = Stripe(position, position + m_barWidth);
    InvertRect(dc, &bar);
    ReleaseDC(Handle(), dc);
}
