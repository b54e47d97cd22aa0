/*
 * Converts byte arrays, numbers, dates and texts to hexadecimal text and back, and copies bit
 * ranges between buffers. Writing turns a value into bytes and ends in Encode; reading goes
 * through Decode to a reader chosen by the wanted type. NumberSize decides for both directions
 * which types are plain numbers, and Reorder puts their bytes in the order that the flags ask for.
 * The functions share no state.
 */
#include "foundation/Hex.h"

#include "foundation/FdtVariant.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace
{

constexpr ULONG MillisecondsPerSecond = 1000;
// A double, so that the division in ReadDate keeps the fraction of a day.
constexpr double MillisecondsPerDay = 24.0 * 60 * 60 * MillisecondsPerSecond;

// The day on which Profibus time begins: 1 January 1984.
constexpr DATE ProfibusEpoch = 30682;

int DigitValue(wchar_t digit) noexcept
{
    if (digit >= L'0' && digit <= L'9')
        return digit - L'0';
    const wchar_t lower = digit | 0x20;
    return lower >= L'a' && lower <= L'f' ? lower - L'a' + 10 : -1;
}

// An empty text passes; a caller that needs at least one byte has to check for that itself.
bool IsHex(TextView text) noexcept
{
    return text.size() % 2 == 0 && std::ranges::all_of(text, [](wchar_t digit) { return DigitValue(digit) >= 0; });
}

std::optional<CByteBuffer> Decode(TextView hex)
{
    CByteBuffer bytes(hex.size() / 2);
    return HexStringToBytes(hex, bytes) < 0 ? std::nullopt : std::optional(bytes);
}

Bstr Encode(std::span<const BYTE> bytes)
{
    constexpr std::wstring_view digits = L"0123456789ABCDEF";
    std::wstring hex;
    for (const BYTE byte : bytes)
        hex.append({digits[byte >> 4], digits[byte & 0xF]});
    return Bstr(hex);
}

// Turns the bytes of a number from memory order into bus order, or back: both steps are their own inverse and commute.
void Reorder(std::span<BYTE> bytes, ULONG orderFlags) noexcept
{
    if (bytes.size() == 4 && (orderFlags & SwapWords))
        std::ranges::rotate(bytes, bytes.begin() + 2);
    // 0x11223344 lies in memory as 44 33 22 11. Reversed it is 11 22 33 44; with SwapWords the
    // rotation gives 22 11 44 33 first, and the reversal then 33 44 11 22.
    if (!(orderFlags & LeastSignificantFirst))
        std::ranges::reverse(bytes);
}

// The bytes of a number on the bus; 0 for a type that is no such number.
ULONG NumberSize(VARTYPE type) noexcept
{
    const bool hasOwnForm = type == VT_BOOL || type == VT_DATE;
    const bool hasNoForm = type == VT_CY || type == VT_ERROR || type == VT_INT || type == VT_UINT;
    return hasOwnForm || hasNoForm ? 0 : GetVariantTypeSize(type);
}

CByteBuffer NumberBytes(const VARIANT& number, ULONG orderFlags)
{
    // The number members of a VARIANT share one address, so llVal reaches the bytes of whichever
    // is set.
    CByteBuffer bytes(NumberSize(number.vt));
    std::memcpy(bytes.data(), &number.llVal, bytes.size());
    Reorder(bytes, orderFlags);
    return bytes;
}

// Holds four bytes at most. No bytes give 0, which ReadDate relies on when the days are absent.
ULONG BigEndian(std::span<const BYTE> bytes) noexcept
{
    ULONG number = 0;
    for (const BYTE byte : bytes)
        number = number << CHAR_BIT | byte;
    return number;
}

HRESULT ReadNumber(CByteBuffer bytes, VARTYPE type, ULONG orderFlags, Variant& value)
{
    const ULONG size = NumberSize(type);
    RETURN_HR_IF(E_UNEXPECTED, size == 0);
    // Only an unsigned 32-bit number in this order may be short: 12 34 is padded to 00 00 12 34,
    // which is 4660 without SwapWords. The size check comes first, since the subtraction would
    // wrap for a longer input.
    if (type == VT_UI4 && !(orderFlags & LeastSignificantFirst))
    {
        RETURN_HR_IF(E_INVALIDARG, bytes.size() > size);
        bytes.insert(bytes.begin(), size - bytes.size(), 0);
    }
    // Too few bytes fail; bytes beyond the size of the type are ignored.
    RETURN_HR_IF(E_INVALIDARG, bytes.size() < size);

    Reorder(std::span(bytes).first(size), orderFlags);
    value.reset();
    std::memcpy(&value.llVal, bytes.data(), size);
    value.vt = type;
    return S_OK;
}

// The first two bytes hold seconds and milliseconds together, and the milliseconds are dropped.
// The masks remove the bits above each field. Years below 70 count from 2000 and the others from
// 1900: 24 is 2024 and 84 is 1984.
HRESULT ReadCalendarDate(std::span<const BYTE, 7> bytes, DATE& date)
{
    constexpr int firstYearOfLastCentury = 70;
    const int year = bytes[6] & 0x7F;
    SYSTEMTIME time{};
    time.wSecond = static_cast<WORD>(BigEndian(bytes.first(2)) / MillisecondsPerSecond);
    time.wMinute = bytes[2] & 0x3F;
    time.wHour = bytes[3] & 0x1F;
    time.wDay = bytes[4] & 0x1F;
    time.wMonth = bytes[5] & 0x3F;
    time.wYear = static_cast<WORD>(year + (year < firstYearOfLastCentury ? 2000 : 1900));
    return SystemTimeToVariantTime(&time, &date) ? S_OK : E_INVALIDARG;
}

// Milliseconds since midnight, optionally followed by days since the epoch; or the 7 bytes of a calendar date.
HRESULT ReadDate(std::span<const BYTE> bytes, Variant& value)
{
    DATE date = 0;
    // With 4 bytes the day part is empty and counts 0. The bytes 00 36 EE 80 00 01 are 3,600,000
    // ms and 1 day: 30682 + 1 + 0.0417, or 1 a.m. on 2 January 1984.
    if (bytes.size() == 4 || bytes.size() == 6)
        date = ProfibusEpoch + BigEndian(bytes.subspan(4)) + BigEndian(bytes.first(4)) / MillisecondsPerDay;
    else
        RETURN_IF_FAILED(bytes.size() == 7 ? ReadCalendarDate(bytes.first<7>(), date) : E_INVALIDARG);
    value = Variant(date);
    value.vt = VT_DATE;
    return S_OK;
}

HRESULT TimeOfDayBytes(DATE date, ULONG orderFlags, CByteBuffer& bytes)
{
    SYSTEMTIME time;
    RETURN_HR_IF(E_INVALIDARG, !VariantTimeToSystemTime(date, &time));
    const ULONG seconds = (time.wHour * 60 + time.wMinute) * 60 + time.wSecond;
    // The word swap is for numbers only, so its flag is dropped here.
    bytes = NumberBytes(Variant(seconds * MillisecondsPerSecond), orderFlags & LeastSignificantFirst);
    return S_OK;
}

std::wstring PrintableText(std::span<const BYTE> bytes)
{
    std::wstring text;
    for (const BYTE byte : bytes)
        text += (byte >= 0x20 && byte <= 0x7F) || byte == '\n' || byte == '\r' ? byte : L' ';
    return text;
}

CByteBuffer CharacterCodes(TextView text)
{
    CByteBuffer bytes;
    for (const wchar_t character : text)
        bytes.push_back(character <= UCHAR_MAX ? static_cast<BYTE>(character) : 0);
    return bytes;
}

} // namespace

