/*
 * Checks how the parameter handler parses the relation and update directives of a source parameter
 * and what it does with them when the source changes. The fixture tests store directives as an
 * attribute or hand them straight to ProcessRelations, then trigger a change, a device value, a
 * batch or a reapply. Results are read from the parameters and from the log that the test DTM
 * fills. Taking the log also empties it, so a call with an unused result clears out what earlier
 * steps wrote.
 */
#include "tests/parameters/HandlerFixture.h"

namespace
{

using namespace handler_test;

class HandlerRelations : public HandlerFixture
{
protected:
    void Direct(ULONG id, const wchar_t* directives) { Set(id, ParInfoAttribute::Directives, directives); }

    // Hands the directives over with the call instead of storing them on the source, so a test can
    // try several texts in a row.
    HRESULT Run(ULONG source, const wchar_t* directives, ULONG flags = RelationFlags::DtmValue)
    {
        return dtm->ProcessRelations(source, directives, false, flags);
    }

    // Takes the complete log and then drops what does not match, so the other entries are lost for
    // later calls. This overload hides the inherited one; the using declaration below brings that
    // back, and the call inside needs it.
    Log TakeLog(std::wstring_view beginning)
    {
        Log log = TakeLog();
        std::erase_if(log, [&](const std::wstring& entry) { return !entry.starts_with(beginning); });
        return log;
    }
    using HandlerFixture::TakeLog;
};

// The text is cut at commas and a bracket does not end the list. In "update(1001)
// relation(2,1005)" the pieces after "update(" are "1001) relation(2" and "1005)", which read as
// 1001 and 1005. A kind without a target is dropped, as the 6 in "relation(5,1000,6)", and so are
// the pairs with kinds 0 and 12. Text that is no number reads as 0 in an update list.
TEST(Directives, BothPartsAreSplitAtEveryComma)
{
    const struct
    {
        const wchar_t* text;
        std::vector<ULONG> updates;
        std::vector<ULONG> kindsAndTargets;
    } cases[] = {
        {L"relation(2,1005, 7,1006)", {}, {2, 1005, 7, 1006}},
        {L"relation(5)", {}, {}},
        {L"relation(5,", {}, {}},
        {L"relation(5,1000,6)", {}, {5, 1000}},
        {L"relation(0,1,12,2,11,3", {}, {11, 3}},
        {L"update(1001,x)", {1001, 0}, {}},
        {L"relation(2,1005) update(1001,1002)", {1001, 1002}, {2, 1005}},
        {L"update(1001) relation(2,1005)", {1001, 1005}, {2, 1005}},
    };
    for (const auto& test : cases)
    {
        std::vector<ULONG> numbers;
        for (const Relation& relation : ParseRelations(test.text, 1, 1))
            numbers.insert(numbers.end(), {static_cast<ULONG>(relation.kind), relation.target});
        EXPECT_EQ(test.kindsAndTargets, numbers) << test.text;
        EXPECT_EQ(test.updates, ParseUpdateList(test.text)) << test.text;
    }
}

TEST_F(HandlerRelations, TargetsFollowTheirSource)
{
    // Kinds 5 to 8 copy the source's value into the target's value, default, maximum and minimum,
    // so the 42 set on 1002 turns up in 1000, 1001, 1003 and 1004.
    Direct(Delay, L"relation(5,1000,6,1001,7,1003,8,1004)");
    ASSERT_OK(Change(Delay, Word(42)));
    EXPECT_EQ(L"VT_UI2 42", ValueOf(Measured));
    EXPECT_EQ(L"VT_UI2 42", Describe(dtm->FindParameter(Current)->defaultValue));
    EXPECT_EQ(L"VT_UI2 42", Describe(dtm->FindParameter(Mode)->maximum));
    EXPECT_EQ(L"VT_UI2 42", Describe(dtm->FindParameter(Inputs)->minimum));

    TakeLog();
    // The 9 arrives as a device value this time, so the target is announced with "device" as well
    // and not with "changed".
    Direct(Delay, L"relation(7,1003)");
    ASSERT_OK(dtm->StoreDeviceValue(Delay, Word(9)));
    EXPECT_EQ((Log{L"device 1002 VT_UI2 9", L"device 1003 VT_UI2 9"}), TakeLog());

    Set(Current, ParInfoAttribute::Unit, L"A");
    // Kind 9 writes the unit and needs a text: the numeric value of Delay fails, the text of Tag
    // works.
    EXPECT_RESULT(E_FAIL, Run(Delay, L"relation(9,1001)"));
    EXPECT_OK(Run(Tag, L"relation(9,1001,9,1002)"));
    EXPECT_EQ((Log{L"changed 1001 VT_BSTR M1", L"changed 1002 VT_EMPTY"}), TakeLog());
    EXPECT_EQ(L"VT_BSTR M1", Describe(dtm->FindParameter(Current)->unit));
}

TEST_F(HandlerRelations, HooksDecideAccessAndEnumerations)
{
    const wchar_t* directives = L"relation(4,1003,2,1001,3,1002)";
    const Log before = DataSet();
    // No enumeration has been supplied yet, and the run that asks for one fails without touching
    // the data set.
    EXPECT_RESULT(E_INVALIDARG, Run(Tag, directives));
    EXPECT_EQ(before, DataSet());

    dtm->allow = false;
    dtm->enumeration = TextArray({L"1;Slow", L"0x10;Fast"});
    // The path uses the decimal id 16 although the entry is written as 0x10: the number is
    // normalised before its translation is looked up, giving "16;Schnell".
    dtm->translations[L"localization/DTM/EnumerationList/Enumeration[@id=\"1003\"]/EnumerationEntry[@id=\"16\"]"] =
        L"Schnell";
    EXPECT_OK(Run(Tag, directives));
    EXPECT_EQ((Log{L"info 1003 VT_EMPTY", L"state 1001 VT_EMPTY", L"state 1002 VT_EMPTY"}), TakeLog());
    // A refusal from the hook sets Disabled for kind 2 and clears Writable for kind 3. Allowing
    // again must undo both, which the last comparison with the earlier data set proves.
    EXPECT_EQ(Untouched | ParameterFlags::Disabled, FlagsOf(Current));
    EXPECT_EQ(Untouched & ~ParameterFlags::Writable, FlagsOf(Delay));
    const auto entries = ElementsOf<BSTR>(dtm->FindParameter(Mode)->enumeration);
    EXPECT_EQ((Log{L"1;Slow", L"16;Schnell"}), Log(entries.begin(), entries.end()));

    dtm->allow = true;
    EXPECT_OK(Run(Tag, directives));
    EXPECT_EQ(before, DataSet());
}

TEST_F(HandlerRelations, TheOutermostBatchReplaysEachRelationOnceByKind)
{
    // This close has no matching open and must not count. If it took the depth to -1, two opens
    // would give 1 and the first close below would already replay.
    dtm->SetRelationBatch(false);
    dtm->SetRelationBatch(true);
    dtm->SetRelationBatch(true);
    Run(Delay, L"relation(11,7,10,8,7,1003)");
    Run(Current, L"relation(7,1003,10,9,11,7,11,6)");
    dtm->SetRelationBatch(false);
    EXPECT_EQ(Log{}, TakeLog());
    dtm->SetRelationBatch(false);
    // Replay goes by kind: 7, then 10, then 11. The entry queued first is kept, so 1003 gets 5
    // from Delay and not 100 from Current, 10,8 displaces 10,9, and the repeated 11,7 runs once.
    EXPECT_EQ((Log{L"changed 1003 VT_UI2 5", L"done VT_UI4 8", L"notify VT_UI4 7", L"notify VT_UI4 6"}), TakeLog());
}

TEST_F(HandlerRelations, ReapplyingReadsNothingAndTheLowestSourceWins)
{
    dtm->core.state = DtmState::Online;
    Direct(Current, L"relation(1,1000,7,1003)");
    Direct(Delay, L"relation(7,1003) update(1004)");
    ASSERT_OK(dtm->ReapplyAllRelations());
    // Both sources claim the maximum of 1003, and 1001 wins over 1002, giving 100 and not 5.
    // Neither the read request for 1000 nor the update of 1004 appears, while the real change
    // below does request 1000.
    EXPECT_EQ((Log{L"changed 1003 VT_UI2 100", L"device 1003 VT_UI2 100"}), TakeLog());

    ASSERT_OK(Change(Current, Word(11)));
    EXPECT_EQ(Log{L"request read 1000"}, TakeLog(L"request"));

    // While relations are suspended the maximum of 1003 is left alone, but the update list still
    // causes its read of 1004.
    const auto suspended = dtm->SuspendRelations();
    ASSERT_OK(dtm->StoreDeviceValue(Delay, Word(9)));
    EXPECT_EQ((Log{L"device 1002 VT_UI2 9", L"read 1004"}), TakeLog());
}

TEST_F(HandlerRelations, ASourceThatWasNeverReadLeavesItsTarget)
{
    Direct(Delay, L"relation(5,1001)");
    // After the reset the source has no value from the device, so reapplying must leave 1001 at
    // its 100.
    dtm->ResetDeviceValues();
    ASSERT_OK(dtm->ReapplyAllRelations());
    EXPECT_EQ(L"VT_UI2 100", ValueOf(Current));
}

TEST_F(HandlerRelations, ValuesThatFollowEachOtherSettle)
{
    Direct(Current, L"relation(5,1002)");
    Direct(Delay, L"relation(5,1001)");
    EXPECT_OK(Change(Current, Word(33)));
    EXPECT_EQ(L"VT_UI2 33", ValueOf(Delay));
    // The 33 goes from 1001 to 1002; on the way back 1001 already holds 33 and the chain stops,
    // leaving two audited changes.
    EXPECT_EQ(2u, TakeLog(L"audit").size());
}

TEST_F(HandlerRelations, ReadsThatSetEachOtherOffEndInAFailure)
{
    dtm->core.state = DtmState::Online;
    dtm->device = {{Measured, 1}, {Current, 20}, {Delay, 3}};
    for (const wchar_t* back : {L"update(1001)", L"relation(1,1001)"})
    {
        Direct(Current, L"update(1002)");
        Direct(Delay, back);
        EXPECT_RESULT(E_FAIL, dtm->StoreDeviceValue(Current, Word(21))) << back;
        // The failure has to come early: fewer than ten events may be logged before the circle is
        // broken.
        EXPECT_LT(TakeLog(L"event").size(), 10u);
    }

    // Repeated reads without a circle are allowed. Each of the three reads of 1002 sets off one of
    // 1000, which makes six, and the final 1000 is the seventh.
    Direct(Current, L"update(1002,1002,1002,1000)");
    Direct(Delay, L"update(1000)");
    EXPECT_OK(Change(Current, Word(22)));
    EXPECT_EQ(7u, TakeLog(L"read").size());
}

} // namespace
