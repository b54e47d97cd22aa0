#pragma once

// Values as the user reads and types them. A `format` is a row's printf format.
//
// Reading is strict, because a misread entry would go to the device as another valid number: the whole text must be
// the number, there are no thousands separators, and nothing is rounded or wrapped into an integer.

#include "platform/Variant.h"

#include <optional>

// With the user's decimal separator. Nothing for a type that has no text.
std::optional<std::wstring> FormatValue(const VARIANT& value, TextView format);

// `value` is unchanged on failure. An empty byte string is VT_EMPTY.
HRESULT ParseValue(TextView text, VARTYPE type, TextView format, Variant& value);

// A number with a decimal point or comma, rounded as the format would show it. E_FAIL for any other text.
HRESULT ParseDecimal(TextView text, TextView format, float& number);

// An integer as the format writes it, in decimal or hexadecimal.
std::optional<LONGLONG> ScanInteger(TextView text, TextView format);

// Whether two values of a parameter of this type look the same to the user.
HRESULT CompareAsDisplayed(const VARIANT& first, const VARIANT& second, VARTYPE type, LCID language, bool& equal);
