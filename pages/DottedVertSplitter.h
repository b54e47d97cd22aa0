#pragma once

#include "platform/SplitterWindow.h"

#include <array>

// The splitter between the page tree and the pages, with a grip of dots on its bar.
class CDottedVertSplitter : public CSplitterWindow
{
public:
    CDottedVertSplitter() noexcept : CSplitterWindow(Bar::Vertical) {}

private:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    void UpdateLayout() override;

    std::array<HWND, 5> m_dots{};
};
