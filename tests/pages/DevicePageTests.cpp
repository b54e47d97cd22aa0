/*
 * Drives the DTM's property pages as a user and a frame would, and compares what a page shows with
 * the data set and with a simulated relay. Most tests first open a DTM, offline with OpenNew or
 * connected with OpenOnline, and then a page on it; they type or choose entries and call Apply.
 * Offline, Apply stores raw integers in the data set, which Stored reads back; online it writes
 * the relay's registers and leaves the data set as it was. Faults and hooks for the relay must be
 * set before the step that causes the request they are meant for.
 */
#include "foundation/Enumerations.h"
#include "interfaces/Module.h"
#include "parameters/ParameterFlags.h"
#include "tests/pages/PageFixture.h"
#include "tests/support/DecimalComma.h"

#include <set>

namespace
{

using namespace page_fixture;
using DevicePage = PageFixture;

constexpr ULONG OutputStatus = 1006; // a bit list
// Kept in thousandths: raw 7 shows as 0.007.
constexpr ULONG LeakageCurrent = 1016;
constexpr ULONG MotorType = 1062; // a value list
constexpr ULONG Voltage = 1065;   // 0 to 999, 380 at first
constexpr ULONG Current = 1066;   // 0.0 to 840.0, 0.5 at first
// Kept in hundredths: raw 107 shows as 1.07, or as 1,07 with a decimal comma.
constexpr ULONG ServiceFactor = 1068;
constexpr ULONG Frequency = 1069; // the last row of its page

// Walks the whole page table, so a page added there is checked without a change here: its
// registration, its type information, its texts and each of its rows.
TEST_F(DevicePage, EveryPageIsRegisteredAndShowsEachOfItsRows)
{
    ASSERT_OK(OpenNew());
    for (const PageDefinition& definition : PageTable)
    {
        SCOPED_TRACE(definition.name);
        const std::wstring name = FromAnsi(definition.name);
        CLSID clsid{};
        ComPtr<ITypeInfo> coclass;
        EXPECT_OK(CLSIDFromProgID((L"QMR07_R20A." + name + L".1").c_str(), &clsid));
        EXPECT_EQ(PageClassId(definition), clsid);
        EXPECT_OK(LoadTypeInfo(LIBID_QMR07_R20ALib, clsid, coclass.put()));

        const OpenPage open(definition.name, Dtm());
        PROPPAGEINFO info{};
        ASSERT_OK(open.page->GetPageInfo(&info));
        // GetPageInfo hands its strings to the caller, who has to free them, so they get owners
        // before the first check.
        const TaskMemory<wchar_t> title(info.pszTitle), help(info.pszHelpFile), doc(info.pszDocString);
        EXPECT_EQ(FromAnsi(definition.title), title.get());
        EXPECT_EQ(name + L" Your Help String", doc.get());
        for (const ULONG id : definition.rows)
        {
            const DeviceParameter& parameter = *FindDeviceParameter(id);
            EXPECT_EQ(parameter.name, WindowText(open.Label(id)));
            EXPECT_EQ(parameter.unit, WindowText(open.Unit(id)));
            EXPECT_EQ(parameter.writable, open.IsEditable(id)) << id;
            EXPECT_TRUE(IsWindowVisible(open.Value(id))) << id;
            // A row must end above the height that the page reports, or a frame that sizes its
            // window by that height would cut it off.
            EXPECT_LT(WindowPosition(open.Value(id)).bottom, info.size.cy);
        }
        // Filling the rows must not count as an edit by the user.
        EXPECT_FALSE(open.IsDirty());
    }
}

TEST_F(DevicePage, OfflineEditsReachTheDataSetOnlyWithApply)
{
    ASSERT_OK(OpenNew());
    const OpenPage open("D21", Dtm());
    EXPECT_EQ(L"Three-Phase", open.Text(MotorType));
    EXPECT_EQ(L"380", open.Text(Voltage));
    EXPECT_EQ(L"0.5", open.Text(Current));
    EXPECT_EQ(L"1.15", open.Text(ServiceFactor));

    // Moves the list from raw 0, Three-Phase, to raw 1, which Apply stores below.
    open.ChooseNext(MotorType);
    open.Type(Voltage, L"400");
    open.Type(Current, L"12.34");
    // Blue marks an entry that is changed but not yet applied; the data set still has 380 at this
    // point.
    EXPECT_EQ(Blue, open.TextColor(Voltage));
    EXPECT_TRUE(open.IsDirty());
    EXPECT_EQ(380, Stored(Voltage));

    EXPECT_OK(open.page->Apply());
    EXPECT_EQ(1, Stored(MotorType));
    EXPECT_EQ(400, Stored(Voltage));
    // One decimal is kept: 12.34 becomes raw 123, and the row then shows the stored 12.3 instead
    // of the text typed.
    EXPECT_EQ(123, Stored(Current));
    EXPECT_EQ(L"12.3", open.Text(Current));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), open.TextColor(Voltage));
    // Three edits give a single dirty report: the site hears of changes of state, not of each
    // entry.
    EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_CLEAN}), open.site->statuses);
}

