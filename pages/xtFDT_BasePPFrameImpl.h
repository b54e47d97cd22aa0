#pragma once

#include "activex/xtFDT_BaseActiveXImplEx.h"
#include "interfaces/ToolkitDialogs.h"

#include <array>

template <class I>
using DialogObjectsDual = Dual<I, LIBID_XTFDTDLGOBJECTSLib>;

// A control that is the site of its property pages and commits them with OK, Cancel and Apply. How the user chooses
// a page is left to the derived classes.
class CxtFDT_BasePPFrameImpl : public CxtFDT_BaseActiveXImplEx,
                               public DialogObjectsDual<IPPFrameCtrl>,
                               public DialogObjectsDual<IPPFrameStyle>,
                               public DialogObjectsDual<_IMessageMediatorEvents>,
                               public IPropertyPageSite
{
public:
    using Interfaces = InterfaceList<IPPFrameCtrl, IPPFrameStyle, _IMessageMediatorEvents, IPropertyPageSite,
                                     CxtFDT_BaseActiveXImplEx::Interfaces>;

    // IxtFdtActiveX4
    STDMETHODIMP Init(IUnknown* dtm, VARIANT_BOOL* ok) override;
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL* ok) override;

    // IOleObject
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;

    // IPPFrameCtrl
    STDMETHODIMP SetObject(IUnknown* object) override;
    STDMETHODIMP AllowApply(LONG allow) override;
    STDMETHODIMP SetCaption(BSTR caption) override;
    STDMETHODIMP SetInfo(LONG value, BSTR text) override;

    // IPPFrameStyle
    STDMETHODIMP GetButton(LONG index, HWND* button) override;
    STDMETHODIMP EnableButton(LONG index, LONG enable) override;
    STDMETHODIMP ShowButton(LONG index, LONG show) override;
    STDMETHODIMP SetButtonText(LONG index, BSTR text) override;

    // IPropertyPageSite; TranslateAccelerator is also that of IOleInPlaceActiveObject
    STDMETHODIMP OnStatusChange(DWORD flags) override;
    STDMETHODIMP GetLocaleID(LCID* lcid) override;
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG* message) override;

    // _IMessageMediatorEvents
    STDMETHODIMP OnMessage(MSG* message) override;

protected:
    struct PageInfo
    {
        std::wstring title;
        SIZE size{};
    };

    struct Page
    {
        ComPtr<IPropertyPage> object; // null when the class could not be created
        PageInfo info;
        bool attached = false; // has the frame as its site
        bool initialized = false;
    };

    using CxtFDT_BaseActiveXImplEx::CxtFDT_BaseActiveXImplEx;

    // Lets the user choose among the loaded pages, and creates their windows.
    virtual void InitPageSelector() = 0;

    // The same in a new window, for the page that was chosen in the old one.
    virtual void RestorePageSelector() = 0;

    // In pixels: the size at which the frame lays itself out, also while it has no window.
    virtual SIZE LaidOutSize() = 0;

    // Chooses a page as the user would.
    virtual void SelectPage(std::size_t index) = 0;

    // Brings the control that has the focus into view.
    virtual void RevealFocus() = 0;

    // The pages: xtFDT_BasePPFrameImpl.cpp

    static HRESULT ReadPageInfo(IPropertyPage& page, PageInfo& info);

    // Never resized once loaded: a Page& stays valid through any call.
    std::span<Page> Pages() noexcept { return m_pages; }

    // Before the pages are loaded, of pages made for the moment.
    SIZE LargestPageSize() const;

    // Hides the current page and shows this one. False when it cannot be initialised, or is no longer wanted by then.
    bool ShowPage(Page& page);

    HWND PageContainer() const noexcept;
    HWND PageTree() const noexcept;

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    HRESULT CreateControlWindow(HWND parent, const RECT& position) override;
    void OnMouseActivate() override;

    // The buttons: xtFDT_BasePPFrameButtons.cpp

    // OK, Cancel, Apply and Help.
    std::array<HWND, 4> Buttons() const noexcept;
    void OnCloseRefused() override;

private:
    enum class Direction
    {
        Forward,
        Backward,
    };

    // What the buttons show that their dialog resource does not.
    struct ButtonState
    {
        bool enabled;
        std::wstring text;
    };

    bool IsClosed() const noexcept { return GetDialogState() == DialogState::Released || !Handle(); }
    bool IsOpen() const noexcept
    {
        return !m_pages.empty() && Parameters() && GetDialogState() != DialogState::Released;
    }
    void RestoreWindow();
    HRESULT LoadPages();
    HRESULT AttachPage(Page& page);
    void DetachPages();
    HRESULT InitPage(Page& page);
    HRESULT InitPages();
    HRESULT StartMediation();
    void StopMediation();
    void OnDestroy();

    static bool IsUsable(HWND button) noexcept;
    bool OnButtonClicked(int id);

    // False when the frame has to stay open.
    bool OnOK();
    bool OnCancel();

    void OnApply();
    void OnHelp();
    bool HasDirtyPage();
    bool ApplyPages();
    void BeginClosing();
    void PostPendingClose();
    void RestorePageFocus();

    // The keyboard: xtFDT_BasePPFrameKeyboard.cpp

    HWND FirstUsableButton(Direction direction) const noexcept;
    HWND ButtonRowEntry(Direction direction) const noexcept;
    void SetDefaultButton(Direction direction);
    void FocusFirstButton();
    bool PressDefaultButton();
    bool HasFocusInPage() const noexcept;
    HRESULT RouteKey(MSG& message);
    HRESULT OnKeyDown(MSG& message);
    HRESULT OnTabKey(MSG& message);
    HRESULT AskPage(MSG& message);
    HRESULT AskPageThenDialog(MSG& message);
    HRESULT AskDialogManager(MSG& message);

    std::vector<Page> m_pages;
    Page* m_currentPage = nullptr;
    ComPtr<IUnknown> m_editedObject;
    ComPtr<IMessageMediator> m_mediator;
    DWORD m_mediatorCookie = 0;

    bool m_allowApply = true;
    bool m_busy = false;            // a button's work is under way; it can pump messages
    bool m_closing = false;         // the user has dealt with the edits through OK or Cancel
    bool m_closeSuppressed = false; // the frame application is closing the control already
    bool m_closePending = false;    // the close that OK or Cancel began is yet to be asked for

    std::array<std::optional<ButtonState>, 4> m_keptButtons; // while there is no window
    Bstr m_caption;
    Bstr m_infoText;
    LONG m_infoValue = 0;
};
