#include "foundation/DisplayText.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{

constexpr UINT FloatingPointDigits = 5;
constexpr UINT DefaultExponentLimit = 1000;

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
    RETURN_IF_FAILED(ChangeVariantType(number, number, VT_DECIMAL));
    const bool hasFraction = number.decVal.scale > 0;
    RETURN_IF_FAILED(ChangeVariantType(number, number, VT_BSTR, LOCALE_INVARIANT));

    if (hasFraction && format.Lcid == 0)
        format.Lcid = GetSystemDefaultLCID();
    std::wstring formatted;
    RETURN_IF_FAILED(FormatInLocale(number.bstrVal, format,
                                    hasFraction && floatingPoint ? FloatingPointDigits : format.NumDigits, formatted));
    if (!format.KeepTrailingZeros)
        RemoveTrailingZeros(formatted, format.DecimalSep);
    text = Bstr(formatted);
    return hasFraction && floatingPoint ? FormatExponent(value, format, text) : S_OK;
}

// The number at the start of the text, whatever locale the C library is in.
bool ScanFloat(std::wstring_view text, float& value)
{
    std::string ansi = ToAnsi(text);
    ansi.erase(0, ansi.find_first_not_of(" \t"));
    const char* first = ansi.data() + (ansi.starts_with('+') ? 1 : 0);
    return std::from_chars(first, ansi.data() + ansi.size(), value).ec == std::errc() && std::isfinite(value);
}

// "e3" means 1e3.
void CompleteBareExponent(std::wstring& text)
{
    const std::size_t exponent = text.find_first_of(L"eE");
    if (exponent != text.npos && text.find_first_of(L"0123456789") == exponent + 1 &&
        (exponent == 0 || text[exponent - 1] == L' '))
        text.insert(exponent, L"1");
}

} // namespace

HRESULT InitNumberFormat(SNumberFormat& format, LCID lcid)
{
    std::wstring grouping;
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

    if (text.starts_with(L"1.#INF") || text.starts_with(L"-1.#INF"))
    {
        value = (text.front() == L'-' ? -1 : 1) * std::numeric_limits<float>::infinity();
        return S_OK;
    }
    float typed = 0;
    RETURN_HR_IF(E_FAIL, !ScanFloat(text, typed));
    text = FormatBSTR(format.c_str(), typed).str();
    return ScanFloat(text, value) ? S_OK : E_FAIL;
}
