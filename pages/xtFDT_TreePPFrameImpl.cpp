#include "pages/xtFDT_TreePPFrameImpl.h"

#include "activex/FrameResourceIds.h"
#include "foundation/FdtVariant.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

constexpr wchar_t PathSeparator = L'\\';
constexpr std::size_t MaximumItemText = 1000;

// In pixels: what the frame's parent gets beyond the frame's size.
constexpr int ParentMargin = 20;

// How large the client area of a window can become and still be seen whole. Without a window, the screen's.
SIZE VisibleRoom(HWND window) noexcept
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT limit = monitor.rcWork;
    for (HWND inner = window; WindowStyle(inner) & WS_CHILD; inner = GetParent(inner))
    {
        WINDOWINFO parent{};
        parent.cbSize = sizeof parent;
        GetWindowInfo(GetParent(inner), &parent);
        limit.right = std::min(limit.right, parent.rcClient.right);
        limit.bottom = std::min(limit.bottom, parent.rcClient.bottom);
    }

    RECT outer{};
    GetWindowRect(window, &outer);
    const SIZE client = ClientSize(window);
    return {client.cx + std::max(0L, limit.right - outer.right), client.cy + std::max(0L, limit.bottom - outer.bottom)};
}

} // namespace

STDMETHODIMP CxtFDT_TreePPFrameImpl::OnActiveXMessage(VARIANT messageId, VARIANT data)
try
{
    ULONG message = 0;
    RETURN_HR_IF(E_FAIL, FAILED(VariantToULONG(messageId, message)));
    if (message == AXMSG_RELATION_DONE)
    {
        if (HasDialogType(DIALOG_TYPE_OFFLINE))
            RebuildPageTree();
        return S_OK;
    }
    if (message == AXMSG_LANGUAGE)
        OnLanguageChanged();
    RETURN_IF_FAILED(HandleActiveXMessage(static_cast<ActiveXMessage>(message), data));
    return S_OK;
}
CATCH_RETURN()

MessageResult CxtFDT_TreePPFrameImpl::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_NOTIFY && message.Data<NMHDR>().idFrom == IDC_PAGE_TREE)
        return OnTreeNotification(message.Data<NMTREEVIEWW>());
    if (message.id == WM_HELP)
        return TRUE;
    if (message.id == WM_SELECT_PAGE)
    {
        SelectPage(message.wParam);
        return TRUE;
    }
    if (message.id == WM_INITDIALOG || message.id == WM_DESTROY)
        m_selectionLocked = message.id == WM_DESTROY;
    return CxtFDT_BasePPFrameImpl::ProcessWindowMessage(message);
}

// Filling the tree

void CxtFDT_TreePPFrameImpl::InitPageSelector()
{
    FillTree();
    SizeToPages();
    ActivatePages();
}

void CxtFDT_TreePPFrameImpl::RestorePageSelector()
{
    FillTree();
    ActivatePages();
    if (m_selectedPage)
        SelectPage(*m_selectedPage);
}

void CxtFDT_TreePPFrameImpl::ActivatePages()
{
    const SIZE largest = LargestPageSize();
    const RECT area = RectAt(0, 0, largest.cx, largest.cy);
    for (const Page& page : Pages())
    {
        if (page.object)
            page.object->Activate(PageContainer(), &area, TRUE);
    }
}

// The longest page is several screens high. Growth stops where the buttons would go out of sight; the page scrolls.
CxtFDT_TreePPFrameImpl::Layout CxtFDT_TreePPFrameImpl::LayOut()
{
    const SIZE wanted = FrameSizeAround(LargestPageSize());
    const auto [parent, position] = WindowPlacement();
    const SIZE room = VisibleRoom(parent);
    return {{std::min(wanted.cx, room.cx - position.left),
             std::min(wanted.cy + GetSystemMetrics(SM_CYCAPTION), room.cy - position.top)},
            {std::min(wanted.cx + ParentMargin, room.cx), std::min(wanted.cy + ParentMargin, room.cy)}};
}

void CxtFDT_TreePPFrameImpl::SizeToPages()
{
    const Layout layout = LayOut();
    ResizeClientArea(Handle(), layout.frame);
    ResizeClientArea(GetParent(Handle()), layout.parent);
}

void CxtFDT_TreePPFrameImpl::FillTree()
{
    const ScopedValue locked(m_selectionLocked, true);
    TreeView_DeleteAllItems(PageTree());
    m_pageItems.assign(Pages().size(), nullptr);
    for (std::size_t index = 0; index < Pages().size(); ++index)
    {
        if (Pages()[index].object && IncludePageInTree(index))
            m_pageItems[index] = InsertPagePath(nullptr, Pages()[index].info.title, static_cast<LPARAM>(index));
    }
}

