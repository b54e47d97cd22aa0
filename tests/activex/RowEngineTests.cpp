// What the engine can do beyond the device pages: other value types, kinds of control and dialog types.

#include "activex/ValueText.h"
#include "activex/xtFDT_BaseActiveXImpl.h"
#include "foundation/Enumerations.h"
#include "parameters/ParameterAccess.h"
#include "tests/support/DecimalComma.h"
#include "tests/support/Project.h"
#include "tests/support/ScreenWindow.h"

namespace
{

// The comma in "1,5" comes from the locale object, which has to outlive that check. True is
// written as the number of VARIANT_TRUE, -1, and 65535 as unsigned. Each byte gives two digits and
// a space, even the last. The 7 under %s must give its digits, where a plain printf would take it
// for a pointer.
TEST(ValueText, ValuesAreWrittenByTheirType)
{
    const BYTE bytes[] = {0x0A, 0xFF};
    const DecimalComma locale;
    EXPECT_EQ(L"-1", FormatValue(Variant(true), L"%d"));
    EXPECT_EQ(L"65535", FormatValue(Variant(USHORT{65535}), L"%d"));
    EXPECT_EQ(L"1,5", FormatValue(Variant(1.5), L"%.1f"));
    EXPECT_EQ(L"0A FF ", FormatValue(MakeByteArray(bytes), L""));
    EXPECT_EQ(L"7", FormatValue(Variant(7), L"%s"));
}

TEST(ValueText, EntriesAreReadIntoTheParametersType)
{
    const BYTE bytes[] = {0x0A, 0x1B, 0xC0};
    // Both 2.5 and 2,5 are read as 2.5, but a grouped 1.000,5 is refused. An exponent alone, e2,
    // counts as 1e2, which is 100. 256 is beyond a byte and -1 beyond an unsigned type, so both
    // are refused rather than wrapped. In 0a 1b:c the blank and the colon only separate, and the
    // lone last digit is the high half of its byte: C0.
    const struct
    {
        const wchar_t* text;
        VARTYPE type;
        const wchar_t* format;
        Variant value; // empty when refused
    } cases[] = {
        {L"2.5", VT_R8, L"%f", Variant(2.5)},
        {L"2,5", VT_R8, L"%f", Variant(2.5)},
        {L"1.000,5", VT_R8, L"%f", {}},
        {L"e2", VT_R4, L"%.1f", Variant(100.0f)},
        {L"-128", VT_I2, L"%d", Variant(SHORT{-128})},
        {L"256", VT_UI1, L"%d", {}},
        {L"-1", VT_UI4, L"%u", {}},
        {L"0x001F", VT_UI2, L"0x%04X", Variant(USHORT{31})},
        {L"0a 1b:c", VT_BYTES, L"", MakeByteArray(bytes)},
        {L"0G", VT_BYTES, L"", {}},
    };
    const DecimalComma locale;
    for (const auto& [text, type, format, expected] : cases)
    {
        Variant value;
        EXPECT_EQ(expected.vt != VT_EMPTY, SUCCEEDED(ParseValue(text, type, format, value))) << ToAnsi(text);
        // A refused entry must also leave the value empty, which the result code alone would not
        // show.
        EXPECT_EQ(Describe(expected), Describe(value)) << ToAnsi(text);
    }
}

TEST(ValueControl, EachKindReadsBackTheEntriesThatItShows)
{
    const wchar_t* const entries[] = {L"0;None", L"1;One", L"2;Two", L"4;Four", L"5;Both"};
    const Variant list = MakeBSTRArray(entries);
    CWindow parent;
    ASSERT_OK(parent.Create(nullptr, {.style = WS_POPUP}));
    const auto create = [&](const wchar_t* kind, DWORD style) {
        return CreateWindowOfClass(kind, parent.Handle(), {.style = WS_CHILD | style, .position = {0, 0, 99, 99}});
    };

    const HWND text = create(L"edit", ES_AUTOHSCROLL);
    for (const HWND window : {text, create(L"ComboBox", CBS_DROPDOWNLIST), create(L"ListBox", 0)})
    {
        const ValueControl control(window);
        EXPECT_OK(control.Fill(list, false));
        EXPECT_OK(control.ShowEntry(list, 4));
        EXPECT_EQ(4, control.ReadEntry(list));
        // No entry has the number 3. One and Two together do not make it here, since a single
        // entry has to match exactly.
        EXPECT_OK(control.ShowEntry(list, 3));
        EXPECT_EQ(std::nullopt, control.ReadEntry(list));
    }
    EXPECT_EQ(L"<Out of Range>", WindowText(text));

    for (const HWND window : {text, create(L"ListBox", LBS_MULTIPLESEL), create(L"Button", BS_AUTOCHECKBOX)})
    {
        const ValueControl control(window);
        EXPECT_OK(control.Fill(list, true));
        EXPECT_OK(control.ShowBits(list, 5));
        const auto saved = control.SaveContent();
        EXPECT_OK(control.ShowBits(list, 2));
        control.RestoreContent(saved.value());
        // The 5 that was saved must come back after the 2 shown in between. A check box has only
        // one state to keep, so it reads 1 for the same 5.
        EXPECT_EQ(control.IsCheckBox() ? 1u : 5u, control.ReadBits(list));
    }
    // An entry is shown when all its bits are set: in 5 (binary 101) those are 1, 4 and 5, but not
    // 2. None, which has no bits, is left out.
    EXPECT_EQ(L"One | Four | Both", WindowText(text));
}

// A dialog with one edit control for each row; the control's id is the parameter's.
class Dialog : public CxtFDT_BaseActiveXImpl, public CWindow
{
public:
    using CxtFDT_BaseActiveXImpl::Rows;
    using CxtFDT_BaseActiveXImpl::SendToSelf;
    using CxtFDT_BaseActiveXImpl::SetDialogState;

