/*
 * Checks what happens to a value on its way into a parameter: conversion to the parameter's type,
 * validation, storing, flags, audit and announcement. The same values go through several entry
 * points, which differ in what they log, mark and refuse. Expected results are compared with the
 * log, the parameter flags and a text picture of the data set. The last test covers progress
 * reports during a transfer.
 */
#include "tests/parameters/HandlerFixture.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace handler_test;
using namespace ParameterFlags;
using HandlerValues = HandlerFixture;

// Serves as the hook before and after a change and logs the value stored at that moment. The cast
// relies on the handler being a TestDtm. The E_FAIL is deliberate: the change must succeed all the
// same.
HRESULT NoteValue(IxtFdtParameterHandler4* handler, ULONG id)
{
    auto* dtm = static_cast<TestDtm*>(handler);
    dtm->Note(L"hook sees " + Describe(dtm->FindParameter(id)->value));
    return E_FAIL;
}

TEST_F(HandlerValues, AChangeIsAuditedStoredAnnouncedAndMarked)
{
    ParInfo hooked = DeviceParameter(Unknown, L"Hooked", 0, 99, 1);
    hooked.beforeChange = hooked.afterChange = NoteValue;
    dtm->AddParameter(hooked);

    ASSERT_OK(Change(Unknown, Variant(L"2")));
    // The order matters: the audit comes first, the first hook still sees 1, the second sees 2,
    // and the announcement closes the change. The text "2" has become a VT_UI2 by then.
    EXPECT_EQ((Log{L"audit Hooked (VT_UI2): 1 -> 2", L"hook sees VT_UI2 1", L"counter VT_UI2 1", L"hook sees VT_UI2 2",
                   L"changed 4711 VT_UI2 2"}),
              TakeLog());
    EXPECT_EQ(Untouched | ChangedInDtm, FlagsOf(Unknown));
    EXPECT_EQ(1, dtm->core.modifications);

    const auto transfer = dtm->BeginOnlineTransfer();
    ASSERT_OK(Change(Unknown, Word(3)));
    // Only the hook after the change could see 3, as the one before it would see 2; it must stay
    // silent while the transfer object exists.
    EXPECT_EQ(0, std::ranges::count(TakeLog(), L"hook sees VT_UI2 3"));
}

TEST_F(HandlerValues, OnlyAnEditOfAPersistentValueModifiesTheDataSet)
{
    // 100.0 converts to the value already stored, so the change is announced but neither audited
    // nor counted.
    EXPECT_OK(Change(Current, Variant(100.0)));
    EXPECT_EQ(Log{L"changed 1001 VT_UI2 100"}, TakeLog());

    EXPECT_OK(Change(Label, Variant(L"A & \"B\"")));
    EXPECT_EQ((Log{L"audit Label (VT_BSTR):  -> A & \"B\"", L"changed 2 VT_BSTR A & \"B\""}), TakeLog());
    // Label is audited, yet its change leaves the data set state at Default.
    EXPECT_EQ(DataSetState::Default, dtm->GetDataCounter());

    Variant value(L"42");
    // This path converts the text to 42 but writes no log entry, and the batch variant below also
    // leaves flags and modification count alone.
    EXPECT_OK(dtm->SetParameterValue(Variant(Delay), &value, nullptr));
    EXPECT_EQ(L"VT_UI2 42", ValueOf(Delay));
    EXPECT_EQ(Log{}, TakeLog());

    EXPECT_OK(dtm->SetParameterValueInBatch(Current, Word(200)));
    EXPECT_EQ(L"VT_UI2 200", ValueOf(Current));
    EXPECT_EQ(Untouched, FlagsOf(Current));
    EXPECT_EQ(0, dtm->core.modifications);
}

TEST_F(HandlerValues, AValueThatDoesNotConvertChangesNothing)
{
    const Log before = DataSet();
    // Current is a VT_UI2: 70000 is too large, -1 too small and "many" no number. The loop copies
    // each value because SetParameterValue takes a pointer to a variant that is not const.
    for (Variant value : {Variant(70000), Variant(-1), Variant(L"many")})
    {
        EXPECT_TRUE(FAILED(Change(Current, value)));
        EXPECT_TRUE(FAILED(dtm->SetParameterValue(Variant(Current), &value, nullptr)));
        EXPECT_TRUE(FAILED(dtm->ValidateAndChangeValue(Variant(Current), value, &done)));
        EXPECT_FALSE(done);
    }
    EXPECT_RESULT(E_INVALIDARG, Change(Unknown, Word(1)));
    EXPECT_EQ(before, DataSet());
    EXPECT_EQ(Log{}, TakeLog());
}

