#include "pages/DottedVertSplitter.h"

#include <cstdlib>

namespace
{

// In pixels.
constexpr int DotSize = 3;
constexpr int DotPitch = 6;
constexpr int HeightWithoutGrip = 55;
constexpr int UnnumberedId = -1;

} // namespace

MessageResult CDottedVertSplitter::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_CREATE)
    {
        for (HWND& dot : m_dots)
            dot = CreateWindowOfClass(L"STATIC", Handle(), {.extendedStyle = WS_EX_STATICEDGE, .id = UnnumberedId});
    }
    return CSplitterWindow::ProcessWindowMessage(message);
}

void CDottedVertSplitter::UpdateLayout()
{
    CSplitterWindow::UpdateLayout();

    const int room = ClientSize(Handle()).cy - HeightWithoutGrip;
    const int middle = (room - DotSize) / 2;
    int offset = -DotPitch * static_cast<int>(m_dots.size() / 2);
    for (const HWND dot : m_dots)
    {
        const bool fits = 2 * std::abs(offset) + DotSize <= room;
        PlaceWindowIf(fits, dot, RectAt(Position() + 1, middle + offset, DotSize, DotSize));
        offset += DotPitch;
    }
}
