/*
 * Checks the conversion, comparison, storage and display of variant values. Most tests walk a
 * table of inputs and compare the text that Describe gives, which shows the type as well as the
 * content, so a right number in a wrong type still fails. Bytes, Texts and Converted build the
 * inputs for those tables. Tests that touch number text repeat their checks under other locales,
 * because a decimal comma must not leak into parsing or into fixed formats.
 */
#include "foundation/DisplayText.h"
#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "foundation/Hex.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "tests/support/DecimalComma.h"
#include "tests/support/Testing.h"

#include <array>
#include <cmath>
#include <optional>

namespace
{

Variant Bytes(std::vector<BYTE> bytes)
{
    return MakeByteArray(bytes);
}

// Throws when the conversion fails, so a table whose input cannot be built ends its test. The
// invariant locale makes 30682.5 read the same on every machine.
Variant Converted(const Variant& value, VARTYPE type)
{
    Variant result;
    ThrowIfFailed(ChangeVariantType(result, value, type, LOCALE_INVARIANT));
    return result;
}

Variant Texts(std::vector<std::wstring> texts)
{
    return MakeBSTRArray(texts);
}

TEST(Conversion, GoesBeyondThePlatform)
{
    // Text becomes bytes by reading it as hex digits, whereas a text array is converted element by
    // element: 1 and 2 give 0102. A single value becomes an array of one, and an array of one
    // gives its element back. Empty text counts as zero, False or an empty array. The last two
    // rows take the extremes of the 64-bit types through VT_DECIMAL without loss.
    const struct
    {
        Variant source;
        VARTYPE type;
        const wchar_t* expected;
    } cases[] = {
        {Variant(L""), VT_UI2, L"VT_UI2 0"},
        {Variant(L""), VT_BOOL, L"VT_BOOL False"},
        {Variant(L""), VT_LIST, L"VT_VARIANT | VT_ARRAY []"},
        {Variant(L""), VT_BYTES, L"VT_UI1 | VT_ARRAY"},
        {Variant(L"00FFa0"), VT_BYTES, L"VT_UI1 | VT_ARRAY 00FFA0"},
        {Bytes({0x00, 0xFF, 0xA0}), VT_BSTR, L"VT_BSTR 00FFA0"},
        {Bytes({7, 8}), VT_LIST, L"VT_VARIANT | VT_ARRAY [VT_UI1 7, VT_UI1 8]"},
        {Texts({L"1", L"2"}), VT_BYTES, L"VT_UI1 | VT_ARRAY 0102"},
        {Variant(L"a"), VT_LIST, L"VT_VARIANT | VT_ARRAY [VT_BSTR a]"},
        {Converted(Variant(5u), VT_ARRAY | VT_UI2), VT_UI4, L"VT_UI4 5"},
        {Converted(Variant(2.5), VT_ARRAY | VT_R8), VT_R8, L"VT_R8 2.500000"},
        {Converted(Variant(true), VT_TEXTS), VT_BSTR, L"VT_BSTR -1"},
        {Converted(Variant(L"30682.5"), VT_DATE), VT_R8, L"VT_R8 30682.500000"},
        {Converted(Variant(1ull << 63), VT_DECIMAL), VT_UI8, L"VT_UI8 9223372036854775808"},
        {Converted(Variant(LLONG_MIN), VT_DECIMAL), VT_I8, L"VT_I8 -9223372036854775808"},
    };
    for (const auto& [source, type, expected] : cases)
    {
        // Takes a copy, as the table is const and ChangeType replaces the value that it is called
        // on.
        CFdtVariant inPlace(source);
        EXPECT_OK(inPlace.ChangeType(type)) << expected;
        EXPECT_EQ(Describe(inPlace), expected);
    }
}

TEST(Conversion, AFailureLeavesTheDestination)
{
    // The decimal rows fail at the edges of the target: 2^63 is one more than VT_I8 holds, -5 has
    // no unsigned form, and 1.5 is refused rather than rounded. An empty byte array has no first
    // element to convert, hence DISP_E_BADINDEX.
    const struct
    {
        Variant source;
        VARTYPE type;
        HRESULT expected;
    } cases[] = {
        {Variant(70000), VT_UI2, DISP_E_OVERFLOW},
        {Variant(SHORT{-1}), VT_ARRAY | VT_UI2, DISP_E_OVERFLOW},
        {Variant(L"0G"), VT_BYTES, E_INVALIDARG},
        {Texts({L"1", L"x"}), VT_ARRAY | VT_UI2, DISP_E_TYPEMISMATCH},
        {Bytes({}), VT_UI2, DISP_E_BADINDEX},
        {Converted(Variant(1ull << 63), VT_DECIMAL), VT_I8, DISP_E_OVERFLOW},
        {Converted(Variant(-5ll), VT_DECIMAL), VT_UI8, DISP_E_OVERFLOW},
        {Converted(Variant(1.5), VT_DECIMAL), VT_I8, DISP_E_OVERFLOW},
    };
    for (const auto& [source, type, expected] : cases)
    {
        // Holds a recognisable value, so that even a partial write by the failed conversion would
        // show.
        Variant destination(L"before");
        EXPECT_RESULT(expected, ChangeVariantType(destination, source, type)) << Describe(source);
        EXPECT_EQ(Describe(destination), L"VT_BSTR before");
    }
}

TEST(Values, Equality)
{
    // Integers compare by value across their types, and null text equals empty text. An empty
    // variant is not zero, though, and a double does not equal a float of the same value.
    EXPECT_TRUE(VariantEquals(Variant(USHORT{7}), Variant(7)));
    EXPECT_TRUE(VariantEquals(Variant(7u), Variant(USHORT{7})));
    EXPECT_TRUE(VariantEquals(Variant(BYTE{7}), Variant(BYTE{7})));
    EXPECT_TRUE(VariantEquals(Variant(L""), Variant(Bstr())));
    EXPECT_TRUE(VariantEquals(Bytes({}), Bytes({})));
    EXPECT_FALSE(VariantEquals(Variant(USHORT{0}), Variant()));
    EXPECT_FALSE(VariantEquals(Variant(1.0), Variant(1.0f)));
    EXPECT_FALSE(VariantEquals(Variant(L"a"), Variant(L"A")));
    EXPECT_FALSE(VariantEquals(Bytes({1}), Bytes({1, 0})));
}

TEST(Values, TravelThroughTheirXmlForm)
{
    // The text holds quotes, markup and a line break, which come back unchanged only if they are
    // escaped on the way out.
    for (const Variant& value : {Variant(1000u), Variant(-3), Variant(BYTE{9}), Variant(1.5), Variant(0.25f),
                                 Variant(L"a \"<&>\"\n"), Bytes({0, 255})})
    {
        Bstr xml;
        XmlDocument document;
        CFdtVariant read;
        ASSERT_OK(CFdtVariant(value).ToXML(xml));
        ASSERT_OK(CreateXMLDocument(xml, document));
        EXPECT_OK(read.FromXML(SelectNode(document.get(), L"*").get()));
        EXPECT_EQ(Describe(read), Describe(value));
    }

    Bstr xml;
    // S_FALSE is a success code, so a check with FAILED alone does not notice that a USHORT was
    // turned down.
    EXPECT_RESULT(S_FALSE, CFdtVariant(USHORT{1}).ToXML(xml));
    CFdtVariant(1000u).ToXML(xml);
    EXPECT_EQ(xml, L"<fdt:Variant xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" dataType=\"unsigned\"> "
                   L"<fdt:NumberData number=\"1000\" /></fdt:Variant>");
}

TEST(Values, ListsGrowInOrder)
{
    Variant list, element;
    EXPECT_OK(AppendVariantToArray(Variant(1), list));
    // The list is both the element and the destination: its content of that moment, [1], becomes
    // its second element.
    EXPECT_OK(AppendVariantToArray(list, list));
    EXPECT_EQ(Describe(list), L"VT_VARIANT | VT_ARRAY [VT_I4 1, VT_VARIANT | VT_ARRAY [VT_I4 1]]");
    EXPECT_RESULT(DISP_E_BADINDEX, GetVariantArrayElement(list, 2, element));
}

TEST(Hex, ValuesInEveryOrder)
{
    // LeastSignificantFirst reverses all the bytes and SwapWords exchanges the 16-bit halves. With
    // both, 11223344 becomes 44332211 and then 22114433. A USHORT has no second half, so SwapWords
    // leaves it alone. Text gives one byte for each character here.
    const struct
    {
        Variant value;
        ULONG flags;
        const wchar_t* hex;
    } cases[] = {
        {Variant(USHORT{0x1234}), 0, L"1234"},
        {Variant(USHORT{0x1234}), LeastSignificantFirst | SwapWords, L"3412"},
        {Variant(0x11223344u), 0, L"11223344"},
        {Variant(0x11223344u), LeastSignificantFirst, L"44332211"},
        {Variant(0x11223344u), SwapWords, L"33441122"},
        {Variant(0x11223344u), LeastSignificantFirst | SwapWords, L"22114433"},
        {Variant(1.0), 0, L"3FF0000000000000"},
        {Variant(true), 0, L"01"},
        {Variant(L"AB\n"), 0, L"41420A"},
    };
    for (const auto& [value, flags, hex] : cases)
    {
        Bstr written;
        Variant read;
        EXPECT_OK(VariantToHexString(value, written, flags));
        EXPECT_EQ(written, hex);
        // Reading with the same flags must undo the order, whichever it was.
        EXPECT_OK(HexStringToVariant(hex, value.vt, read, flags));
        EXPECT_EQ(Describe(read), Describe(value));
    }
}

TEST(Hex, ReadsShortNumbersAndDatesAndRefusesBadText)
{
    Variant value;
    // Two bytes suffice for a four-byte number; the missing high bytes count as zero.
    EXPECT_OK(HexStringToVariant(L"0102", VT_UI4, value, 0));
    EXPECT_EQ(value.ulVal, 0x102u);
    // Six bytes hold milliseconds, then days: 0036EE80 is 3,600,000 ms, one hour, and day 1 is
    // 30683, so the count starts at 30682, which is 1 January 1984.
    EXPECT_OK(HexStringToVariant(L"0036EE800001", VT_DATE, value, 0));
    EXPECT_DOUBLE_EQ(value.date, 30683 + 1.0 / 24);
    // Seven bytes hold calendar fields instead: hour 06, day 02, month 01 and year 54, which is 84
    // in decimal. That is 6:00 on 2 January 1984, a quarter into day 30683.
    EXPECT_OK(HexStringToVariant(L"00000006020154", VT_DATE, value, 0));
    EXPECT_DOUBLE_EQ(value.date, 30683.25);

    for (const wchar_t* bad : {L"", L"123", L"12", L"12G4", L"12 4"})
        EXPECT_RESULT(E_INVALIDARG, HexStringToVariant(bad, VT_UI2, value, 0)) << bad;
    // Still the type of the last good read, so the refused texts left the value alone.
    EXPECT_EQ(value.vt, VT_DATE);

    std::array<BYTE, 2> buffer{};
    ULONG size = 0;
    EXPECT_RESULT(E_OUTOFMEMORY, ParseHexString(L"010203", buffer, size));
    // The size that the text needs is reported even though the buffer of two is too small.
    EXPECT_EQ(size, 3u);
}

TEST(Hex, CopyBitsStaysInsideItsBuffers)
{
    // The arguments are destination, its first bit, the count, source and its first bit. Eight
    // bits from bit 9 would end at 17 of the source's 16, and UINT_MAX plus 2 would wrap to 1 in a
    // 32-bit sum, so a check of the plain sum would let it pass.
    const std::array<BYTE, 2> source{0xF0, 0xFF};
    std::array<BYTE, 1> destination{0x0F};
    EXPECT_RESULT(E_INVALIDARG, CopyBits(destination, 0, 16, source, 0));
    EXPECT_RESULT(E_INVALIDARG, CopyBits(destination, 0, 8, source, 9));
    EXPECT_RESULT(E_INVALIDARG, CopyBits(destination, UINT_MAX, 2, source, 0));
    EXPECT_EQ(destination[0], 0x0F);
    // Bits count from the lowest. Bits 2 to 5 of F0 are 1100, or C, and land in the upper half of
    // 0F, giving CF.
    EXPECT_OK(CopyBits(destination, 4, 4, source, 2));
    EXPECT_EQ(destination[0], 0xCF);
}

TEST(DisplayText, TypeNamesReadBack)
{
    for (const VARTYPE type : std::initializer_list<VARTYPE>{VT_UI2, VT_UINT, VT_BYTES, VT_STREAM, VT_STREAMED_OBJECT,
                                                             VT_VECTOR | VT_ARRAY | VT_I4})
        EXPECT_EQ(StringToVarType(VarTypeToString(type)), type);
    EXPECT_EQ(VarTypeToString(VT_DISPATCH), L"Unknown (9)");
}

TEST(DisplayText, NumbersFollowTheLocale)
{
    constexpr LCID english = 1033, german = 1031;
    const struct
    {
        Variant value;
        LCID lcid;
        const wchar_t* expected;
    } cases[] = {
        {Variant(1234.5), english, L"1,234.5"},
        {Variant(1234.5), german, L"1.234,5"},
        {Variant(2.0), english, L"2"},
        {Variant(-0.25), english, L"-0.25"},
        {Variant(0.0001), english, L"1.000000e-004"},
        {Variant(USHORT{12300}), english, L"12,300"},
        {Variant(true), english, L"true"},
    };
    SNumberFormat format;
    Bstr text;
    for (const auto& [value, lcid, expected] : cases)
    {
        ASSERT_OK(InitNumberFormat(format, lcid));
        format.ValueType = value.vt;
        EXPECT_OK(FormatNumberForDisplay(value, text, format));
        EXPECT_EQ(text, expected);
    }

    constexpr LCID noSuchLocale = 0x1234;
    EXPECT_TRUE(FAILED(InitNumberFormat(format, noSuchLocale)));
    // Set by hand to reach the formatter's own failure, since InitNumberFormat has already refused
    // this locale.
    format.Lcid = noSuchLocale;
    EXPECT_TRUE(FAILED(FormatNumberForDisplay(Variant(1), text, format)));
}

// Whatever the C runtime's locale, which another component of the process may have set.
TEST(DisplayText, ParsesTypedNumbersAsTheyAreWritten)
{
    // The value is rounded to what the format shows, and halves go away from zero by the digits as
    // typed. The double nearest to 12.45 lies just below it, so printing that with %.1f would give
    // 12.4, not 12.5. The same holds for 1.005 with %.2f. A missing mantissa counts as one: e2 is
    // 100.
    const struct
    {
        const wchar_t* text;
        const wchar_t* format;
        float expected;
    } cases[] = {
        {L"3,75", L"%.1f", 3.8f},         {L" +2.04", L"%.1f", 2.0f},   {L"e2", L"%.1f", 100},
        {L"-1.#inf", L"%.1f", -INFINITY}, {L"12.5", L"%.1f", 12.5f},    {L"0.5", L"%.1f", 0.5f},
        {L"0.25", L"%.1f", 0.3f},         {L"0.45", L"%.1f", 0.5f},     {L"12.45", L"%.1f", 12.5f},
        {L"-12.45", L"%.1f", -12.5f},     {L"9.96", L"%.1f", 10},       {L"0.04", L"%.1f", 0},
        {L"1.005", L"%.2f", 1.01f},       {L"840", L"%.1f", 840},       {L"1.25e1", L"%.1f", 12.5f},
        {L"0.000125", L"%g", 0.000125f},  {L"1234565", L"%g", 1234570}, {L"0.15", L"%.0e", 0.2f},
    };
    for (const bool german : {false, true})
    {
        // Lives for one round, so the first round runs without it and the second entirely under
        // it.
        std::optional<RuntimeDecimalComma> locale;
        if (german)
        {
            locale.emplace();
            ASSERT_TRUE(locale->IsSet());
        }
        float value = 0;
        for (const auto& [typed, format, expected] : cases)
        {
            // A fresh copy for each case, because parsing rewrites the text that it is given.
            std::wstring text = typed;
            EXPECT_OK(ParseFloatText(text, format, value)) << typed;
            EXPECT_EQ(value, expected) << ToAnsi(typed) << (german ? " in German" : "");
        }
        for (std::wstring bad : {L"", L"abc", L"nan", L"1e99", L"-", L".e5"})
            EXPECT_RESULT(E_FAIL, ParseFloatText(bad, L"%.1f", value)) << bad;

        // The typed comma comes back as a point and the digits as rounded, in both rounds.
        std::wstring text = L"3,75";
        EXPECT_OK(ParseFloatText(text, L"%.1f", value));
        EXPECT_EQ(L"3.8", text);
        EXPECT_EQ(L"1.500000", VariantToDisplayText(Variant(1.5f)));
        EXPECT_EQ(L"-0.250000", VariantToDisplayText(Variant(-0.25)));
        SNumberFormat format;
        ASSERT_OK(InitNumberFormat(format, 1033));
        format.ValueType = VT_R8;
        Bstr small;
        EXPECT_OK(FormatNumberForDisplay(Variant(0.0001), small, format));
        EXPECT_EQ(small, L"1.000000e-004");
    }
}

TEST(Enumerations, EntriesParse)
{
    // The first semicolon ends the number, and later ones belong to the label. An entry without a
    // semicolon gives zero and no label, even if it is a number such as 7.
    const Variant list = Texts({L"12;Phase; loss", L"-3;x", L"0x1F;Mask", L"7"});
    const std::pair<LONG, const wchar_t*> expected[] = {{12, L"Phase; loss"}, {-3, L"x"}, {31, L"Mask"}, {0, L""}};
    EnumerationEntry entry;
    for (UINT i = 0; i < std::size(expected); ++i)
    {
        ASSERT_OK(GetEnumerationEntry(list, i, entry));
        EXPECT_EQ(entry.value, expected[i].first);
        EXPECT_EQ(entry.label, expected[i].second);
    }
    EXPECT_RESULT(E_UNEXPECTED, GetEnumerationEntry(list, 4, entry));
    // 31 finds the entry written as 0x1F, so the search compares numbers and not their text.
    EXPECT_EQ(FindEnumerationEntryByValue(list, 31).value().index, 2u);
    EXPECT_FALSE(FindEnumerationEntryByLabel(list, L"mask"));
}

} // namespace