HRESULT BytesToHexString(std::span<const BYTE> bytes, Bstr& hex)
{
    RETURN_HR_IF(E_INVALIDARG, bytes.empty());
    hex = Encode(bytes);
    return S_OK;
}

int HexStringToBytes(TextView hex, std::span<BYTE> buffer) noexcept
{
    const std::size_t count = hex.size() / 2;
    // Both checks come before the loop, so that a refused text leaves the buffer as it was.
    if (!IsHex(hex) || buffer.size() < count)
        return -1;
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<BYTE>(DigitValue(hex[2 * i]) << 4 | DigitValue(hex[2 * i + 1]));
    return static_cast<int>(count);
}

HRESULT ParseHexString(TextView hex, std::span<BYTE> buffer, ULONG& size) noexcept
{
    constexpr std::size_t mostDigits = 512;
    RETURN_HR_IF(E_INVALIDARG, hex.size() > mostDigits || !IsHex(hex));
    size = static_cast<ULONG>(hex.size() / 2);
    // The digits were checked above, so the only failure left is a buffer that is too small.
    return HexStringToBytes(hex, buffer) < 0 ? E_OUTOFMEMORY : S_OK;
}

HRESULT ByteArrayToHexString(const VARIANT& bytes, Bstr& hex, bool lenient)
{
    if (bytes.vt == VT_BYTES)
    {
        RETURN_HR_IF(E_UNEXPECTED, !bytes.parray);
        RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<BYTE>(bytes));
    }
    else
        RETURN_HR_IF(E_INVALIDARG, !lenient);
    hex = Encode(ElementsOf<BYTE>(bytes));
    return S_OK;
}