// Both comma and point are accepted as the decimal sign in either locale, but grouped digits are
// refused, since 1,234.5 has both signs.
TEST_F(DevicePage, AnEntryIsTheNumberThatTheUserMeantOrIsRefusedInEitherLocale)
{
    constexpr int Refused = -1;
    // Several refused numbers would pass if they were cut to 16 bits: 65537, -65535 and 4294967297
    // all leave 1, and so does 6553.7, which is raw 65537. At the other end, 0.05 is half a step
    // and rounds up to raw 1.
    const struct
    {
        ULONG id;
        const wchar_t* text;
        int raw;
    } cases[] = {
        {Current, L"1,5", 15},          {Current, L"2.5", 25},         {Current, L"0.05", 1},
        {Current, L" 840 ", 8400},      {Current, L"840.1", Refused},  {Current, L"6553.7", Refused},
        {Current, L"-1", Refused},      {Current, L"-0.1", Refused},   {Current, L"1.#INF", Refused},
        {Current, L"1e99", Refused},    {Current, L"nan", Refused},    {Current, L"12abc", Refused},
        {Current, L"1,234.5", Refused}, {Current, L"1 2", Refused},    {Current, L"", Refused},
        {ServiceFactor, L"1,07", 107},  {Voltage, L"999", 999},        {Voltage, L"1000", Refused},
        {Voltage, L"65537", Refused},   {Voltage, L"-65535", Refused}, {Voltage, L"4294967297", Refused},
        {Voltage, L"1,5", Refused},     {Voltage, L"1.5", Refused},    {Voltage, L"&H10", Refused},
        {Voltage, L"abc", Refused},     {Voltage, L"", Refused},
    };
    ASSERT_OK(OpenNew());
    for (const bool german : {false, true})
    {
        // Declared before the page, so that the locale is in force when the page opens and
        // outlasts it.
        std::optional<DecimalComma> locale;
        if (german)
            locale.emplace();
        const OpenPage open("D21", Dtm());
        // The German pass starts from what the English one stored: its entry 1,07 replaced the
        // initial 1.15.
        EXPECT_EQ(german ? L"1,07" : L"1.15", open.Text(ServiceFactor));
        for (const auto& [id, text, raw] : cases)
        {
            SCOPED_TRACE(ToAnsi(text) + (german ? " in German" : " in English"));
            // Kept to put a valid text back after a refused entry; otherwise that entry would make
            // Apply fail in the next case too.
            const std::wstring shown = open.Text(id);
            const USHORT before = Stored(id);
            open.Type(id, text);
            EXPECT_EQ(raw == Refused, open.TextColor(id) == Red);
            // Typing counts even if the value stays the same: in the German pass 999 and 1,07 are
            // already stored, yet the page must turn dirty.
            EXPECT_TRUE(raw != Refused || open.IsDirty());
            EXPECT_RESULT(raw == Refused ? E_FAIL : S_OK, open.page->Apply());
            EXPECT_EQ(raw == Refused ? before : raw, Stored(id));
            if (raw != Refused)
                continue;
            // A failed Apply takes the user to the entry that it refused.
            EXPECT_EQ(open.Value(id), GetFocus());
            open.Type(id, shown);
            EXPECT_OK(open.page->Apply());
        }
    }
}

