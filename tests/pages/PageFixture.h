/*
 * Opens one registered property page in a real window and lets a test work its controls by
 * parameter id. OpenPage lays out the rows of the named page, finds the page's controls through
 * that layout and drives them with window messages, while Site records the status flags the page
 * reports. PageFixture supplies the project whose DTM such a page can be given, and OpenOnline
 * connects it when a test needs the relay. A page is sited, given its object and activated before
 * InitPage runs, an order that the constructor of OpenPage keeps.
 */
#pragma once

// A registered page in a plain property-page site, on the registered DTM.

#include "activex/DialogType.h"
#include "interfaces/ActiveXMessages.h"
#include "interfaces/DtmFunctions.h"
#include "pages/PageClasses.h"
#include "pages/PageLayout.h"
#include "platform/Handles.h"
#include "tests/pages/SettledConnection.h"
#include "tests/support/Project.h"
#include "tests/support/RelayScript.h"
#include "tests/support/ScreenWindow.h"

namespace page_fixture
{

inline constexpr COLORREF Red = RGB(255, 0, 0);
inline constexpr COLORREF Blue = RGB(0, 0, 255);

class Site : public IPropertyPageSite
{
public:
    using Interfaces = InterfaceList<IPropertyPageSite>;

    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        statuses.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    std::vector<DWORD> statuses;
};

class OpenPage
{
public:
    // Failing to create the window or the page throws, as no later step could work without them;
    // the steps after that report a failure and go on.
    OpenPage(std::string_view name, IUnknown* dtm, FunctionId function = OfflineParameterizeFunction)
        : m_rows(LayOutRows(Definition(name)))
    {
        ThrowIfFailed(m_window.Create(ScreenWindow(), {.position = Area}));
        ThrowIfFailed(CreateInstance(PageClassId(Definition(name)), page));
        EXPECT_OK(page->SetPageSite(site.get()));
        EXPECT_OK(page->SetObjects(1, &dtm));
        Activate();
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_OK(
            page.As<IxtFdtPropertyPageControl>()->InitPage(workbench::FunctionCallDocument(function).get(), dtm, &ok));
        EXPECT_TRUE(ok);
        EXPECT_OK(page->Show(SW_SHOW));
    }

    ~OpenPage()
    {
        // Runs while page, window and site still exist. The members are destroyed afterwards in
        // reverse order of declaration, so the page is let go before its site.
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_OK(page.As<IxtFdtPropertyPageControl>()->PrepareToReleasePage(&ok));
    }

    // Static, because the constructor needs it before any member exists. The name has to be in
    // PageTable, as the entry found is dereferenced directly.
    static const PageDefinition& Definition(std::string_view name)
    {
        return *std::ranges::find(PageTable, name, &PageDefinition::name);
    }

    void Activate() { EXPECT_OK(page->Activate(m_window.Handle(), &Area, TRUE)); }
    // Takes the first child of the host window, so nothing but the page may be created in there.
    HWND Dialog() const { return GetWindow(m_window.Handle(), GW_CHILD); }
    HWND Label(ULONG id) const { return GetDlgItem(Dialog(), RowOf(id).labelId); }
    HWND Value(ULONG id) const { return GetDlgItem(Dialog(), RowOf(id).ValueId()); }
    HWND Unit(ULONG id) const { return GetDlgItem(Dialog(), RowOf(id).UnitId()); }
    std::wstring Text(ULONG id) const { return WindowText(Value(id)); }
    bool IsDirty() const { return page->IsPageDirty() == S_OK; }

    // A read-only edit control still counts as enabled, so edit controls are judged by their style
    // and the other kinds by their enabled state.
    bool IsEditable(ULONG id) const
    {
        return HasWindowClass(Value(id), L"Edit") ? !(WindowStyle(Value(id)) & ES_READONLY)
                                                  : IsWindowEnabled(Value(id));
    }

    void Type(ULONG id, TextView text) const { SetWindowTextW(Value(id), text.c_str()); }

    void ChooseNext(ULONG id) const { SendMessageW(Value(id), WM_KEYDOWN, VK_DOWN, 0); }

    // Asks the dialog for colours as an edit control does before it paints, then reads back what
    // the handler left in the memory DC.
    COLORREF TextColor(ULONG id) const
    {
        const Unique<HDC, DeleteDC> dc(CreateCompatibleDC(nullptr));
        SendMessageW(Dialog(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.get()),
                     reinterpret_cast<LPARAM>(Value(id)));
        return GetTextColor(dc.get());
    }

    // Hands the key to the page without dispatching it, so the result tells whether the page used
    // it.
    HRESULT Press(WPARAM key) const
    {
        MSG message{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
        return page->TranslateAccelerator(&message);
    }

    ComPtr<Site> site = MakeObject<Site>();
    ComPtr<IPropertyPage> page;

private:
    static constexpr RECT Area{0, 0, 560, 740};

    const RowLayout& RowOf(ULONG id) const
    {
        return *std::ranges::find(m_rows, id, [](const RowLayout& row) { return row.parameter.id; });
    }

    std::vector<RowLayout> m_rows;
    CWindow m_window;
};

class PageFixture : public ::testing::Test, protected Project
{
protected:
    void TearDown() override { EXPECT_OK(Disconnect()); }

    void OpenOnline()
    {
        ASSERT_OK(OpenNew());
        ASSERT_OK(ConnectAndSettle(*this));
        ASSERT_EQ(DtmState::Online, State());
    }

    USHORT Stored(ULONG id) const
    {
        Variant value;
        EXPECT_OK(As<IxtFdtParameterHandler4>()->GetParameterValue(Variant(id), value.put()));
        EXPECT_EQ(VT_UI2, value.vt);
        return value.uiVal;
    }

    RelayScript script{Relay()};
};

} // namespace page_fixture