    Dialog(ULONG type, const std::vector<CActXParInfo>& rows) : CxtFDT_BaseActiveXImpl(rows)
    {
        StoreDialogType(type);
        ThrowIfFailed(Create(ScreenWindow(), {.style = WS_CHILD, .position = {0, 0, 200, 99}}));
        for (const CActXParInfo& row : rows)
            CreateWindowOfClass(L"Edit", Handle(), {.id = row.valueControlId, .position = {0, 0, 99, 20}});
        // Set last: until all the edit controls exist, DialogWindow gives null, so the messages
        // that arrive during Create meet an engine without a dialog.
        m_complete = true;
    }

    void FinalRelease() { Destroy(); }
    HWND Item(int id) const { return FindDialogItem(id); }

private:
    HWND DialogWindow() const noexcept override { return m_complete ? Handle() : nullptr; }
    MessageResult ProcessWindowMessage(const WindowMessage& message) override { return ProcessRowMessage(message); }

    bool m_complete = false;
};

class RowEngine : public ::testing::Test, protected Project
{
protected:
    static constexpr int Voltage = 1065;
    static constexpr int Frequency = 1069;

    RowEngine() { EXPECT_OK(OpenNew()); }

    static CActXParInfo RowOf(int id, ULONG options = 0)
    {
        return {.parameterId = static_cast<ULONG>(id),
                .valueControlId = id,
                .format = L"%d",
                .markerEnabled = true,
                .rowOptions = options};
    }

