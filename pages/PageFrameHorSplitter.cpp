#include "pages/PageFrameHorSplitter.h"

#include "activex/FrameResourceIds.h"

#include <algorithm>
#include <climits>

namespace
{

// In pixels.
constexpr int BarThickness = 16;
constexpr int Edges = CPageFrameHorSplitter::ContainerEdges;
constexpr int RevealMargin = 8;
constexpr int WheelStep = 96;

} // namespace

MessageResult CPageFrameHorSplitter::ProcessWindowMessage(const WindowMessage& message)
{
    switch (message.id)
    {
    case WM_CREATE:
        OnCreate();
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        return OnScroll(message);
    case WM_MOUSEWHEEL:
        ScrollTo(m_vertical,
                 m_vertical.position - MulDiv(GET_WHEEL_DELTA_WPARAM(message.wParam), WheelStep, WHEEL_DELTA));
        return 0;
    }
    return CSplitterWindow::ProcessWindowMessage(message);
}

void CPageFrameHorSplitter::OnCreate()
{
    m_horizontal = {&SIZE::cx, CreateWindowOfClass(L"SCROLLBAR", Handle(), {.style = WS_CHILD | SBS_HORZ})};
    m_vertical = {&SIZE::cy, CreateWindowOfClass(L"SCROLLBAR", Handle(), {.style = WS_CHILD | SBS_VERT})};
    const HWND top = CreateWindowOfClass(L"STATIC", Handle(), {.extendedStyle = WS_EX_CONTROLPARENT});
    const HWND bottom = CreateWindowOfClass(L"STATIC", Handle());
    m_container = CreateWindowOfClass(
        L"STATIC", top, {.extendedStyle = WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, .id = IDC_PAGE_CONTAINER});
    SetPanes(top, bottom);
    SetPosition(INT_MAX);
}

void CPageFrameHorSplitter::SetPageSize(SIZE size)
{
    m_pageSize = size;
    UpdateLayout();
}

void CPageFrameHorSplitter::UpdateLayout()
{
    CSplitterWindow::UpdateLayout();

    // Each bar takes room from the other direction, which can make the other bar necessary.
    auto [width, height] = ClientSize(Handle());
    const auto exceeds = [](LONG page, LONG room) { return page > room - Edges; };
    bool horizontal = exceeds(m_pageSize.cx, width);
    const bool vertical = exceeds(m_pageSize.cy, height - (horizontal ? BarThickness : 0));
    width -= vertical ? BarThickness : 0;
    horizontal = exceeds(m_pageSize.cx, width);
    height -= horizontal ? BarThickness : 0;

    PlaceWindow(m_container, RectAt(0, 0, width, height));
    const bool roomForBars = width >= Edges && height >= Edges;
    PlaceWindowIf(horizontal && roomForBars, m_horizontal.bar, RectAt(0, height, width, BarThickness));
    PlaceWindowIf(vertical && roomForBars, m_vertical.bar, RectAt(width, 0, BarThickness, height));
    UpdateScrollBars();
    ScrollPageContainer();
}

void CPageFrameHorSplitter::UpdateScrollBars()
{
    UpdateScrollBar(m_horizontal);
    UpdateScrollBar(m_vertical);
}

void CPageFrameHorSplitter::UpdateScrollBar(Axis& axis)
{
    const int range = m_pageSize.*axis.length;
    const int visible = ClientSize(m_container).*axis.length;
    axis.position = std::max(0, std::min(axis.position, range - visible));
    const SCROLLINFO info{
        sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, range, static_cast<UINT>(visible + 1), axis.position, 0};
    SetScrollInfo(axis.bar, SB_CTL, &info, TRUE);
}

MessageResult CPageFrameHorSplitter::OnScroll(const WindowMessage& message)
{
    Axis& axis = message.id == WM_HSCROLL ? m_horizontal : m_vertical;
    if (message.Control() != axis.bar)
        return NotHandled;

    // The requests for left and right have the numbers of those for up and down.
    switch (LOWORD(message.wParam))
    {
    case SB_LINEUP:
        ScrollTo(axis, axis.position - 1);
        break;
    case SB_LINEDOWN:
        ScrollTo(axis, axis.position + 1);
        break;
    case SB_PAGEUP:
        ScrollTo(axis, axis.position - PageStep(axis));
        break;
    case SB_PAGEDOWN:
        ScrollTo(axis, axis.position + PageStep(axis));
        break;
    case SB_THUMBTRACK:
        ScrollTo(axis, HIWORD(message.wParam));
        break;
    }
    return 0;
}

int CPageFrameHorSplitter::PageStep(const Axis& axis) const noexcept
{
    return ClientSize(m_container).*axis.length - Edges;
}

void CPageFrameHorSplitter::ScrollTo(Axis& axis, int position)
{
    const int end = m_pageSize.*axis.length - PageStep(axis);
    position = std::max(0, std::min(position, end));
    if (std::exchange(axis.position, position) == position)
        return;
    SetScrollPos(axis.bar, SB_CTL, position, TRUE);
    ScrollPageContainer();
}

void CPageFrameHorSplitter::ScrollIntoView(HWND control)
{
    const HWND page = TopChild(m_container, control);
    const HWND item = TopChild(page, control);
    if (!item)
        return;
    const RECT position = WindowPosition(item);
    Reveal(m_horizontal, position.left, position.right);
    Reveal(m_vertical, position.top, position.bottom);
}

void CPageFrameHorSplitter::Reveal(Axis& axis, int from, int to)
{
    const int visible = ClientSize(m_container).*axis.length;
    if (from < axis.position)
        ScrollTo(axis, from - RevealMargin);
    else if (to > axis.position + visible)
        ScrollTo(axis, std::min(from, to + RevealMargin - visible));
}

void CPageFrameHorSplitter::ScrollPageContainer()
{
    const int right = std::exchange(m_horizontal.scrolled, m_horizontal.position) - m_horizontal.position;
    const int down = std::exchange(m_vertical.scrolled, m_vertical.position) - m_vertical.position;
    if (right != 0 || down != 0)
        ScrollWindow(m_container, right, down, nullptr, nullptr);
}
