#pragma once

#include "platform/SplitterWindow.h"

// The page pane: a splitter whose upper pane fills it and holds the page container, the parent of all page windows.
// It scrolls a page that is larger than itself.
class CPageFrameHorSplitter : public CSplitterWindow
{
public:
    CPageFrameHorSplitter() noexcept : CSplitterWindow(Bar::Horizontal) {}

    // In pixels: what the page container's edges take from the pane, on both sides together.
    static constexpr int ContainerEdges = 4;

    HWND PageContainer() const noexcept { return Handle() ? m_container : nullptr; }

    // Of the page that is shown.
    void SetPageSize(SIZE size);

    // Does nothing for a window that is not on a page.
    void ScrollIntoView(HWND control);

private:
    // One direction of scrolling, in pixels.
    struct Axis
    {
        LONG SIZE::*length;
        HWND bar = nullptr;
        int position = 0;
        int scrolled = 0; // the position that the page windows are at
    };

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    void UpdateLayout() override;

    void OnCreate();
    MessageResult OnScroll(const WindowMessage& message);
    void UpdateScrollBars();
    void UpdateScrollBar(Axis& axis);
    void ScrollTo(Axis& axis, int position);
    void Reveal(Axis& axis, int from, int to);
    void ScrollPageContainer();
    int PageStep(const Axis& axis) const noexcept;

    HWND m_container = nullptr;
    SIZE m_pageSize{};
    Axis m_horizontal{&SIZE::cx};
    Axis m_vertical{&SIZE::cy};
};
