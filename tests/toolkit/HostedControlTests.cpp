// The row display and the status strip that the page frame hosts, here in a container of their own.

#include "interfaces/DtmStates.h"
#include "interfaces/FrameStatus.h"
#include "interfaces/ToolkitDisplay.h"
#include "parameters/ActXParInfo.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "tests/platform/InPlaceReactivation.h"
#include "tests/support/ScreenWindow.h"
#include "workbench/ControlSite.h"

namespace
{

// Names the row in the calls to the display and is also the id of its edit window, which
// GetDlgItem finds below.
constexpr LONG DeviceRow = 990;

// Stands in for the page that owns the display and notes the id of each event, in order of
// arrival.
class Owner : public Dual<IxtFDTParamGroupDisplayEvent, LIBID_XTFDTDISPLAY4Lib>
{
public:
    using Interfaces = InterfaceList<IxtFDTParamGroupDisplayEvent>;

    STDMETHODIMP OnDisplayEvent(LONG, LONG eventId, VARIANT) override
    {
        events.push_back(eventId);
        return S_OK;
    }

    std::vector<LONG> events;
};

// The texts of the control's windows, in their order.
Texts TextsOf(HWND host)
{
    Texts texts;
    // The first GW_CHILD goes from the host to the control's own window, the second to the first
    // window inside that one.
    for (HWND child = GetWindow(GetWindow(host, GW_CHILD), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts.push_back(WindowText(child));
    return texts;
}

TEST(HostedControls, ShowWhatTheyShowedWhenTheirContainerTakesTheirWindowAway)
{
    const auto owner = MakeObject<Owner>();
    // Searches anew on each call, because a window handle from before the reactivation can't be
    // relied on after it.
    const auto row = [](HWND host) { return GetDlgItem(GetWindow(host, GW_CHILD), DeviceRow); };
    const auto nothingMore = [](IUnknown*, HWND) {};
    const struct
    {
        CLSID clsid;
        std::function<void(IUnknown*, HWND)> use;
        Texts shown;
        std::function<void(IUnknown*, HWND)> check;
    } cases[] = {
        {CLSID_xtParamGroupDisplay,
         [&](IUnknown* control, HWND host) {
             const auto display = QueryAs<IxtFDTParamGroupDisplay>(control);
             VARIANT_BOOL ok = VARIANT_FALSE;
             ASSERT_OK(display->SetContainer(3001, AsUnknown(owner.get()), &ok));
             ASSERT_OK(display->SetParameter(DeviceRow, Bstr(L"Device").get(), Bstr(L"%s").get(), &ok));
             ASSERT_OK(display->ShowValue(DeviceRow, Variant(L"QMR07")));
             ASSERT_OK(display->SetState(DeviceRow, ROW_STATE_EDITABLE));
             // Changes the text as a user's typing would, so the value shown differs from the one
             // given to ShowValue.
             SetWindowTextW(row(host), L"QMR07 at pump 4");
         },
         {L"Device", L"QMR07 at pump 4"},
         [&](IUnknown* control, HWND host) {
             // The text alone doesn't prove that the row is whole: it must also still be editable,
             // give the typed text as its value, and report to its owner.
             EXPECT_FALSE(WindowStyle(row(host)) & ES_READONLY);
             Variant value;
             EXPECT_OK(QueryAs<IxtFDTParamGroupDisplay>(control)->GetValue(DeviceRow, value.put()));
             EXPECT_EQ(Describe(value), L"VT_BSTR QMR07 at pump 4");
             // Leaves only what the next line causes. Exactly one ValueEntered means that the
             // owner is still connected, and connected once.
             owner->events.clear();
             SetWindowTextW(row(host), L"QMR07");
             EXPECT_EQ(owner->events, std::vector{static_cast<LONG>(DisplayEvent::ValueEntered)});
         }},
        {CLSID_xtFrameControl,
         [](IUnknown* control, HWND) {
             const auto status = QueryAs<IxtFdtFrameControl>(control);
             ASSERT_OK(status->SetState(static_cast<LONG>(StatusItem::Connection),
                                        static_cast<LONG>(ConnectionStatus::Connected)));
             ASSERT_OK(status->SetState(static_cast<LONG>(StatusItem::DataSet),
                                        static_cast<LONG>(DataSetState::ValidModified)));
         },
         {L" Connected", L" ", L" Data set: modified"},
         nothingMore},
    };
    for (const auto& [clsid, use, shown, check] : cases)
    {
        ComPtr<IUnknown> control;
        ASSERT_OK(CreateInstance(clsid, control));
        HWND host = nullptr;
        ASSERT_OK(workbench::CreateFrameControlHost(ScreenWindow(), RectAt(0, 0, 600, 75), control.get(), host));
        use(control.get(), host);
        // Compared before the reactivation too, so that a text that was never shown isn't mistaken
        // for one that was lost.
        EXPECT_EQ(TextsOf(host), shown);

        ReactivateInPlace(control.get());
        EXPECT_EQ(TextsOf(host), shown);
        check(control.get(), host);
        // Destroyed while the control is still referenced; the ComPtr lets go of it at the end of
        // the round.
        DestroyWindow(host);
    }
}

} // namespace