HRESULT HexStringToByteArray(TextView hex, Variant& bytes, bool keepEmpty)
{
    const auto decoded = Decode(hex);
    RETURN_HR_IF(E_INVALIDARG, !decoded);
    bytes = decoded->empty() && !keepEmpty ? Variant() : MakeByteArray(*decoded);
    return S_OK;
}

HRESULT CopyBits(std::span<BYTE> destination, UINT destinationBit, UINT bitCount, std::span<const BYTE> source,
                 UINT sourceBit) noexcept
{
    const ULONGLONG sourceBits = ULONGLONG{CHAR_BIT} * source.size();
    // The limit is the whole source, not what is left after sourceBit: 16 bits asked of one byte
    // at bit 4 become 8, and 4 + 8 > 8 fails. The 64-bit sums keep large offsets from wrapping.
    const ULONGLONG count = std::min<ULONGLONG>(bitCount, sourceBits);
    RETURN_HR_IF(E_INVALIDARG, sourceBit + count > sourceBits);
    RETURN_HR_IF(E_INVALIDARG, destinationBit + count > ULONGLONG{CHAR_BIT} * destination.size());

    for (std::size_t k = 0; k < count; ++k)
    {
        const std::size_t from = sourceBit + k;
        const std::size_t to = destinationBit + k;
        const unsigned bit = source[from / CHAR_BIT] >> from % CHAR_BIT & 1;
        BYTE& target = destination[to / CHAR_BIT];
        // Clears the one target bit and sets it to the source's, which leaves its neighbours
        // alone. Destination bit 10 is bit 2 of byte 1.
        target = static_cast<BYTE>((target & ~(1u << to % CHAR_BIT)) | bit << to % CHAR_BIT);
    }
    return S_OK;
}

HRESULT GetVarTypeBitWidth(VARTYPE type, ULONG& bits) noexcept
{
    constexpr ULONG timeOfDayBits = 48;
    constexpr ULONG mantissaBits = 96;
    const ULONG size = GetVariantTypeSize(type == VT_HRESULT ? VARTYPE{VT_I4} : type);
    RETURN_HR_IF(E_FAIL, type == VT_CY || type == VT_ERROR || (size == 0 && type != VT_DECIMAL));
    if (type == VT_DATE)
        bits = timeOfDayBits;
    else
        bits = type == VT_DECIMAL ? mantissaBits : size * CHAR_BIT;
    return S_OK;
}

HRESULT VariantToHexString(const VARIANT& value, Bstr& hex, ULONG orderFlags)
{
    CByteBuffer bytes;
    switch (value.vt)
    {
    case VT_BYTES:
        return ByteArrayToHexString(value, hex, false);
    case VT_BOOL:
        bytes.push_back(value.boolVal == VARIANT_TRUE);
        break;
    case VT_DATE:
        RETURN_IF_FAILED(TimeOfDayBytes(value.date, orderFlags, bytes));
        break;
    case VT_BSTR:
        bytes = CharacterCodes(value.bstrVal);
        break;
    default:
        // Tested before anything is written: NumberSize is 0 for a type that is no plain number,
        // and `hex` then stays as it was.
        RETURN_HR_IF(S_FALSE, NumberSize(value.vt) == 0);
        bytes = NumberBytes(value, orderFlags);
    }
    hex = Encode(bytes);
    return S_OK;
}

HRESULT HexStringToVariant(TextView hex, VARTYPE type, Variant& value, ULONG orderFlags)
{
    const auto bytes = Decode(hex);
    // Unlike in HexStringToByteArray, an empty text is refused, so front() below has a byte to
    // read.
    RETURN_HR_IF(E_INVALIDARG, !bytes || bytes->empty());
    switch (type)
    {
    case VT_BYTES:
        value = MakeByteArray(*bytes);
        return S_OK;
    case VT_BOOL:
        value = Variant(bytes->front() != 0);
        return S_OK;
    case VT_BSTR:
        value = Variant(PrintableText(*bytes));
        return S_OK;
    case VT_DATE:
        return ReadDate(*bytes, value);
    default:
        return ReadNumber(*bytes, type, orderFlags, value);
    }
}
