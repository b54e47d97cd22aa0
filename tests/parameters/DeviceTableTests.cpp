/*
 * Checks the device parameter table and the helpers that turn range and text definitions into
 * collection entries. The table is looked at from two sides: as the rows of DeviceParameterTable,
 * and as the CParamCollection that CreateDeviceParameters fills from scratch for each test that
 * needs one, so the tests share no state. Values are compared mostly as the text from Describe,
 * which names the VARIANT type too, so a right number in a wrong type still fails.
 */
#include "foundation/FdtVariant.h"
#include "parameters/DeviceParameters.h"
#include "parameters/ParameterDefinitions.h"
#include "tests/support/Testing.h"

#include <algorithm>
#include <set>

namespace
{

CParamCollection Table()
{
    CParamCollection collection;
    CreateDeviceParameters(collection);
    return collection;
}

// Joins minimum, maximum, default and current value in this order, so that one comparison covers
// all four and their types.
std::wstring Values(const ParInfo& parameter)
{
    return Describe(parameter.minimum) + L'|' + Describe(parameter.maximum) + L'|' + Describe(parameter.defaultValue) +
           L'|' + Describe(parameter.value);
}

TEST(DeviceTable, HasItsFigures)
{
    CParamCollection table;
    EXPECT_EQ(251u, CreateDeviceParameters(table));
    const auto withFlags = [&](ULONG flags) { return std::ranges::count(table, flags, &ParInfo::flags); };
    // The flags are compared as a whole, not as a mask. 9 + 182 + 60 gives the 251 of the total,
    // so each parameter has exactly one of these three combinations.
    EXPECT_EQ(9, withFlags(0x71));
    EXPECT_EQ(182, withFlags(0x471));
    EXPECT_EQ(60, withFlags(0x450));
    EXPECT_EQ(9, std::ranges::count(table, ParameterValueKind::BitEnumeration, &ParInfo::valueKind));
    EXPECT_EQ(50, std::ranges::count(table, ParameterValueKind::Enumeration, &ParInfo::valueKind));
    EXPECT_EQ(13, std::ranges::count_if(table, [](auto& each) { return DecimalPlacesOf(each.id) > 0; }));
}

TEST(DeviceTable, RowsAreConsistent)
{
    std::set<std::pair<unsigned, unsigned>> addresses;
    for (const DeviceParameter& row : DeviceParameterTable)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(&row, FindDeviceParameter(row.id));
        // The second member is false if the pair was in the set already, so two rows with the same
        // slot and index fail.
        EXPECT_TRUE(addresses.emplace(row.Slot(), row.Index()).second);
        const bool isBitList = std::wstring_view(row.name).ends_with(L"(binary)");
        EXPECT_EQ(isBitList, row.values.kind == ParameterValueKind::BitEnumeration);
        // Counts for both directions: an enumeration must list its default exactly once, and a row
        // of another kind must not, so a bit list whose default equals one of its entries fails
        // too.
        const bool defaultIsListed = std::ranges::count(row.values.entries, row.defaultValue, &ListEntry::value) == 1;
        EXPECT_EQ(row.values.kind == ParameterValueKind::Enumeration, defaultIsListed);
    }
    EXPECT_EQ(nullptr, FindDeviceParameter(999));
    EXPECT_EQ(nullptr, FindDeviceParameter(1242));
}

TEST(DeviceTable, AddressesFollowTheKeypadNumber)
{
    const CParamCollection table = Table();
    EXPECT_EQ(LR"(<AddressInformation><Protocol id="036D1499-387B-11D4-86E1-00E0987270B9"><DpV1Address slot="0" )"
              LR"(index="0"  service="read" ><PduPosition bitOffset="0" wBitLength="16" /></DpV1Address></Protocol>)"
              LR"(</AddressInformation>)",
              std::wstring(TextOf(table.Find(1000)->address)));
    // Here only slot and index are searched for; the full text, blanks included, is pinned once
    // above for 1000.
    for (const auto& [id, address] : {std::pair{1057, LR"(slot="1" index="21")"},
                                      {1085, LR"(slot="2" index="109")"},
                                      {1241, LR"(slot="3" index="133")"}})
        EXPECT_NE(TextView::npos, TextOf(table.Find(id)->address).find(address)) << id;
    EXPECT_EQ(VT_EMPTY, table.Find(ParameterId::StationAddress)->address.vt);
}

