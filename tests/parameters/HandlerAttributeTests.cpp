/*
 * Exercises the attributes of parameters: single members addressed by a bit, private properties
 * addressed by a name, the lookup of parameters by their keys, and the merging of a second
 * collection. Some calls go to the handler's methods and some to free functions that take
 * dtm->core.object, which is the same object seen from outside. Both therefore work on the
 * parameters that the fixture creates anew for each test.
 */
#include "parameters/ParameterAccess.h"
#include "tests/parameters/HandlerFixture.h"

namespace
{

using namespace handler_test;

class HandlerAttributes : public HandlerFixture
{
protected:
    HRESULT SetProperty(const wchar_t* name, const VARIANT& value)
    {
        // The type of the second argument decides: a text names a private property, while a number
        // selects a member of ParInfo.
        return dtm->SetParameterAttribute(Variant(Current), Variant(name), value);
    }

    std::wstring Property(const wchar_t* name)
    {
        Variant value;
        const HRESULT result = dtm->GetParameterAttribute(Variant(Current), Variant(name), value.put());
        // S_FALSE stands for a property that was not found, and is kept apart from a real failure.
        return result == S_OK ? Describe(value) : result == S_FALSE ? L"none" : L"failed";
    }
};

TEST_F(HandlerAttributes, EachBitHoldsItsOwnMemberInItsOwnType)
{
    // Gives each bit a value of its own, so that a write that lands in a wrong member shows. A bit
    // in the mask gets a number, such as 9 for 0x8; a bit outside it gets its own number as text.
    const auto written = [](ULONG bit) {
        constexpr ULONG numbers = 0x1 | 0x8 | 0x400 | 0x800 | 0x2000 | 0x4000;
        if (bit == ParInfoAttribute::VarType)
            return Word(VT_UI2);
        if (bit == ParInfoAttribute::ValueKind)
            return Word(2);
        if (bit == ParInfoAttribute::Persistent)
            return Variant(false);
        return bit & numbers ? Variant(bit + 1) : Variant(std::to_wstring(bit));
    };
    // All writes come before the first read, or a later write that spoils an earlier member would
    // go unseen. The type can't be written, but reading it still matches because Current is VT_UI2
    // from the start.
    for (ULONG bit = 1; bit <= ParInfoAttribute::PrivateProperties; bit <<= 1)
        EXPECT_RESULT(bit == ParInfoAttribute::VarType ? E_FAIL : S_OK,
                      WriteParameterAttribute(dtm->core.object, Current, bit, written(bit)));
    for (ULONG bit = 1; bit <= ParInfoAttribute::PrivateProperties; bit <<= 1)
    {
        Variant value;
        EXPECT_OK(ReadParameterAttribute(dtm->core.object, Current, bit, value));
        EXPECT_EQ(Describe(written(bit)), Describe(value)) << bit;
    }
    EXPECT_EQ(Log{}, TakeLog());
}

TEST_F(HandlerAttributes, BadRequestsChangeNothing)
{
    using namespace ParInfoAttribute;
    // A text is no id, even if it is the parameter's name; an attribute must be a single bit; and
    // Exists accepts a write without any effect.
    const struct
    {
        Variant id;
        ULONG attribute;
        Variant value;
        HRESULT expected;
    } cases[] = {
        {Variant(Unknown), Value, Word(1), E_INVALIDARG},
        {Variant(L"Current"), Value, Word(1), DISP_E_TYPEMISMATCH},
        {Variant(Current), Value | Minimum, Word(1), E_FAIL},
        {Variant(Current), Name, Variant(0x1234), E_INVALIDARG},
        {Variant(Current), Flags, Variant(L"113"), E_INVALIDARG},
        {Variant(Current), Exists, Word(1), S_OK},
    };
    const Log before = DataSet();
    for (const auto& test : cases)
        EXPECT_RESULT(test.expected, dtm->SetParameterAttribute(test.id, Variant(test.attribute), test.value));
    EXPECT_EQ(before, DataSet());
    // DataSet holds only values and flags, so the name needs its own check.
    EXPECT_EQ(L"Current", dtm->FindParameter(Current)->name.str());
}

TEST_F(HandlerAttributes, ParametersAreFoundByIndexIdAndStringId)
{
    std::vector<ULONG> ids;
    ASSERT_OK(ReadParameterIds(dtm->core.object, ids));
    // MakeTestDtm adds Measured, Mode and Inputs before Current and Delay, so this order shows
    // that the ids come out sorted.
    EXPECT_EQ((std::vector<ULONG>{Tag, Label, Measured, Current, Delay, Mode, Inputs}), ids);
    Variant id;
    // Seven parameters have the indexes 0 to 6, so 7 is the first one past the end.
    EXPECT_RESULT(E_INVALIDARG, dtm->GetParameterId(Variant(7), id.put()));
    EXPECT_TRUE(HasParameter(dtm->core.object, Tag));
    EXPECT_FALSE(HasParameter(dtm->core.object, Unknown));

    // The translation works both ways, from string id to number and from digits to string id. It
    // respects case, and an unknown key gives an empty VARIANT.
    EXPECT_EQ(L"VT_UI4 1002", Describe(dtm->TranslateParameterKey(Variant(L"Delay"))));
    EXPECT_EQ(L"VT_BSTR Delay", Describe(dtm->TranslateParameterKey(Variant(L"1002"))));
    EXPECT_EQ(L"VT_EMPTY", Describe(dtm->TranslateParameterKey(Variant(L"delay"))));

    Bstr name;
    Variant maximum;
    Variant flags;
    // A null pointer leaves out a member that the caller doesn't want. The 1137 expected below is
    // 0x471.
    ASSERT_OK(dtm->GetParameterInfo(Variant(Delay), nullptr, name.put(), nullptr, nullptr, maximum.put(), nullptr,
                                    flags.put()));
    EXPECT_EQ(L"Delay VT_UI2 99 VT_UI4 1137", name.str() + L' ' + Describe(maximum) + L' ' + Describe(flags));
}

TEST_F(HandlerAttributes, AnotherCollectionAddsOnlyItsNewIds)
{
    CParamCollection other;
    other.Add(DeviceParameter(Delay, L"Delay", 0, 99, 77));
    other.Add(DeviceParameter(Unknown, L"New", 0, 99, 78));
    ASSERT_OK(dtm->LoadParameterCollection(other));
    // Delay exists already and keeps its 5 instead of taking the 77.
    EXPECT_EQ(L"VT_UI2 5", ValueOf(Delay));
    EXPECT_EQ(L"VT_UI2 78", ValueOf(Unknown));
}

TEST_F(HandlerAttributes, APrivatePropertyKeepsTheTypeOfItsFirstValue)
{
    const BYTE bytes[] = {0x0A, 0xFF};
    EXPECT_OK(SetProperty(L"Length", Word(4)));
    EXPECT_OK(SetProperty(L"Mask", MakeByteArray(bytes)));
    // The 9 is VT_I4 but the property was created as VT_UI2, so it is refused with S_FALSE, a
    // success code that FAILED doesn't catch. A single byte doesn't replace a byte array either.
    EXPECT_RESULT(S_FALSE, SetProperty(L"Length", Variant(9)));
    EXPECT_RESULT(S_FALSE, SetProperty(L"Mask", Variant(BYTE{1})));
    EXPECT_EQ(L"VT_UI2 4", Property(L"Length"));
    EXPECT_EQ(L"VT_UI1 | VT_ARRAY 0AFF", Property(L"Mask"));
    EXPECT_OK(SetProperty(L"Length", Word(6)));
    EXPECT_EQ(L"VT_UI2 6", Property(L"Length"));
    EXPECT_EQ(L"none", Property(L"Width"));
}

TEST_F(HandlerAttributes, APropertyNameIsNeverPartOfAQuery)
{
    // Placed between double quotes in an XPath condition, this name would end the literal early
    // and match the property Length as well.
    const wchar_t* name = L"x\" or @name=\"Length";
    ASSERT_OK(SetProperty(L"Length", Word(4)));
    EXPECT_EQ(L"none", Property(name));
    EXPECT_OK(SetProperty(name, Word(9)));
    EXPECT_EQ(L"VT_UI2 9", Property(name));
    EXPECT_EQ(L"VT_UI2 4", Property(L"Length"));
}

TEST_F(HandlerAttributes, PropertiesWrittenByOthersAreRead)
{
    Set(Current, ParInfoAttribute::PrivateProperties,
        LR"(<PrivateProperties><Property name="Plain" value="7"/><Property name="Tree"><Leaf/></Property>
            <Property name="Bytes" type="VT_ARRAY|VT_UI1" value="01"/></PrivateProperties>)");
    EXPECT_EQ(L"VT_BSTR 7", Property(L"Plain"));
    EXPECT_TRUE(Property(L"Tree").starts_with(L"VT_BSTR <Property name=\"Tree\">"));
    // The type is recognised although the document names its two parts in another order and
    // without blanks, so a byte array may replace the value.
    EXPECT_OK(SetProperty(L"Bytes", MakeByteArray({})));

    // An element that is not closed can't be parsed: reading finds nothing and writing is refused.
    Set(Current, ParInfoAttribute::PrivateProperties, L"<PrivateProperties>");
    EXPECT_EQ(L"none", Property(L"Plain"));
    EXPECT_RESULT(S_FALSE, SetProperty(L"Plain", Word(1)));
    Set(Current, ParInfoAttribute::PrivateProperties, 5);
    EXPECT_RESULT(E_NOTIMPL, SetProperty(L"Plain", Word(1)));
}

} // namespace
