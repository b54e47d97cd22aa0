/*
 * Formats numbers for display by a locale's rules, and parses typed numbers into floats.
 * InitNumberFormat fills the settings that FormatNumberForDisplay then uses; formatting may write
 * Lcid and ExponentLimit back into them, which affects later calls with the same settings. A
 * number reaches GetNumberFormatW by way of DECIMAL and neutral text, and a small real number is
 * then rewritten with an exponent. ParseFloatText works the other way: it reads the decimal
 * digits, rounds them as the given printf format would show them, and only then makes a float of
 * them.
 */
#include "foundation/DisplayText.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{

constexpr UINT FloatingPointDigits = 5;
constexpr UINT DefaultExponentLimit = 1000;
constexpr int DefaultPrecision = 6;           // printf's
constexpr std::size_t LongestNumber = 100000; // beyond any float, and far from overflowing

HRESULT ReadLocaleText(LCID lcid, LCTYPE item, std::wstring& text)
{
    wchar_t buffer[16];
    RETURN_HR_IF(LastErrorResult(), !GetLocaleInfoW(lcid, item, buffer, std::size(buffer)));
    text = buffer;
    return S_OK;
}

HRESULT ReadLocaleNumber(LCID lcid, LCTYPE item, UINT& number)
{
    std::wstring text;
    RETURN_IF_FAILED(ReadLocaleText(lcid, item, text));
    number = _wtoi(text.c_str());
    return S_OK;
}

// The locale writes "3;0" where NUMBERFMT wants 3, "3;2;0" for 32 and "3" for 30.
UINT GroupingFromText(std::wstring text)
{
    // Read before the semicolons go, as the ending decides the result.
    const bool repeats = text.ends_with(L";0");
    RemoveCharacters(text, L";");
    const UINT digits = _wtoi(text.c_str());
    return repeats ? digits / 10 : digits * 10;
}

HRESULT FormatInLocale(TextView number, SNumberFormat& format, UINT digits, std::wstring& text)
{
    const NUMBERFMTW settings{digits,
                              format.LeadingZero,
                              format.Grouping,
                              format.DecimalSep.data(),
                              format.ThousandSep.data(),
                              format.NegativeOrder};
    wchar_t buffer[256];
    RETURN_HR_IF(LastErrorResult(),
                 !GetNumberFormatW(format.Lcid, 0, number.c_str(), &settings, buffer, std::size(buffer)));
    text = buffer;
    return S_OK;
}

void RemoveTrailingZeros(std::wstring& text, const std::wstring& separator)
{
    // Without a separator the zeros belong to the number: 100 must not become 1. With one, 2.500
    // becomes 2.5 and 2.000 becomes 2.
    if (separator.empty() || text.find(separator.front()) == text.npos)
        return;
    text.erase(text.find_last_not_of(L'0') + 1);
    if (text.ends_with(separator.front()))
        text.pop_back();
}

// Hands out the value in exponent form when it is small enough for that.
HRESULT FormatExponent(const VARIANT& value, SNumberFormat& format, Bstr& text)
{
    Variant number;
    if (const HRESULT converted = ChangeVariantType(number, value, format.ValueType); FAILED(converted))
    {
        format.ExponentLimit = 0;
        return converted;
    }
    const double x = number.vt == VT_R4 ? number.fltVal : number.dblVal;
    // With the default limit of 1000, 0.0005 is below 0.001 and gets an exponent. A limit of 0
    // turns this form off; it must not reach the division, where the quotient would be infinity
    // and take in every finite number.
    if (format.ExponentLimit != 0 && std::abs(x) < 1.0 / format.ExponentLimit)
        text = FormatBSTR(L"%e", x);
    return S_OK;
}

HRESULT FormatNumber(const VARIANT& value, Bstr& text, SNumberFormat& format)
{
    const bool floatingPoint = format.ValueType == VT_R4 || format.ValueType == VT_R8;
    Variant number(value);
    if (floatingPoint)
        RETURN_IF_FAILED(ChangeVariantType(number, number, VT_R8));
    // GetNumberFormatW reads only digits, one point and a leading minus. The text of a double may
    // have an exponent; that of a DECIMAL has none, and LOCALE_INVARIANT keeps the point a '.'.
    RETURN_IF_FAILED(ChangeVariantType(number, number, VT_DECIMAL));
    const bool hasFraction = number.decVal.scale > 0;
    RETURN_IF_FAILED(ChangeVariantType(number, number, VT_BSTR, LOCALE_INVARIANT));

    if (hasFraction && format.Lcid == 0)
        format.Lcid = GetSystemDefaultLCID();
    std::wstring formatted;
    // A real number with a fraction is shown with five decimals, other numbers with NumDigits: 2.5
    // as VT_R8 becomes 2.50000, and then 2.5 unless the zeros are kept.
    RETURN_IF_FAILED(FormatInLocale(number.bstrVal, format,
                                    hasFraction && floatingPoint ? FloatingPointDigits : format.NumDigits, formatted));
    if (!format.KeepTrailingZeros)
        RemoveTrailingZeros(formatted, format.DecimalSep);
    text = Bstr(formatted);
    return hasFraction && floatingPoint ? FormatExponent(value, format, text) : S_OK;
}

