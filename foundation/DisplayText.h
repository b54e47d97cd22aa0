#pragma once

#include "platform/Variant.h"

// A fixed text of any value, the same in every locale; "..." for types that have none.
Bstr VariantToDisplayText(const VARIANT& value);

// The display text in the ANSI code page; empty when it does not fit `capacity` bytes with its terminator.
std::string VariantToAnsiText(const VARIANT& value, std::size_t capacity = MAX_PATH);

// Such as "VT_UI1 | VT_ARRAY", and back. A text without a known name is VT_EMPTY.
Bstr VarTypeToString(VARTYPE type);
VARTYPE StringToVarType(TextView text) noexcept;

// How FormatNumberForDisplay writes numbers.
struct SNumberFormat
{
    LCID Lcid = 0;
    VARTYPE ValueType = VT_EMPTY; // set by the caller; VT_R4 and VT_R8 get five decimals and the exponent form
    bool KeepTrailingZeros = false;
    UINT ExponentLimit = 0; // magnitudes below 1 / ExponentLimit are written with an exponent; 0 never
    UINT NumDigits = 0;
    UINT LeadingZero = 0;
    UINT Grouping = 0;
    std::wstring DecimalSep;
    std::wstring ThousandSep;
    UINT NegativeOrder = 0;
};

HRESULT InitNumberFormat(SNumberFormat& format, LCID lcid);
HRESULT FormatNumberForDisplay(const VARIANT& value, Bstr& text, SNumberFormat& format);

// Reads a number as a user types it, with a decimal point or comma, and rounds its decimal digits as a printf format
// such as "%.2f" shows them, a half away from zero. `text` receives the display form. E_FAIL when the text does not
// begin with a number.
HRESULT ParseFloatText(std::wstring& text, TextView format, float& value);