    ComPtr<Dialog> Open(ULONG type, const std::vector<CActXParInfo>& rows)
    {
        const auto dialog = MakeObject<Dialog>(type, rows);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_OK(dialog->SendToSelf(AXMSG_USER_LEVEL, Variant(UserLevel::Maintenance)));
        EXPECT_OK(dialog->Init(Dtm(), &ok));
        // A child of a hidden window does not count as visible, so without this step the check
        // that an unknown row is hidden would pass in any case.
        ShowWindow(dialog->Handle(), SW_SHOW);
        return dialog;
    }
};

TEST_F(RowEngine, WriteOnLeaveStoresOnlyAValidEntryAndTheMarkerSaysWhich)
{
    constexpr int Unknown = 77;
    const auto dialog = Open(DIALOG_TYPE_OFFLINE | DIALOG_TYPE_WRITE_ON_LEAVE, {RowOf(Voltage), RowOf(Unknown)});
    EXPECT_FALSE(IsWindowVisible(dialog->Item(Unknown)));
    // The order counts: a new project holds 380, which the refused 1000 must leave in place, and
    // then 400 replaces it. The marker is read before the focus goes, so it judges the text as
    // typed, not as stored.
    for (const auto& [text, marker, expected] : {std::tuple{L"1000", L"!", 380u}, {L"400", L"*", 400u}})
    {
        // The control must have the focus first, or moving it to the dialog would not be a leave.
        SetFocus(dialog->Item(Voltage));
        SetWindowTextW(dialog->Item(Voltage), text);
        EXPECT_EQ(marker, WindowText(dialog->Rows().front().markerWindow));
        SetFocus(dialog->Handle());
        ULONG stored = 0;
        EXPECT_OK(ReadParameterAttribute(Dtm(), Voltage, ParInfoAttribute::Value, stored));
        EXPECT_EQ(expected, stored);
    }
}

TEST_F(RowEngine, EachRowOfAMixedDialogFollowsItsOwnSource)
{
    const auto dialog =
        Open(DIALOG_TYPE_MIXED, {RowOf(Voltage, ROW_OPTION_OFFLINE), RowOf(Frequency, ROW_OPTION_ONLINE)});
    // Each parameter gets 11 in the project and 22 as its device value, and each row hears of both
    // changes. A row that followed the wrong source would show the other number.
    for (const ULONG id : {Voltage, Frequency})
    {
        EXPECT_OK(Edit(id, Variant(USHORT{11})));
        EXPECT_OK(WriteParameterAttribute(Dtm(), id, ParInfoAttribute::DeviceValue, Variant(USHORT{22})));
        for (const ActiveXMessage message : {AXMSG_DEVICE_VALUE_CHANGED, AXMSG_PARAMETER_CHANGED})
            EXPECT_OK(dialog->SendToSelf(message, MakeList({Variant(id), Variant()})));
    }
    EXPECT_EQ(L"11", WindowText(dialog->Item(Voltage)));
    EXPECT_EQ(L"22", WindowText(dialog->Item(Frequency)));
}

TEST_F(RowEngine, MalformedMessagesAreRefusedAndAReleasedDialogHearsNone)
{
    const auto dialog = Open(DIALOG_TYPE_OFFLINE, {RowOf(Voltage)});
    // AXMSG_ALLOW_EDIT takes a Boolean, not the number 0; AXMSG_PARAMETER_CHANGED takes a list,
    // not a bare id; and an empty list has no first element to read. Each mistake has a result of
    // its own.
    EXPECT_RESULT(E_INVALIDARG, dialog->SendToSelf(AXMSG_ALLOW_EDIT, Variant(0)));
    EXPECT_RESULT(E_UNEXPECTED, dialog->SendToSelf(AXMSG_PARAMETER_CHANGED, Variant(Voltage)));
    EXPECT_RESULT(DISP_E_BADINDEX, dialog->SendToSelf(AXMSG_PARAMETER_STATE, MakeList({})));
    EXPECT_RESULT(S_FALSE, dialog->SendToSelf(AXMSG_DATA_COUNTER, Variant(USHORT{1})));
    dialog->SetDialogState(DialogState::Released);
    // This message is well formed, so it is the Released state that explains the S_FALSE and the
    // edit control that stays writable.
    EXPECT_RESULT(S_FALSE, dialog->SendToSelf(AXMSG_ALLOW_EDIT, Variant(false)));
    EXPECT_FALSE(WindowStyle(dialog->Item(Voltage)) & ES_READONLY);
}

} // namespace