// What a printf conversion of a real number, such as "%.2f" or "%-8.3E", shows of it.
struct RealConversion
{
    int precision = DefaultPrecision;
    wchar_t letter = L'g';
};

// Takes the digits off the front of the text; none give 0. The cap applies at each digit, so that
// a long run cannot overflow.
std::size_t ReadCount(std::wstring_view& text)
{
    std::size_t count = 0;
    for (; !text.empty() && iswdigit(text.front()); text.remove_prefix(1))
        count = std::min<std::size_t>(count * 10 + (text.front() - L'0'), LongestNumber);
    return count;
}

// The first conversion of a printf format; printf's default, "%g", where that is no real one.
RealConversion ReadRealConversion(std::wstring_view format)
{
    const std::size_t percent = format.find(L'%');
    if (percent == format.npos)
        return {};
    std::wstring_view rest = format.substr(percent + 1);
    // find_first_not_of gives npos when nothing else follows; the minimum turns that into the rest
    // of the text.
    rest.remove_prefix(std::min(rest.find_first_not_of(L"-+ #0"), rest.size()));
    ReadCount(rest); // the width
    int precision = DefaultPrecision;
    if (rest.starts_with(L'.'))
    {
        rest.remove_prefix(1);
        // A '.' without digits means a precision of 0, as in printf.
        precision = static_cast<int>(ReadCount(rest));
    }
    rest.remove_prefix(std::min(rest.find_first_not_of(L"lhL"), rest.size()));
    if (rest.empty() || std::wstring_view(L"fFeEgG").find(rest.front()) == rest.npos)
        return {};
    return {precision, rest.front()};
}

// A typed number as its decimal digits: the value is `digits` × 10 ^ (`point` − the number of digits).
struct DecimalNumber
{
    bool negative = false;
    std::string digits; // without leading zeros; empty for zero
    // Digits "1234" with point 2 are 12.34; "5" with point -1 is 0.05.
    long long point = 0;
};

// The exponent of "e-3", "E+12" and the like; 0 when no digits follow.
long long ReadExponent(std::wstring_view text)
{
    std::wstring_view rest = text.substr(1);
    const bool negative = rest.starts_with(L'-');
    if (rest.starts_with(L'-') || rest.starts_with(L'+'))
        rest.remove_prefix(1);
    if (rest.empty() || !iswdigit(rest.front()))
        return 0; // "5e" is 5
    const auto exponent = static_cast<long long>(ReadCount(rest));
    return negative ? -exponent : exponent;
}

// The number at the start of the text.
std::optional<DecimalNumber> ReadDecimalNumber(std::wstring_view text)
{
    DecimalNumber number;
    text.remove_prefix(std::min(text.find_first_not_of(L" \t\r\n"), text.size()));
    number.negative = text.starts_with(L'-');
    if (text.starts_with(L'-') || text.starts_with(L'+'))
        text.remove_prefix(1);
    bool fraction = false;
    for (; !text.empty(); text.remove_prefix(1))
    {
        if (text.front() == L'.' && !fraction)
            fraction = true;
        else if (iswdigit(text.front()))
        {
            number.digits += static_cast<char>(text.front());
            number.point += fraction ? 0 : 1;
        }
        else
            break;
    }
    if (number.digits.empty())
        return std::nullopt;
    if (text.starts_with(L'E') || text.starts_with(L'e'))
        number.point += ReadExponent(text);
    // "0.045e2" gives the digits 0045 with point 1, then 3 with the exponent. Dropping the two
    // zeros takes point back to 1: 45 × 10 ^ (1 − 2) is 4.5.
    const std::size_t zeros = std::min(number.digits.find_first_not_of('0'), number.digits.size());
    number.digits.erase(0, zeros);
    number.point -= static_cast<long long>(zeros);
    return number;
}

// Keeps the first `kept` digits; a dropped 5 or more rounds the last kept one up, away from zero.
void RoundDigits(DecimalNumber& number, long long kept)
{
    if (kept >= static_cast<long long>(number.digits.size()))
        return;
    // With `kept` 0 the first dropped digit can still round up: 0.6 without decimals becomes 1. A
    // negative `kept` leaves no digits, which is zero.
    const bool up = kept >= 0 && number.digits[kept] >= '5';
    number.digits.resize(static_cast<std::size_t>(std::max(kept, 0LL)));
    if (!up)
        return;
    const std::size_t nine = number.digits.find_last_not_of('9');
    if (nine == number.digits.npos)
    {
        // All nines, or no digits left: 9.96 to one decimal keeps 99, which becomes 100 with point
        // 2, or 10.0.
        number.digits.assign(number.digits.size() + 1, '0').front() = '1';
        ++number.point;
    }
    else
    {
        ++number.digits[nine];
        std::fill(number.digits.begin() + static_cast<std::ptrdiff_t>(nine) + 1, number.digits.end(), '0');
    }
}

