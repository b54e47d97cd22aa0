/*
 * Checks the binary block in which a handler saves its parameters and from which it restores them.
 * A block holds a count and then, for each parameter, its id, value and flags, with extra values
 * or private properties if the stream layout asks for them. The helpers build blocks by hand or
 * from a handler, and the tests load them into a fresh or restored DTM. Loading is all or nothing:
 * a refused block must leave the data set as it was.
 */
#include "foundation/Hex.h"
#include "foundation/Streams.h"
#include "tests/parameters/HandlerFixture.h"

#include <random>

namespace
{

using namespace handler_test;
using namespace ParameterFlags;

class HandlerStream : public HandlerFixture
{
protected:
    // Uses EXPECT because the ASSERT macros of GoogleTest need a function that returns void; after
    // a failed save the test therefore runs on with whatever bytes there are.
    CByteBuffer Save()
    {
        const auto stream = MakeMemoryStream();
        EXPECT_OK(dtm->SaveToStream(stream.get(), &done));
        EXPECT_TRUE(done);
        return BytesOf(stream.get());
    }

    // The temporary stream lives until the end of the full expression, so its raw pointer is valid
    // for the whole call.
    HRESULT Load(std::span<const BYTE> block) { return dtm->LoadFromStream(MakeMemoryStream(block).get(), &done); }

    // Writes the items one after another with no check that they form a valid block, which lets
    // tests build inconsistent ones.
    static CByteBuffer Block(std::initializer_list<Variant> items)
    {
        const auto stream = MakeMemoryStream();
        for (const Variant& item : items)
            EXPECT_OK(WriteVariantToStream(stream.get(), item));
        return BytesOf(stream.get());
    }

