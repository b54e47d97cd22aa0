#pragma once

#include "pages/xtFDT_BasePPFrameImpl.h"

#include <commctrl.h>

// A page frame in which the user chooses the page in a tree. A page's title is its path, separated by backslashes.
class CxtFDT_TreePPFrameImpl : public CxtFDT_BasePPFrameImpl
{
public:
    STDMETHODIMP OnActiveXMessage(VARIANT messageId, VARIANT data) override;

protected:
    using CxtFDT_BasePPFrameImpl::CxtFDT_BasePPFrameImpl;

    virtual bool IncludePageInTree(std::size_t /*index*/) { return true; }
    virtual void OnPageShown(SIZE pageSize) = 0;

    // In pixels: the frame's size at which a page of this size fits its page area.
    virtual SIZE FrameSizeAround(SIZE page) const noexcept = 0;

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;

private:
    // The data of a tree item is the index of its page, or this.
    static constexpr LPARAM Folder = -1;

    // Selects the page whose index is in wParam, after the tree's notification that asked for it is over.
    static constexpr UINT WM_SELECT_PAGE = WM_APP;

    // In pixels.
    struct Layout
    {
        SIZE frame;
        SIZE parent;
    };

    void InitPageSelector() override;
    void RestorePageSelector() override;
    void SelectPage(std::size_t index) override;
    SIZE LaidOutSize() override { return LayOut().frame; }
    Layout LayOut();
    void SizeToPages();
    void ActivatePages();
    void FillTree();
    void RebuildPageTree();
    void OnLanguageChanged();

    HTREEITEM InsertPagePath(HTREEITEM parent, std::wstring_view path, LPARAM page);
    HTREEITEM FindChildItem(HTREEITEM parent, std::wstring_view text) const;
    HTREEITEM FirstPageItem(HTREEITEM item) const;
    LPARAM ItemData(HTREEITEM item) const;
    void SetBold(HTREEITEM item, bool bold);

    MessageResult OnTreeNotification(const NMTREEVIEWW& notification);
    void OnTreeSelChanging();
    void OnTreeSelChanged(bool byKeyboard);
    std::optional<std::size_t> GetSelectedPageIndex(bool byKeyboard);

    std::vector<HTREEITEM> m_pageItems; // by page; null for a page that is not in the tree
    std::optional<std::size_t> m_selectedPage = 0;
    bool m_selectionLocked = false;
};