// The C runtime is shared with every component of the process, and any of them may set its locale.
TEST_F(DevicePage, AnEntryIsStoredAsTypedWhateverLocaleTheRuntimeIsIn)
{
    // Halves round up by the decimal digits typed, not by their binary value: 1.005 times 100 is
    // slightly below 100.5 in a double, yet raw 101 is expected. The texts shown keep the point,
    // whatever the runtime's locale.
    const struct
    {
        ULONG id;
        const wchar_t* text;
        USHORT raw;
        const wchar_t* shown;
    } cases[] = {
        {Current, L"12.5", 125, L"12.5"}, {Current, L"0.45", 5, L"0.5"},     {Current, L"12.45", 125, L"12.5"},
        {Current, L"0.5", 5, L"0.5"},     {Current, L"840", 8400, L"840.0"}, {ServiceFactor, L"1.005", 101, L"1.01"},
    };
    ASSERT_OK(OpenNew());
    const RuntimeDecimalComma locale;
    // Without the comma locale in force, the cases would pass and prove nothing.
    ASSERT_TRUE(locale.IsSet());
    const OpenPage open("D21", Dtm());
    for (const auto& [id, text, raw, shown] : cases)
    {
        SCOPED_TRACE(ToAnsi(text));
        open.Type(id, text);
        EXPECT_OK(open.page->Apply());
        EXPECT_EQ(raw, Stored(id));
        EXPECT_EQ(shown, open.Text(id));
    }
}

// As the data set keeps a stored value that did not convert, with the invalid flag.
TEST_F(DevicePage, AScaledRowShowsAValueOfAnotherTypeAsItsTextAndInvalid)
{
    // 70000 does not fit in the 16 bits of a raw value. The text must appear unscaled: Current
    // shows 70000, not 7000.0.
    const std::pair<Variant, const wchar_t*> cases[] = {
        {Variant(70000.0), L"70000.000000"}, {Variant(L"many"), L"many"}, {Variant(70000), L"70000"}};
    ASSERT_OK(OpenNew());
    const auto parameters = As<IxtFdtParameterInfo>();
    for (const auto& [stored, text] : cases)
    {
        SCOPED_TRACE(ToAnsi(text));
        for (const ULONG id : {Current, Voltage})
        {
            // The flags are read first, so that Invalid is added to those that the parameter
            // already has.
            Variant flags;
            ASSERT_OK(parameters->GetParameterAttribute(Variant(id), Variant(ParInfoAttribute::Flags), flags.put()));
            ASSERT_OK(parameters->SetParameterAttribute(Variant(id), Variant(ParInfoAttribute::Value), stored));
            ASSERT_OK(parameters->SetParameterAttribute(Variant(id), Variant(ParInfoAttribute::Flags),
                                                        Variant(flags.ulVal | ParameterFlags::Invalid)));
        }
        const OpenPage open("D21", Dtm());
        EXPECT_EQ(text, open.Text(Voltage));
        EXPECT_EQ(text, open.Text(Current));
        EXPECT_EQ(Red, open.TextColor(Current));
    }
}

TEST_F(DevicePage, OnlineEditsGoToTheRelayAndARefusedOneStaysChanged)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    // The relay now has 123.4 while the data set keeps 0.5, so the two can be told apart below.
    Relay().registers[Current] = 1234;
    const OpenPage open("D21", Dtm(), OnlineParameterizeFunction);
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_OK(As<IxtFdtParameterHandler4>()->ReadDeviceParameterSync(Variant(Current), &done));
    EXPECT_EQ(L"123.4", open.Text(Current));

    open.ChooseNext(MotorType);
    open.Type(Voltage, L"400");
    open.Type(Current, L"0.5"); // what the data set has, but not the relay
    // Fails one write only; the second Apply sends the same value and succeeds.
    script.Fail(WriteOf(Voltage, 400), Fault::DpV1Error);
    EXPECT_TRUE(FAILED(open.page->Apply()));
    // A refused row does not hold up the others: both of them reach the relay and lose their mark,
    // and only Voltage stays changed.
    EXPECT_EQ(1, Relay().registers[MotorType]);
    EXPECT_EQ(5, Relay().registers[Current]);
    EXPECT_EQ(Blue, open.TextColor(Voltage));
    EXPECT_NE(Blue, open.TextColor(Current));
    EXPECT_TRUE(open.IsDirty());

    Relay().log.clear();
    EXPECT_OK(open.page->Apply());
    // The second Apply sends just the row that is still changed, not those the relay has already
    // taken.
    EXPECT_EQ(Texts{WriteOf(Voltage, 400)}, Relay().log);
    EXPECT_FALSE(open.IsDirty());
    EXPECT_EQ(380, Stored(Voltage));

    open.Type(Voltage, L"500");
    // Releasing the connection locks the rows, and Apply must then fail, because the entry 500 has
    // nowhere to go.
    EXPECT_OK(Disconnect());
    EXPECT_FALSE(open.IsEditable(Voltage));
    EXPECT_RESULT(E_FAIL, open.page->Apply());
}