// The digits that the conversion shows.
void RoundAsShown(DecimalNumber& number, const RealConversion& conversion)
{
    switch (towlower(conversion.letter))
    {
    case L'f':
        // `point` counts the digits before the decimal point: 12.345 with "%.2f" keeps 2 + 2
        // digits, 1234, and the 5 rounds them up to 12.35.
        return RoundDigits(number, number.point + conversion.precision);
    case L'e':
        return RoundDigits(number, conversion.precision + 1LL);
    default:
        return RoundDigits(number, std::max(conversion.precision, 1));
    }
}

bool ToFloat(const DecimalNumber& number, float& value)
{
    // Writes 12.35 as "1235e-2". from_chars reads it without regard to the locale, and an
    // out-of-range number is a failure.
    const std::string text = (number.negative ? "-" : "") + (number.digits.empty() ? "0" : number.digits) + 'e' +
                             std::to_string(number.point - static_cast<long long>(number.digits.size()));
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc() && std::isfinite(value);
}

// "e3" means 1e3.
void CompleteBareExponent(std::wstring& text)
{
    const std::size_t exponent = text.find_first_of(L"eE");
    // Only where the first digit follows the letter directly and the letter is at the start or
    // after a space: "e3" becomes "1e3", while "2e3" and "e-3" stay.
    if (exponent != text.npos && text.find_first_of(L"0123456789") == exponent + 1 &&
        (exponent == 0 || text[exponent - 1] == L' '))
        text.insert(exponent, L"1");
}

} // namespace

HRESULT InitNumberFormat(SNumberFormat& format, LCID lcid)
{
    std::wstring grouping;
    // An error returns at once, with the fields read before it already replaced.
    RETURN_IF_FAILED(ReadLocaleText(lcid, LOCALE_STHOUSAND, format.ThousandSep));
    RETURN_IF_FAILED(ReadLocaleText(lcid, LOCALE_SDECIMAL, format.DecimalSep));
    RETURN_IF_FAILED(ReadLocaleNumber(lcid, LOCALE_INEGNUMBER, format.NegativeOrder));
    RETURN_IF_FAILED(ReadLocaleNumber(lcid, LOCALE_ILZERO, format.LeadingZero));
    RETURN_IF_FAILED(ReadLocaleText(lcid, LOCALE_SGROUPING, grouping));
    RETURN_IF_FAILED(ReadLocaleNumber(lcid, LOCALE_IDIGITS, format.NumDigits));
    format.Grouping = GroupingFromText(grouping);
    format.Lcid = lcid;
    format.ExponentLimit = DefaultExponentLimit;
    format.KeepTrailingZeros = false;
    return S_OK;
}

HRESULT FormatNumberForDisplay(const VARIANT& value, Bstr& text, SNumberFormat& format)
{
    if (value.vt == VT_BOOL)
        text = Bstr(value.boolVal == VARIANT_TRUE ? L"true" : L"false");
    else if (value.vt == VT_EMPTY || value.vt == VT_BYTES || value.vt == VT_BSTR)
        text = Bstr(TextOf(value));
    else
        return FormatNumber(value, text, format);
    return S_OK;
}

HRESULT ParseFloatText(std::wstring& text, TextView format, float& value)
{
    if (const std::size_t comma = text.find(L','); comma != text.npos)
        text[comma] = L'.';
    CompleteBareExponent(text);
    CharUpperW(text.data());

    // Handled before the digits, since ReadDecimalNumber would stop at the # and take the text for
    // 1.
    if (text.starts_with(L"1.#INF") || text.starts_with(L"-1.#INF"))
    {
        value = (text.front() == L'-' ? -1 : 1) * std::numeric_limits<float>::infinity();
        return S_OK;
    }
    // Rounded on the digits as typed, so that a half always goes up: the float of 0.45 lies below it, that of 0.25 not.
    std::optional<DecimalNumber> number = ReadDecimalNumber(text);
    RETURN_HR_IF(E_FAIL, !number);
    // "0.45" with "%.1f" has the digits 45 and point 0; one digit is kept and rounded up, so the
    // value is 0.5.
    RoundAsShown(*number, ReadRealConversion(format));
    RETURN_HR_IF(E_FAIL, !ToFloat(*number, value));
    // The caller gets the text back as the format shows it. After a failure above, its comma, its
    // case or a missing 1 may already have been changed.
    text = FormatBSTR(format.c_str(), value).str();
    return S_OK;
}