void CxtFDT_TreePPFrameImpl::RebuildPageTree()
{
    if (!PageTree() || !QueryDtm<IxtFdtParameterHandler4>())
        return;
    for (Page& page : Pages())
    {
        if (page.object)
            ReadPageInfo(*page.object, page.info);
    }
    FillTree();
    const HTREEITEM item = m_selectedPage && !Pages().empty() ? m_pageItems[*m_selectedPage] : nullptr;
    TreeView_SelectItem(PageTree(), item ? item : TreeView_GetRoot(PageTree()));
}

void CxtFDT_TreePPFrameImpl::OnLanguageChanged()
{
    if (!PageTree())
        return;
    RebuildPageTree();
    RedrawNow(Handle());
    CheckCyclicUpdate();
}

HTREEITEM CxtFDT_TreePPFrameImpl::InsertPagePath(HTREEITEM parent, std::wstring_view path, LPARAM page)
{
    const std::size_t separator = path.find(PathSeparator);
    const bool isLast = separator == path.npos;
    std::wstring text(path.substr(0, separator));

    TVINSERTSTRUCTW insertion{};
    insertion.hParent = parent;
    insertion.hInsertAfter = TVI_LAST;
    TVITEMW& item = insertion.item;
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    item.state = item.stateMask = TVIS_EXPANDED;
    item.pszText = text.data();
    item.lParam = isLast ? page : Folder;

    item.hItem = FindChildItem(parent, text);
    if (!item.hItem)
        item.hItem = TreeView_InsertItem(PageTree(), &insertion);
    else if (isLast)
        TreeView_SetItem(PageTree(), &item);
    return isLast ? item.hItem : InsertPagePath(item.hItem, path.substr(separator + 1), page);
}

HTREEITEM CxtFDT_TreePPFrameImpl::FindChildItem(HTREEITEM parent, std::wstring_view text) const
{
    const HWND tree = PageTree();
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child; child = TreeView_GetNextSibling(tree, child))
    {
        wchar_t buffer[MaximumItemText] = L"";
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = child;
        item.pszText = buffer;
        item.cchTextMax = std::size(buffer);
        if (TreeView_GetItem(tree, &item) && item.pszText == text)
            return child;
    }
    return nullptr;
}

// The selection

void CxtFDT_TreePPFrameImpl::SelectPage(std::size_t index)
{
    if (index < m_pageItems.size() && m_pageItems[index])
        TreeView_SelectItem(PageTree(), m_pageItems[index]);
}

MessageResult CxtFDT_TreePPFrameImpl::OnTreeNotification(const NMTREEVIEWW& notification)
{
    if (m_selectionLocked)
        return FALSE;
    if (notification.hdr.code == TVN_SELCHANGINGW)
        OnTreeSelChanging();
    if (notification.hdr.code == TVN_SELCHANGEDW)
        OnTreeSelChanged(notification.action == TVC_BYKEYBOARD);
    return FALSE;
}

void CxtFDT_TreePPFrameImpl::OnTreeSelChanging()
{
    SetBold(TreeView_GetSelection(PageTree()), false);
}

// A folder shows its first page and passes the selection on to it, but not under the arrow keys, which could then
// never get above a folder.
std::optional<std::size_t> CxtFDT_TreePPFrameImpl::GetSelectedPageIndex(bool byKeyboard)
{
    const HTREEITEM selected = TreeView_GetSelection(PageTree());
    const HTREEITEM pageItem = FirstPageItem(selected);
    if (!pageItem)
        return std::nullopt;
    // By page: the tree can be filled anew before the message arrives, and its items with it.
    if (pageItem != selected && !byKeyboard)
        PostMessageW(Handle(), WM_SELECT_PAGE, static_cast<WPARAM>(ItemData(pageItem)), 0);
    return ItemData(pageItem);
}

void CxtFDT_TreePPFrameImpl::OnTreeSelChanged(bool byKeyboard)
{
    m_selectedPage = GetSelectedPageIndex(byKeyboard);
    if (m_selectedPage)
    {
        Page& page = Pages()[*m_selectedPage];
        if (!ShowPage(page))
            return;
        OnPageShown(page.info.size);
    }
    // Asked again: showing a page calls the DTM, whose messages can rebuild the tree.
    SetBold(TreeView_GetSelection(PageTree()), true);
}

HTREEITEM CxtFDT_TreePPFrameImpl::FirstPageItem(HTREEITEM item) const
{
    while (item && ItemData(item) == Folder)
        item = TreeView_GetChild(PageTree(), item);
    return item;
}

LPARAM CxtFDT_TreePPFrameImpl::ItemData(HTREEITEM item) const
{
    TVITEMW query{};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    return TreeView_GetItem(PageTree(), &query) ? query.lParam : Folder;
}

void CxtFDT_TreePPFrameImpl::SetBold(HTREEITEM item, bool bold)
{
    TVITEMW change{};
    change.mask = TVIF_STATE;
    change.hItem = item;
    change.stateMask = TVIS_BOLD;
    change.state = bold ? TVIS_BOLD : 0;
    if (item)
        TreeView_SetItem(PageTree(), &change);
}