TEST_F(DevicePage, ARowThatWasNotReadFromTheRelayShowsNoValue)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    script.Fail(ReadOf(Voltage), Fault::DpV1Error);
    script.Fail(ReadOf(ServiceFactor), Fault::Abort);
    const OpenPage open("D21", Dtm(), OnlineParameterizeFunction);
    EXPECT_EQ(L"0.5", open.Text(Current));
    // The two faults differ in reach. The error on Voltage costs only that row, as Current behind
    // it was still read; the abort at ServiceFactor also leaves Frequency empty, though no fault
    // was set for it.
    for (const ULONG id : {Voltage, ServiceFactor, Frequency})
        EXPECT_EQ(L"", open.Text(id)) << id;

    const OpenPage outputs("D23", Dtm(), OnlineParameterizeFunction);
    // The list has no items at all, which differs from a status that was read with no bit set.
    EXPECT_EQ(0, SendMessageW(outputs.Value(OutputStatus), LB_GETCOUNT, 0, 0));
    Relay().registers[OutputStatus] = 1;
    ASSERT_OK(Disconnect());
    ASSERT_OK(Connect());
    // A new connection makes the open pages read again. Raw 1 has one bit set, hence one selected
    // item.
    EXPECT_TRUE(PumpUntil([&] { return SendMessageW(outputs.Value(OutputStatus), LB_GETSELCOUNT, 0, 0) == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return open.Text(Voltage) == L"380"; }));
}

TEST_F(DevicePage, AnEntryMadeWhileApplyWaitsForTheRelayKeepsThePageDirty)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    const OpenPage open("D21", Dtm(), OnlineParameterizeFunction);
    open.Type(Current, L"2");
    // Types into Voltage while the write of Current, 2.0 or raw 20, is under way, so this entry
    // comes too late for the running Apply.
    script.While(WriteOf(Current, 20), [&] { open.Type(Voltage, L"400"); });
    // Success here would tell the frame that everything is applied, while 400 is still waiting.
    EXPECT_RESULT(E_FAIL, open.page->Apply());
    EXPECT_TRUE(open.IsDirty());
    EXPECT_OK(open.page->Apply());
    EXPECT_EQ(400, Relay().registers[Voltage]);
}

TEST_F(DevicePage, TheReadingsAreShownAndSubscribedWhileTheirPageShows)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    const OpenPage open("D01", Dtm(), OnlineParameterizeFunction);
    // Set after the page opened, so the values can only arrive by its repeated reading. 5 is bits
    // 0 and 2, which selects the first and third items: x-x-.
    Relay().registers[OutputStatus] = 5;
    Relay().registers[LeakageCurrent] = 7;
    EXPECT_TRUE(PumpUntil([&] { return open.Text(LeakageCurrent) == L"0.007"; }));
    std::wstring selected;
    for (int item = 0; item < 4; ++item)
        selected += SendMessageW(open.Value(OutputStatus), LB_GETSEL, item, 0) ? L'x' : L'-';
    EXPECT_EQ(L"x-x-", selected);
    EXPECT_FALSE(open.IsDirty());

    const auto subscriptions = [&] {
        Variant list;
        EXPECT_OK(open.page.As<IxtFdtActiveXInfo>()->GetInformation(Variant(ControlInfoRequest::CyclicUpdates), &list));
        return ElementsOf<VARIANT>(list).size();
    };
    EXPECT_EQ(53u, subscriptions());
    EXPECT_OK(open.page->Show(SW_HIDE));
    // Hiding the page must end its subscriptions, or the relay would be polled for readings that
    // nobody sees.
    EXPECT_EQ(0u, subscriptions());
}

