#pragma once

#include "platform/Window.h"

// A window that two of its children share, with a bar between them that the user can drag. The first pane keeps its
// size when the window changes. The panes' notifications go on to the parent.
class CSplitterWindow : public CWindow
{
public:
    enum class Bar
    {
        Vertical,   // panes left and right
        Horizontal, // panes above and below
    };

    explicit CSplitterWindow(Bar bar) noexcept : m_bar(bar) {}

    void SetPanes(HWND first, HWND second);

    // A bar without width cannot be dragged.
    void SetBarWidth(int pixels);

    // The size of the first pane, as far as the window has room for it.
    void SetPosition(int pixels);
    int Position() const noexcept { return Limited(m_position); }

protected:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;

    // Runs whenever the window's size or the position has changed.
    virtual void UpdateLayout();

private:
    // A drag shows an inverted bar; the panes follow when it ends.
    struct Drag
    {
        int grip; // from the bar's edge to the mouse
        int position;
    };

    int Along(POINT point) const noexcept { return m_bar == Bar::Vertical ? point.x : point.y; }
    int Length() const noexcept;
    int Limited(int position) const noexcept;
    RECT Stripe(int from, int to) const noexcept;
    bool IsOnBar(int offset) const noexcept;

    MessageResult OnSetCursor(const WindowMessage& message);
    void StartDrag(int mouse);
    void ContinueDrag(int mouse);
    void EndDrag(bool accept);
    void InvertBar(int position);

    Bar m_bar;
    HWND m_first = nullptr;
    HWND m_second = nullptr;
    int m_barWidth = 0;
    int m_position = 0;
    std::optional<Drag> m_drag;
};