    static CByteBuffer BytesOf(IStream* stream)
    {
        Variant array;
        EXPECT_OK(StreamToSafeArray(stream, array));
        // The two iterators come from separate calls and match only because both calls view the
        // same array, which has to outlive the copy.
        return {ElementsOf<BYTE>(array).begin(), ElementsOf<BYTE>(array).end()};
    }
};

TEST_F(HandlerStream, TheBlockIsFixedByteForByte)
{
    for (const ULONG id : {Measured, Delay, Mode, Inputs})
        dtm->RemoveParameter(id);
    // 258 is 0x0102; its two bytes differ, so a change of byte order would show in the text.
    Set(Current, ParInfoAttribute::Value, L"258");
    dtm->SetStreamLayout({.privateProperties = true});

    Bstr hex;
    ASSERT_OK(BytesToHexString(Save(), hex));
    EXPECT_EQ(L"030002000000"
              L"130001000000"
              L"0800060000004D0031000000"
              L"130071000000"
              L"0000020000000000"
              L"1300E9030000"
              L"12000201"
              L"130071040000"
              L"0000020000000000",
              hex.str());
    // The DTM object itself is no stream, and saving to it has to be refused.
    EXPECT_RESULT(E_INVALIDARG, dtm->SaveToStream(dtm->core.object, &done));
}

TEST_F(HandlerStream, ValuesFlagsAndPropertiesComeBackWithoutNotice)
{
    dtm->SetStreamLayout({.privateProperties = true});
    Change(Tag, Variant(L"Pump"));
    dtm->ValidateAndChangeValue(Variant(Current), Word(900), &done);
    ASSERT_OK(dtm->SetPrivateProperty(Delay, L"Length", Word(4)));
    const Log saved = DataSet();
    // Placed after the data set is noted and before the save, so the comparison below holds only
    // if the transfer result leaves no trace in what is loaded.
    dtm->SetTransferResult(VARIANT_TRUE, Variant(Mode), Word(4), nullptr);
    const CByteBuffer block = Save();

    dtm = MakeTestDtm();
    // The layout belongs to the handler and not to the block, so the new DTM needs the same
    // setting to read the properties.
    dtm->SetStreamLayout({.privateProperties = true});
    ASSERT_OK(Load(block));
    EXPECT_TRUE(done);
    EXPECT_EQ(saved, DataSet());
    Variant length;
    EXPECT_OK(dtm->GetPrivateProperty(Delay, L"Length", length));
    EXPECT_EQ(L"VT_UI2 4", Describe(length));
    EXPECT_EQ(Log{}, TakeLog());
}

TEST_F(HandlerStream, ExtraValuesAndUnknownParametersAreSkipped)
{
    const Variant extra(L"extra");
    dtm->SetStreamLayout({.extraValues = true});
    // Three extra values stand between each value and its flags. The entry of the unknown
    // parameter must still be read in full, or the id of Delay would be looked for in the wrong
    // place.
    ASSERT_OK(Load(Block({Variant(2), Variant(Unknown), Variant(1.5), extra, extra, extra, Variant(ReadWrite),
                          Variant(Delay), Word(9), extra, extra, extra, Variant(ReadWrite | Changed)})));
    EXPECT_EQ(L"VT_UI2 9", ValueOf(Delay));
    EXPECT_EQ(Untouched | Changed, FlagsOf(Delay));
    EXPECT_EQ(L"VT_UI2 100", ValueOf(Current));
    EXPECT_FALSE(dtm->ParameterExists(Unknown));
}

TEST_F(HandlerStream, AValueOfAnotherTypeNeverBecomesAnotherNumber)
{
    // Delay is a VT_UI2 holding 5. A whole number or its text is converted if it fits; 70000 is
    // above 65535 and is kept in its own type with Invalid set, as is the text "many". Fractions,
    // booleans, empty values and arrays fail the load and leave the 5.
    const struct
    {
        Variant stored;
        HRESULT result;
        const wchar_t* value;
        ULONG flags;
    } cases[] = {
        {Variant(44), S_OK, L"VT_UI2 44", Untouched},
        {Variant(L"44"), S_OK, L"VT_UI2 44", Untouched},
        {Variant(70000), S_OK, L"VT_I4 70000", Untouched | Invalid},
        {Variant(L"many"), S_OK, L"VT_BSTR many", Untouched | Invalid},
        {Variant(4.4), E_FAIL, L"VT_UI2 5", Untouched},
        {Variant(true), E_FAIL, L"VT_UI2 5", Untouched},
        {Variant(L""), E_FAIL, L"VT_UI2 5", Untouched},
        {Variant(), E_FAIL, L"VT_UI2 5", Untouched},
        {MakeByteArray(CByteBuffer{44, 1}), E_FAIL, L"VT_UI2 5", Untouched},
    };
    for (const auto& test : cases)
    {
        // A new DTM for each case keeps the value and flags of the case before out of the result.
        dtm = MakeTestDtm();
        EXPECT_RESULT(test.result, Load(Block({Variant(1), Variant(Delay), test.stored, Variant(ReadWrite)})))
            << Describe(test.stored);
        EXPECT_EQ(test.value, ValueOf(Delay));
        EXPECT_EQ(test.flags, FlagsOf(Delay)) << Describe(test.stored);
    }
}

TEST_F(HandlerStream, ACutOrInconsistentBlockIsRefusedAndChangesNothing)
{
    Change(Tag, Variant(L"Pump"));
    const CByteBuffer whole = Save();
    const Variant flags(ReadWrite);
    // In turn: a negative count, a count far beyond the entries present, the same id twice, and a
    // text where the flags belong.
    std::vector<CByteBuffer> blocks{
        Block({Variant(-1), Variant(Delay), Word(9), flags}),
        Block({Variant(0x7FFFFFFF), Variant(Delay), Word(9), flags}),
        Block({Variant(2), Variant(Delay), Word(9), flags, Variant(Delay), Word(8), flags}),
        Block({Variant(1), Variant(Delay), Word(9), Variant(L"flags")}),
    };
    // Adds each proper beginning of a good block, from no bytes at all up to all but the last one.
    for (auto end = whole.begin(); end != whole.end(); ++end)
        blocks.emplace_back(whole.begin(), end);

    // The fresh DTM does not have the "Pump" stored in the cut blocks, so a value applied before
    // the end was found missing would show up.
    dtm = MakeTestDtm();
    const Log before = DataSet();
    for (const CByteBuffer& block : blocks)
    {
        ASSERT_TRUE(FAILED(Load(block))) << &block - blocks.data();
        ASSERT_FALSE(done);
        ASSERT_EQ(before, DataSet());
    }
}

TEST_F(HandlerStream, RandomDamageLeavesEveryValueTypedOrFlagged)
{
    const CByteBuffer whole = Save();
    const CParamCollection snapshot = dtm->Collection();
    const Log before = DataSet();
    // The fixed seed gives the same damage in each run, so a reported round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round)
    {
        CByteBuffer block = whole;
        const std::size_t position = random() % block.size();
        // Odd rounds write a byte from the full range. Even rounds stay below VT_VOID, so that
        // damage to a type number more often yields another small type number and gets further
        // into the reader.
        block[position] = static_cast<BYTE>(random() % (round % 2 ? 256 : VT_VOID));
        dtm->RestoreCollection(snapshot);
        if (FAILED(Load(block)))
        {
            ASSERT_EQ(before, DataSet()) << round;
        }
        // A block that still loads may have brought in odd values, but none may have a foreign
        // type without being flagged. The dump below must cope with them too.
        for (const ParInfo& parameter : dtm->Collection())
            ASSERT_TRUE(parameter.value.vt == parameter.varType || parameter.HasFlags(Invalid)) << round;
        Bstr document;
        ASSERT_OK(dtm->DumpParameters({}, DumpSelection::All, document)) << round;
    }
}

} // namespace