TEST_F(DevicePage, AReadingFollowsARunningMotorAndLeavesTheDataSetAlone)
{
    constexpr ULONG RmsCurrent = 1002;
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    Relay().motorRuns = true;
    const OpenPage open("D01", Dtm(), OnlineParameterizeFunction);

    // What the relay answered last: every later read of another value moves this one on.
    std::wstring answered;
    std::set<std::wstring> shown;
    Relay().onTransaction = [&, wasAsked = false](const auto& transaction) mutable {
        // The exchange yields the flag of the transaction before, so the register is sampled one
        // transaction after a read of RmsCurrent.
        if (std::exchange(wasAsked, transaction.parameterId == RmsCurrent))
            answered = FormatBSTR(L"%.1f", Relay().registers[RmsCurrent] / 10.0);
        return Fault::None;
    };
    // Waits for one answered value on the page, then for a second, different one; the set ignores
    // repeats, so a reading that stands still does not pass.
    for (std::size_t count = 1; count <= 2; ++count)
    {
        EXPECT_TRUE(PumpUntil([&] {
            if (!answered.empty() && open.Text(RmsCurrent) == answered)
                shown.insert(answered);
            return shown.size() >= count;
        }));
    }
    // The hook refers to locals that are destroyed before the page is, so it has to go while they
    // still exist.
    Relay().onTransaction = nullptr;
    EXPECT_FALSE(open.IsDirty());
    EXPECT_EQ(0, Stored(RmsCurrent));
    EXPECT_EQ(0u, Relay().Writes());
    EXPECT_EQ(0, Relay().overlappingRequests);
}

TEST_F(DevicePage, AnObserverCannotEdit)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt12, L"observer"));
    const OpenPage open("D21", Dtm());
    EXPECT_FALSE(open.IsEditable(Voltage));
    EXPECT_FALSE(open.IsEditable(MotorType));
    open.Type(Voltage, L"400");
    // The result does not matter here, only that the data set keeps 380.
    open.page->Apply();
    EXPECT_EQ(380, Stored(Voltage));
}

TEST_F(DevicePage, LosingTheDataSetLockEndsEditingWhichNotEvenEscapeBringsBack)
{
    ASSERT_OK(OpenNew());
    const OpenPage open("D21", Dtm());
    SetFocus(open.Value(Voltage));
    open.Type(Voltage, L"400");
    // Another user takes the lock while the entry 400 is pending; it must not be stored any more.
    EXPECT_OK(As<IFdtEvents>()->OnLockDataSet(SystemTag(), Bstr(L"somebody").get()));
    EXPECT_RESULT(E_FAIL, open.page->Apply());
    EXPECT_EQ(380, Stored(Voltage));
    EXPECT_OK(open.Press(VK_ESCAPE));
    EXPECT_FALSE(open.IsEditable(Voltage));

    // Only this message from the container gives the editing back.
    EXPECT_OK(As<IxtFdtActiveXContainer>()->SendActiveXMessage(Variant(AXMSG_ALLOW_EDIT), Variant(true)));
    EXPECT_TRUE(open.IsEditable(Voltage));
}

TEST_F(DevicePage, TabWalksThePageAndEscapeUndoesAnEntry)
{
    ASSERT_OK(OpenNew());
    const OpenPage open("D21", Dtm());
    SetFocus(open.Value(MotorType));
    EXPECT_OK(open.Press(VK_TAB));
    EXPECT_EQ(open.Value(Voltage), GetFocus());
    // Tab selects the whole text of the row it enters: from 0 to 3 for the three characters of
    // 380.
    EXPECT_EQ(MAKELONG(0, 3), SendMessageW(GetFocus(), EM_GETSEL, 0, 0));

    open.Type(Voltage, L"x");
    // S_FALSE leaves the key to the frame, whose default button Return may press.
    EXPECT_RESULT(S_FALSE, open.Press(VK_RETURN));
    EXPECT_OK(open.Press(VK_ESCAPE));
    EXPECT_EQ(L"380", open.Text(Voltage));
    EXPECT_NE(Red, open.TextColor(Voltage));

    // The value changes behind the page, so Escape must now go back to 230 and not to the 380
    // shown earlier.
    EXPECT_OK(Edit(Voltage, Variant(USHORT{230})));
    EXPECT_OK(open.Press(VK_ESCAPE));
    EXPECT_EQ(L"230", open.Text(Voltage));

    // Sent while Voltage has the focus, which is where PPN_RESTOREFOCUS must bring it back after
    // the move to Frequency.
    SendMessageW(open.Dialog(), WM_SETCURSOR, reinterpret_cast<WPARAM>(open.Dialog()), HTCLIENT);
    SetFocus(open.Value(Frequency));
    // On the last row the page passes Tab on, so that the focus can leave for the frame's own
    // controls.
    EXPECT_RESULT(S_FALSE, open.Press(VK_TAB));
    SendMessageW(open.Dialog(), WM_COMMAND, MAKEWPARAM(0, PPN_RESTOREFOCUS), 0);
    EXPECT_EQ(open.Value(Voltage), GetFocus());
}

