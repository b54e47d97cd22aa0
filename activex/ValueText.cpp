#include "activex/ValueText.h"

#include "foundation/DisplayText.h"
#include "foundation/FdtVariant.h"
#include "foundation/Hex.h"
#include "foundation/Text.h"
#include "parameters/ParameterValue.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>

namespace
{

constexpr auto NotFound = std::wstring_view::npos;
constexpr std::wstring_view Blanks = L" \t";
constexpr std::wstring_view Digits = L"0123456789";
constexpr std::wstring_view IntegerConversions = L"diuxXo";
constexpr std::wstring_view RealConversions = L"feEgG";
constexpr std::wstring_view TextConversions = L"s";
constexpr std::size_t LongestNumber = 250;
constexpr UINT ComparedDecimals = 5;

// Where the letter of the format's conversion stands, if it is one of `letters`.
std::size_t FindConversion(std::wstring_view format, std::wstring_view letters)
{
    const std::size_t percent = format.find(L'%');
    const std::size_t letter =
        percent == NotFound ? NotFound : format.find_first_not_of(L"-+ #.0123456789lh", percent + 1);
    return letter != NotFound && letters.find(format[letter]) != NotFound ? letter : NotFound;
}

// A format that was made for another type must not reach printf.
bool Suits(std::wstring_view format, std::wstring_view conversions)
{
    return format.empty() || FindConversion(format, conversions) != NotFound;
}

std::wstring WithUserDecimalSeparator(std::wstring text)
{
    wchar_t separator[4];
    const std::size_t point = text.find(L'.');
    if (point != NotFound &&
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, std::size(separator)) > 0 &&
        wcslen(separator) == 1)
        text[point] = separator[0];
    return text;
}

template <class T>
std::wstring Format(const VARIANT& value, TextView format, std::wstring_view conversions, T argument)
{
    return (Suits(format, conversions) ? FormatBSTR(format.c_str(), argument) : VariantToDisplayText(value)).str();
}

std::optional<std::wstring> FormatBytes(const VARIANT& value)
{
    if (!IsVectorOf<BYTE>(value))
        return std::nullopt;
    std::wstring text;
    for (const BYTE byte : ElementsOf<BYTE>(value))
        text += FormatBSTR(L"%02X ", byte).view();
    return text;
}

std::wstring Trimmed(std::wstring_view text)
{
    const std::size_t first = text.find_first_not_of(Blanks);
    return std::wstring(first == NotFound ? L"" : text.substr(first, text.find_last_not_of(Blanks) - first + 1));
}

// Takes up to `most` characters of the set off the front of the text, and says how many.
std::size_t Skip(std::wstring_view& text, std::wstring_view set, std::size_t most = NotFound)
{
    const std::size_t count = std::min({text.find_first_not_of(set), text.size(), most});
    text.remove_prefix(count);
    return count;
}

// Such as -12, 1,5 or .5e3.
bool IsDecimalNumber(std::wstring_view text)
{
    Skip(text, L"+-", 1);
    std::size_t digits = Skip(text, Digits);
    if (Skip(text, L".,", 1))
        digits += Skip(text, Digits);
    if (Skip(text, L"eE", 1))
    {
        Skip(text, L"+-", 1);
        digits = std::min(digits, Skip(text, Digits));
    }
    return digits > 0 && text.empty();
}

// What ParseFloatText knows beyond that: a bare exponent and the infinities.
bool IsFloatText(const std::wstring& text)
{
    const bool bareExponent = text.starts_with(L'e') || text.starts_with(L'E');
    return IsDecimalNumber(bareExponent ? L'1' + text : text) || EqualsIgnoringCase(text, L"1.#INF") ||
           EqualsIgnoringCase(text, L"-1.#INF");
}

// For the number types that a float cannot hold.
HRESULT ParseReal(TextView text, VARTYPE type, Variant& value)
{
    std::wstring number = Trimmed(text);
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, !IsDecimalNumber(number));
    std::ranges::replace(number, L',', L'.');
    return ChangeVariantType(value, Variant(number), type, LOCALE_INVARIANT);
}

