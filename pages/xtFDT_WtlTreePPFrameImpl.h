#pragma once

#include "pages/DottedVertSplitter.h"
#include "pages/PageFrameHorSplitter.h"
#include "pages/xtFDT_TreePPFrameImpl.h"

// The windows of the tree frame, from top to bottom: the header, the tree beside the page pane, the buttons and the
// status strip.
class CxtFDT_WtlTreePPFrameImpl : public CxtFDT_TreePPFrameImpl
{
protected:
    using CxtFDT_TreePPFrameImpl::CxtFDT_TreePPFrameImpl;

private:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    HWND FindDialogItem(int id) const noexcept override;
    void OnPageShown(SIZE pageSize) override { m_pagePane.SetPageSize(pageSize); }
    SIZE FrameSizeAround(SIZE page) const noexcept override;
    void RevealFocus() override { m_pagePane.ScrollIntoView(GetFocus()); }

    void OnInitDialog();
    void OnSize();
    void LayOutButtons(SIZE frame);

    CDottedVertSplitter m_splitter;
    CPageFrameHorSplitter m_pagePane;
    HWND m_tree = nullptr;
};
