/*
 * Checks the binary form of variants in both directions, with hex text as the notation for the
 * stream's bytes. Written turns a value into that text and Read turns such text back into a value.
 * One test pins the exact bytes of good values, the other feeds damaged bytes to the reader.
 */
#include "foundation/Enumerations.h"
#include "foundation/Hex.h"
#include "foundation/Streams.h"
#include "tests/support/Testing.h"

namespace
{

Bstr Written(const VARIANT& value)
{
    const auto stream = MakeMemoryStream();
    Variant bytes;
    Bstr hex;
    ThrowIfFailed(WriteVariantToStream(stream.get(), value));
    ThrowIfFailed(StreamToSafeArray(stream.get(), bytes));
    ThrowIfFailed(ByteArrayToHexString(bytes, hex, false));
    return hex;
}

// Throws if the hex text itself is bad, so a returned failure comes from reading the stream.
HRESULT Read(const std::wstring& hex, Variant& value)
{
    Variant bytes;
    ThrowIfFailed(HexStringToByteArray(hex, bytes, true));
    return ReadVariantFromStream(MakeMemoryStream(ElementsOf<BYTE>(bytes)).get(), value);
}

TEST(Streams, ValuesHaveTheirStoredFormAndNoShorterOneReads)
{
    const std::vector<std::wstring> texts{L"a"};
    const std::vector<BYTE> bytes{1, 2};
    // The type comes first, low byte first; texts and arrays then give a count. For ab, 0800 is
    // VT_BSTR and 06000000 the six bytes that follow, terminator included.
    const std::pair<Variant, std::wstring> cases[] = {
        {Variant(), L"0000020000000000"},
        {Variant(SHORT{-2}), L"0200FEFF"},
        {Variant(true), L"0B00FFFF"},
        {Variant(L"ab"), L"080006000000610062000000"},
        {Variant(Bstr()), L"080000000000"},
        {Variant(static_cast<IUnknown*>(nullptr)), L"0D00" + std::wstring(32, L'0')},
        {MakeByteArray(bytes), L"1120020000000102"},
        {MakeBSTRArray(texts), L"0820010000000400000061000000"},
        {MakeList({Variant(BYTE{5}), Variant(L"x")}), L"0C200200000011000508000400000078000000"},
    };
    for (const auto& [value, hex] : cases)
    {
        Variant read;
        EXPECT_EQ(Written(value), hex);
        ASSERT_OK(Read(hex, read));
        EXPECT_EQ(Written(read), hex);
        // Two digits are one byte, so the cuts run from an empty stream to one that lacks its last
        // byte.
        for (std::size_t length = 0; length < hex.size(); length += 2)
            EXPECT_RESULT(E_FAIL, Read(hex.substr(0, length), read)) << hex << length;
    }
}

TEST(Streams, DamageGivesAnErrorAndNoValue)
{
    // Each round opens a list whose single element is the next list, 100000 deep.
    std::wstring nested;
    for (int i = 0; i < 100000; ++i)
        nested += L"0C2001000000";

    const std::wstring cases[] = {
        L"0800FEFFFFFF6100",              // a text of 4 GB
        L"080003000000610000",            // an odd length
        L"08000400000061006200",          // no terminator
        L"0520FFFFFFFF00",                // 32 GB of numbers
        L"0C20FFFFFFFF110005",            // four billion elements
        L"0D2001000000110005",            // a byte among objects
        L"034000000000",                  // a reference
        L"2400020000000000",              // a record
        L"0D00" + std::wstring(32, L'7'), // an unknown class
        nested + L"110005",
    };
    for (const std::wstring& hex : cases)
    {
        // Starts out filled, so VT_EMPTY afterwards shows that the failed read cleared it.
        Variant value(1);
        const HRESULT result = Read(hex, value);
        EXPECT_TRUE(FAILED(result) && result != E_OUTOFMEMORY) << hex.substr(0, 40);
        EXPECT_EQ(value.vt, VT_EMPTY);
    }
}

} // namespace
