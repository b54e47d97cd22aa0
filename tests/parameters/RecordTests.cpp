/*
 * Checks the records behind the handler: parameter definitions, the collection that holds them,
 * and the packers that turn records into variant arrays and back. The tests cover conversion to
 * the declared type, ordering and duplicates, copying by attribute mask, and unpacking of data
 * with wrong types. Packers describe their members once, in Serialize, and use that for both
 * directions.
 */
#include "parameters/ParamCollection.h"
#include "parameters/ParamUpdateInfo.h"
#include "parameters/ProgressEvent.h"
#include "tests/support/Testing.h"

namespace
{

TEST(ParInfoTest, ADefinitionIsConvertedToItsType)
{
    const ParInfo parameter = MakeParInfo({.name = Bstr(L"Current"),
                                           .varType = VT_UI2,
                                           .minimum = Variant(-70000),
                                           .maximum = Variant(500.0),
                                           .defaultValue = Variant(L"7"),
                                           .value = Variant(70000)});
    // -70000 does not fit a VT_UI2 and keeps its own type, whereas 500.0 and "7" are converted. A
    // value that does not fit, like 70000, is left empty. The device value starts out as the
    // default.
    EXPECT_EQ(L"VT_I4 -70000", Describe(parameter.minimum));
    EXPECT_EQ(L"VT_UI2 500", Describe(parameter.maximum));
    EXPECT_EQ(L"VT_UI2 7", Describe(parameter.deviceValue));
    EXPECT_EQ(L"VT_EMPTY", Describe(parameter.value));
    EXPECT_EQ(L"Current", parameter.stringId.str());
}

TEST(ParamCollectionTest, KeepsIdOrderAndTheFirstRecordOfAnId)
{
    CParamCollection parameters;
    parameters.Add({.origin = ParameterOrigin::Device, .id = 1000, .name = Bstr(L"first")});
    parameters.Add({.id = 4});
    parameters.Add({.id = 990});
    // A second record with a known id is no error, but the first one stays.
    EXPECT_OK(parameters.Add({.id = 1000, .name = Bstr(L"second")}));

    EXPECT_EQ((std::vector<ULONG>{4, 990, 1000}), parameters.Ids());
    EXPECT_EQ(L"first", parameters.Find(1000)->name.str());
    EXPECT_EQ(0x471u, parameters.Find(1000)->flags);
    EXPECT_EQ(0x71u, parameters.Find(4)->flags);

    EXPECT_OK(parameters.Remove(990));
    EXPECT_RESULT(E_INVALIDARG, parameters.Remove(990));
    // After 990 is gone, 1000 moves up from index 2 to 1, so an index is good only until the next
    // removal. Index 2 is then one past the end.
    EXPECT_EQ(1, parameters.IndexOf(1000));
    EXPECT_EQ(-1, parameters.IndexOf(990));
    ParInfo copy;
    EXPECT_RESULT(E_INVALIDARG, parameters.GetAt(2, copy));
    EXPECT_RESULT(E_INVALIDARG, parameters.GetAt(-1, copy));
}

TEST(ParamCollectionTest, AMaskSelectsTheMembersThatAreCopied)
{
    using namespace ParInfoAttribute;
    CParamCollection parameters;
    parameters.Add({.id = 4, .name = Bstr(L"old"), .value = Variant(1), .unit = Variant(L"A")});
    // The id 9 is not part of the mask, so the record stays under 4 and a search for 9 fails
    // below.
    EXPECT_OK(parameters.SetAttributes(4, Name | Value, {.id = 9, .name = Bstr(L"new"), .value = Variant(L"x")}));

    ParInfo copy{.name = Bstr(L"mine")};
    EXPECT_OK(parameters.GetAttributes(4, Value | Unit, copy));
    // Name was not asked for, so the text already in the caller's copy survives.
    EXPECT_EQ(L"mine", copy.name.str());
    EXPECT_EQ(L"VT_BSTR x", Describe(copy.value));
    EXPECT_EQ(L"VT_BSTR A", Describe(copy.unit));
    EXPECT_EQ(L"new", parameters.Find(4)->name.str());
    EXPECT_RESULT(E_INVALIDARG, parameters.GetAttributes(9, Exists, copy));
}

struct Envelope : CxtVAPacker
{
    BYTE slot = 0;
    SProgressEvent progress;
    Variant anything;

    // Runs for packing and for unpacking. The order of the calls is the order of the elements, and
    // the first one that fails ends the chain.
    bool Serialize() override { return SerializeByte(slot) && SerializePacker(progress) && SerializeVariant(anything); }
};

TEST(PackerTest, ARecordTravelsAsAListOfItsMembers)
{
    Envelope sent;
    sent.slot = 3;
    sent.progress = {L"Upload", 40, true};
    sent.anything = Variant(USHORT{7});
    Variant packed;
    ASSERT_TRUE(sent.Pack(packed));
    EXPECT_EQ(
        L"VT_VARIANT | VT_ARRAY [VT_UI1 3, VT_VARIANT | VT_ARRAY [VT_BSTR Upload, VT_I4 40, VT_BOOL True], VT_UI2 7]",
        Describe(packed));

    Envelope received;
    Variant repacked;
    ASSERT_TRUE(received.Unpack(packed) && received.Pack(repacked));
    EXPECT_EQ(Describe(packed), Describe(repacked));

    // A text in place of the nested record is tolerated: unpacking succeeds and progress keeps the
    // 40 from the previous call.
    EXPECT_TRUE(received.Unpack(MakeList({Variant(BYTE{4}), Variant(L"no record"), Variant()})));
    EXPECT_EQ(40, received.progress.percent);
}

TEST(PackerTest, SubscriptionListsAreCheckedElementByElement)
{
    std::vector<SParamUpdateInfo> list{{1000, 5000}, {1001, 250}};
    Variant packed;
    ASSERT_OK(PackParamUpdateInfoList(list, packed));
    ASSERT_OK(UnpackParamUpdateInfoList(packed, list));
    ASSERT_EQ(1u, FindParamUpdateInfo(list, 1001));
    EXPECT_EQ(250u, list[1].cycleTime);
    // The search returns an optional index, so a hit at index 0 would still count as found.
    EXPECT_FALSE(FindParamUpdateInfo(list, 1002));

    // An empty variant stands for an empty list. Each element must be an array of two VT_UI4
    // values: a bare number, a single member or a signed 1000 fails.
    const std::pair<Variant, HRESULT> cases[] = {
        {Variant(), S_OK},
        {Variant(5), E_INVALIDARG},
        {MakeList({Variant(1000u)}), E_FAIL},
        {MakeList({MakeList({Variant(1000u)})}), E_FAIL},
        {MakeList({MakeList({Variant(1000), Variant(5000u)})}), E_FAIL},
    };
    for (const auto& [value, expected] : cases)
    {
        EXPECT_RESULT(expected, UnpackParamUpdateInfoList(value, list)) << Describe(value);
        EXPECT_TRUE(list.empty());
    }
}

} // namespace