TEST_F(HandlerValues, ValidationAnswersInvalidAndChanged)
{
    constexpr ULONG Factor = 2000;
    constexpr ULONG Narrow = 2001;
    constexpr ULONG Even = 2002;
    // The stored 1.25 tests the tolerance for floating point: 1.2500001 counts as unchanged,
    // 1.2501 does not.
    dtm->AddParameter(MakeParInfo({.id = Factor, .varType = VT_R8, .maximum = Variant(2), .value = Variant(1.25)}));
    // The type information narrows the VT_I4 to the range of a VT_UI1, so 255 passes and 256 does
    // not.
    dtm->AddParameter(
        MakeParInfo({.id = Narrow,
                     .varType = VT_I4,
                     .typeInformation = Variant(L"<TypeInformation><Simple type='VT_UI1'/></TypeInformation>")}));
    // For a text the maximum is a length, here itself given as text: "abc" has three characters
    // and exceeds 2.
    dtm->AddParameter(MakeParInfo({.id = Even, .varType = VT_BSTR, .maximum = Variant(L"2")}));

    // Current accepts 10 to 500, both included. 0x10000 + 100 would become the valid 100 if it
    // were cut to 16 bits, and 0x10001 would become 1 for Mode. NAN needs its own row because it
    // compares false with both limits. Values that do not convert are answered with flags here,
    // not with an error.
    const std::tuple<ULONG, Variant, ULONG> cases[] = {
        {Current, Word(100), 0},
        {Current, Variant(L"100"), 0},
        {Current, Word(10), Changed},
        {Current, Word(500), Changed},
        {Current, Word(9), Changed | Invalid},
        {Current, Word(501), Changed | Invalid},
        {Current, Variant(0x10000 + 100), Changed | Invalid},
        {Current, Variant(NAN), Changed | Invalid},
        {Current, Variant(L""), Changed | Invalid},
        {Delay, Variant(L"many"), Changed | Invalid},
        {Delay, Variant(), Changed | Invalid},
        {Mode, Word(4), Changed},
        {Mode, Word(2), Changed | Invalid},
        {Mode, Variant(0x10001), Changed | Invalid},
        {Inputs, Word(0), 0},
        {Inputs, Word(7), Changed},
        {Inputs, Word(9), Changed | Invalid},
        {Tag, Variant(L"0123456789"), Changed},
        {Tag, Variant(L"0123456789A"), Changed | Invalid},
        {Even, Variant(L"abc"), Changed | Invalid},
        {Label, Variant(L"as long as anyone likes"), Changed},
        {Factor, Variant(1.2500001), 0},
        {Factor, Variant(1.2501), Changed},
        {Narrow, Variant(255), Changed},
        {Narrow, Variant(256), Changed | Invalid},
    };
    const Log before = DataSet();
    for (const auto& [id, value, expected] : cases)
    {
        ULONG flags = 0;
        EXPECT_OK(dtm->ValidateParameterValue(Variant(id), value, &flags)) << id << ' ' << Describe(value);
        // The answer contains the flags the parameter already has, with the outcome of the check
        // added.
        EXPECT_EQ(FlagsOf(id) | expected, flags) << id << ' ' << Describe(value);
    }
    EXPECT_EQ(before, DataSet());

    ULONG flags = 0;
    EXPECT_RESULT(E_INVALIDARG, dtm->ValidateParameterValue(Variant(Unknown), Word(1), &flags));
    // An unknown id fails, but the caller still gets flags that describe it as disabled.
    EXPECT_EQ(Disabled, flags);
}

TEST_F(HandlerValues, AnInvalidValueIsStoredAndFlaggedUnlessTheParameterIsDisabled)
{
    EXPECT_OK(dtm->ValidateAndChangeValue(Variant(Current), Word(900), &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(L"VT_UI2 900", ValueOf(Current));
    // Unlike a value that cannot be converted, 900 fits the type and only breaks the limit of 500,
    // so it is stored and flagged. A valid 400 then clears Invalid and keeps the other marks.
    EXPECT_EQ(Untouched | Invalid | Changed | ChangedInDtm, FlagsOf(Current));

    EXPECT_OK(dtm->ValidateAndChangeValue(Variant(Current), Word(400), &done));
    EXPECT_EQ(Untouched | Changed | ChangedInDtm, FlagsOf(Current));

    Set(Current, ParInfoAttribute::Flags, Untouched | Disabled);
    EXPECT_OK(dtm->ValidateAndChangeValue(Variant(Current), Word(20), &done));
    // A disabled parameter reports success although the 20 is dropped and 400 stays.
    EXPECT_TRUE(done);
    EXPECT_EQ(L"VT_UI2 400", ValueOf(Current));
}

TEST_F(HandlerValues, ProgressComesInStepsAndStopsWhenCancelled)
{
    for (int item = 0; item <= 200; ++item)
    {
        if (item == 40)
            dtm->CancelTransfer(&done);
        dtm->UpdateProgress(item, 200, L"Export");
    }
    // Of 200 items, number 2 is 1 percent, 12 is 6, 22 is 11 and 32 is 16, so after the first
    // percent a report comes every five. The next, 21 percent, would be due at item 42, but the
    // transfer is cancelled at 40.
    EXPECT_EQ((std::vector<short>{0, 1, 6, 11, 16}), dtm->core.progress);
}

} // namespace