TEST(DeviceTable, ValuesHaveTheirParametersType)
{
    const CParamCollection table = Table();
    // The bounds of a text are texts themselves. An empty default is described by its type alone,
    // hence the bare VT_BSTR.
    const std::pair<ULONG, const wchar_t*> cases[] = {
        {ParameterId::Tag, L"VT_BSTR 0|VT_BSTR 9|VT_BSTR|VT_BSTR QMR07_DTM"},
        {ParameterId::StationAddress, L"VT_UI1 0|VT_UI1 126|VT_UI1 0|VT_UI1 0"},
        {1068, L"VT_UI2 100|VT_UI2 150|VT_UI2 115|VT_UI2 115"},
    };
    for (const auto& [id, values] : cases)
        EXPECT_EQ(values, Values(*table.Find(id)));
    EXPECT_EQ(L"VT_UI2 2", Describe(table.Find(1103)->value));
    EXPECT_EQ(L"VT_UI1 0", Describe(table.Find(ParameterId::DeviceType)->value));
    EXPECT_STREQ(L"0;", ElementsOf<BSTR>(table.Find(ParameterId::DeviceType)->enumeration)[0]);
    EXPECT_EQ(VT_BYTES, table.Find(ParameterId::BusConfiguration)->value.vt);
}

TEST(ParameterDefinitions, FaultyRangesAreMarkedInvalid)
{
    // Equal bounds switch the range check off: 5 to 5 accepts 0 and 9. Invalid are bounds in the
    // wrong order, a third or fourth number outside them, and a bound that the type can't hold, as
    // 70000 exceeds the 65535 of VT_UI2.
    const std::pair<RangeDefinition, bool> cases[] = {
        {{1, 10, 1, 10}, false}, {{5, 5, 0, 9}, false},  {{10, 5, 7, 7}, true},
        {{1, 10, 0, 5}, true},   {{1, 10, 5, 11}, true}, {{0, 70000, 1, 1}, true},
    };
    for (const auto& [range, invalid] : cases)
    {
        CParamCollection collection;
        AddIntegerParameter(collection, {.id = 7, .varType = VT_UI2}, range, {.address = 3});
        EXPECT_EQ(invalid, collection[0].HasFlags(ParameterFlags::Invalid)) << range.minimum << ".." << range.maximum;
        EXPECT_EQ(L"VT_UI4 3", Describe(collection[0].address));
    }
}

TEST(ParameterDefinitions, TextsAreFilledSizedAndChecked)
{
    CParamCollection collection;
    AddStringParameter(collection, {.id = 1, .varType = VT_BSTR}, {L"4", L"4", L"", L"12"});
    AddStringParameter(collection, {.id = 2, .varType = VT_BYTES}, {L"4", L"8", L"", L"0102"});
    AddStringParameter(collection, {.id = 3, .varType = VT_BYTES}, {L"1", L"8", L"", L"no hex"});

    EXPECT_EQ(L"VT_BSTR 4|VT_BSTR 4|VT_BSTR 00000000|VT_BSTR 00000000", Values(collection[0]));
    // The hex text 0102 gives the bytes 1 and 2, and zeros fill them up to the minimum length of
    // 4.
    EXPECT_TRUE(std::ranges::equal(std::array<BYTE, 4>{1, 2, 0, 0}, ElementsOf<BYTE>(collection[1].value)));
    EXPECT_FALSE(collection[1].HasFlags(ParameterFlags::Disabled));
    // Text that is not hex disables the parameter but still leaves it in the collection.
    EXPECT_TRUE(collection[2].HasFlags(ParameterFlags::Disabled));
}

} // namespace
