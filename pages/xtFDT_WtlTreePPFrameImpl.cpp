/*
 * Creates the child windows of the tree frame on WM_INITDIALOG and places them on WM_SIZE, from
 * one set of pixel constants. The tree and the page pane are children of the splitter, so OnSize
 * places the splitter and leaves the two inside it alone. FrameSizeAround reckons the other way
 * from the same constants, so a change to the layout must be made in both.
 */
#include "pages/xtFDT_WtlTreePPFrameImpl.h"

#include "activex/FrameResourceIds.h"

#include <algorithm>

namespace
{

// In pixels.
constexpr int HeaderHeight = 75;
constexpr int StatusHeight = 24;
constexpr int Gap = 2;
constexpr int TreeWidth = 200;
constexpr int SplitterBarWidth = 5;
constexpr int SplitterToBottom = 80;

constexpr int ButtonCount = 4; // OK, Cancel, Apply and Help
constexpr SIZE ButtonSize{75, 23};
constexpr int ButtonPitch = 91;
constexpr int ButtonsToBottom = 64;
constexpr int ButtonMargin = 7;

constexpr DWORD PaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;

} // namespace

MessageResult CxtFDT_WtlTreePPFrameImpl::ProcessWindowMessage(const WindowMessage& message)
{
    switch (message.id)
    {
    case WM_INITDIALOG:
        // Runs before the base class sees the message, which can then reach the tree and the page
        // pane through FindDialogItem.
        OnInitDialog();
        break;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_WINDOWPOSCHANGING:
        message.Data<WINDOWPOS>().cy = std::max(message.Data<WINDOWPOS>().cy, StatusHeight);
        return 0;
    }
    return CxtFDT_TreePPFrameImpl::ProcessWindowMessage(message);
}

HWND CxtFDT_WtlTreePPFrameImpl::FindDialogItem(int id) const noexcept
{
    if (id == IDC_PAGE_CONTAINER)
        return m_pagePane.PageContainer();
    // The tree is a child window of the splitter and is destroyed with it, so m_tree counts only
    // while the splitter has a handle.
    if (id == IDC_PAGE_TREE)
        return m_splitter.Handle() ? m_tree : nullptr;
    return Item(id);
}

void CxtFDT_WtlTreePPFrameImpl::OnInitDialog()
{
    const INITCOMMONCONTROLSEX treeClass{sizeof treeClass, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&treeClass);

    ThrowIfFailed(m_splitter.Create(Handle(), {.style = PaneStyle}));
    m_tree = CreateWindowOfClass(WC_TREEVIEWW, m_splitter.Handle(),
                                 {.style = PaneStyle | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                  .extendedStyle = WS_EX_CLIENTEDGE,
                                  .id = IDC_PAGE_TREE});
    ThrowIfFailed(m_pagePane.Create(m_splitter.Handle(), {.style = PaneStyle}));

    m_splitter.SetBarWidth(SplitterBarWidth);
    m_splitter.SetPosition(TreeWidth);
    m_splitter.SetPanes(m_tree, m_pagePane.Handle());
    OnSize();
}

void CxtFDT_WtlTreePPFrameImpl::OnSize()
{
    const auto [width, height] = WindowSize(Handle());
    PlaceWindow(Item(IDC_PPFRAME_STATUS), RectAt(0, height - StatusHeight, width, StatusHeight));
    PlaceWindow(Item(IDC_PPFRAME_HEADER), RectAt(0, 0, width, HeaderHeight));
    LayOutButtons({width, height});
    PlaceWindow(m_splitter.Handle(), {Gap, HeaderHeight + Gap, width - Gap, height - SplitterToBottom});
}

// OnSize backwards, before the user moves the splitter bar; without scroll bars, which the page does not need then.
SIZE CxtFDT_WtlTreePPFrameImpl::FrameSizeAround(SIZE page) const noexcept
{
    constexpr int pageEdges = CPageFrameHorSplitter::ContainerEdges;
    constexpr LONG buttonRow = ButtonPitch * (ButtonCount - 1) + ButtonSize.cx;
    // A page of 500 by 300 gives 4 + 200 + 5 + 500 = 709 by 75 + 2 + 80 + 300 = 457, plus
    // pageEdges each way. A page narrower than the button row is reckoned as 91 * 3 + 75 = 348
    // wide.
    return {2 * Gap + TreeWidth + SplitterBarWidth + pageEdges + std::max(page.cx, buttonRow),
            HeaderHeight + Gap + SplitterToBottom + pageEdges + page.cy};
}

void CxtFDT_WtlTreePPFrameImpl::LayOutButtons(SIZE frame)
{
    const auto buttons = Buttons();
    const int rowWidth = ButtonPitch * static_cast<int>(buttons.size() - 1) + ButtonSize.cx + ButtonMargin;
    // Four buttons give a rowWidth of 273 + 75 + 7 = 355, so in a frame 800 wide the first stands
    // at 222 + 7 = 229. In a frame narrower than the row, x starts at the margin and the row runs
    // out at the right.
    int x = std::max<int>(0, (frame.cx - rowWidth) / 2) + ButtonMargin;
    const int y = frame.cy - ButtonsToBottom;
    for (const HWND button : buttons)
    {
        PlaceWindowIf(y >= 0, button, RectAt(x, y, ButtonSize.cx, ButtonSize.cy));
        x += ButtonPitch;
    }
}