HRESULT ParseInteger(TextView text, VARTYPE type, TextView format, Variant& value)
{
    const bool hexadecimal = FindConversion(format, L"xX") != NotFound;
    const auto number = ScanInteger(text, hexadecimal ? format : TextView(L"%d"));
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, !number);
    return ConvertExactly(Variant(*number), type, value);
}

HRESULT ParseBytes(TextView text, Variant& value)
{
    std::wstring digits(text);
    RemoveCharacters(digits, L" .,:;");
    if (digits.size() % 2 != 0)
        digits += L'0';
    return HexStringToByteArray(digits, value, false);
}

} // namespace

std::optional<std::wstring> FormatValue(const VARIANT& value, TextView format)
{
    switch (value.vt)
    {
    case VT_EMPTY:
        return L"";
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
        return Format(value, format, IntegerConversions, *IntegerBitsOf(value));
    case VT_R4:
        return WithUserDecimalSeparator(Format(value, format, RealConversions, value.fltVal));
    case VT_R8:
        return WithUserDecimalSeparator(Format(value, format, RealConversions, value.dblVal));
    case VT_BSTR:
        return Format(value, format, TextConversions, TextOf(value));
    default:
        return FormatBytes(value);
    }
}

HRESULT ParseValue(TextView text, VARTYPE type, TextView format, Variant& value)
{
    switch (type)
    {
    case VT_R4: {
        float number = 0;
        RETURN_IF_FAILED(ParseDecimal(text, format, number));
        value = Variant(number);
        return S_OK;
    }
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
        return ParseReal(text, type, value);
    case VT_BYTES:
        return ParseBytes(text, value);
    default:
        return IsIntegerType(type) ? ParseInteger(text, type, format, value)
                                   : ChangeVariantType(value, Variant(text), type);
    }
}

HRESULT ParseDecimal(TextView text, TextView format, float& number)
{
    std::wstring entry = Trimmed(text);
    RETURN_HR_IF(E_FAIL, entry.size() > LongestNumber || !IsFloatText(entry));
    return ParseFloatText(entry, FindConversion(format, RealConversions) != NotFound ? format : TextView(L"%g"),
                          number);
}

std::optional<LONGLONG> ScanInteger(TextView text, TextView format)
{
    const std::size_t letter = FindConversion(format, IntegerConversions);
    if (letter == NotFound)
        return std::nullopt;

    // What the format writes around the number may be left out.
    const std::wstring entry = Trimmed(text);
    std::wstring_view number = entry;
    if (const std::wstring prefix = Trimmed(format.substr(0, format.find(L'%'))); number.starts_with(prefix))
        number.remove_prefix(prefix.size());
    if (const std::wstring suffix = Trimmed(format.substr(letter + 1)); number.ends_with(suffix))
        number.remove_suffix(suffix.size());

    const std::wstring digits = Trimmed(number);
    const wchar_t conversion = format[letter];
    const int base = conversion == L'x' || conversion == L'X' ? 16 : conversion == L'o' ? 8 : 10;
    wchar_t* end = nullptr;
    errno = 0;
    const LONGLONG result = std::wcstoll(digits.c_str(), &end, base);
    const bool whole = !digits.empty() && iswxdigit(digits.back()) && *end == L'\0' && errno != ERANGE;
    return whole ? std::optional(result) : std::nullopt;
}

HRESULT CompareAsDisplayed(const VARIANT& first, const VARIANT& second, VARTYPE type, LCID language, bool& equal)
{
    if ((type != VT_R4 && type != VT_R8) || second.vt == VT_EMPTY)
    {
        equal = IsSameValue(first, second);
        return S_OK;
    }
    SNumberFormat format;
    RETURN_IF_FAILED(InitNumberFormat(format, language));
    format.ValueType = type;
    format.NumDigits = ComparedDecimals;
    Bstr firstText, secondText;
    RETURN_IF_FAILED(FormatNumberForDisplay(first, firstText, format));
    RETURN_IF_FAILED(FormatNumberForDisplay(second, secondText, format));
    equal = firstText == secondText;
    return S_OK;
}