TEST_F(DevicePage, ANewWindowShowsTheRowsAgainWithTheEntriesNotYetApplied)
{
    ASSERT_OK(OpenNew());
    OpenPage open("D21", Dtm());
    open.ChooseNext(MotorType);
    open.Type(Current, L"12.34");
    open.Type(ServiceFactor, L"9.99"); // too large
    open.Type(Voltage, L"400");        // which the DTM then replaces
    const std::wstring motorType = open.Text(MotorType);
    EXPECT_OK(open.page->Deactivate());
    // Deactivate destroyed the window, so there is nothing to show until the page is activated
    // again.
    EXPECT_RESULT(E_UNEXPECTED, open.page->Show(SW_SHOW));
    EXPECT_OK(Edit(Voltage, Variant(USHORT{230})));

    open.Activate();
    EXPECT_EQ(L"230", open.Text(Voltage));
    EXPECT_EQ(motorType, open.Text(MotorType));
    EXPECT_EQ(L"12.34", open.Text(Current));
    EXPECT_EQ(L"9.99", open.Text(ServiceFactor));
    EXPECT_EQ(Blue, open.TextColor(Current));
    EXPECT_EQ(Red, open.TextColor(ServiceFactor));
    EXPECT_TRUE(open.IsDirty());
    // The page stayed dirty across both windows, so the site got no second report.
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, open.site->statuses);

    // Replaces the entry that is too large, which would make Apply fail.
    open.Type(ServiceFactor, L"1.2");
    EXPECT_OK(open.page->Apply());
    EXPECT_EQ(1, Stored(MotorType));
    EXPECT_EQ(123, Stored(Current));
    EXPECT_EQ(120, Stored(ServiceFactor));
    EXPECT_EQ(230, Stored(Voltage));
}

TEST_F(DevicePage, ANewWindowOfAnOnlinePageShowsWhatTheRelayLastSaid)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    Relay().registers[Voltage] = 400;
    OpenPage open("D21", Dtm(), OnlineParameterizeFunction);
    ASSERT_EQ(L"400", open.Text(Voltage));
    ASSERT_EQ(L"Three-Phase", open.Text(MotorType));
    open.ChooseNext(MotorType);
    ASSERT_EQ(L"Single-Phase", open.Text(MotorType));

    for (const bool connected : {true, false})
    {
        SCOPED_TRACE(connected ? "connected" : "released");
        if (!connected)
        {
            ASSERT_OK(Disconnect());
        }
        EXPECT_OK(open.page->Deactivate());
        // Meanwhile a relation may give the list its entries in another order.
        const std::wstring entries[] = {connected ? L"1;Single-Phase" : L"0;Three-Phase",
                                        connected ? L"0;Three-Phase" : L"1;Single-Phase"};
        EXPECT_OK(As<IxtFdtParameterInfo>()->SetParameterAttribute(
            Variant(MotorType), Variant(ParInfoAttribute::Enumeration), MakeBSTRArray(entries)));

        open.Activate();
        // The relay's last answer stays even after the release; the page does not fall back to the
        // data set.
        EXPECT_EQ(L"400", open.Text(Voltage));
        EXPECT_EQ(connected, open.IsEditable(Voltage));
        // The list is filled afresh: entries added to the old ones would make four.
        EXPECT_EQ(2, SendMessageW(open.Value(MotorType), CB_GETCOUNT, 0, 0));
        EXPECT_EQ(L"Single-Phase", open.Text(MotorType));
        EXPECT_EQ(connected, open.TextColor(MotorType) == Blue); // a locked row shows a change by its marker only
        EXPECT_TRUE(open.IsDirty());
    }
}

} // namespace
