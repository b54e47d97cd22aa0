#pragma once

// Values that come from outside, in a type that may not be their parameter's.

#include "platform/Variant.h"

#include <optional>

// The low 32 bits of an integer or a boolean, sign-extended from its own width. Nothing for any other type.
std::optional<ULONG> IntegerBitsOf(const VARIANT& value) noexcept;

// Nothing for an empty value, an array, an object or a text that is no number.
std::optional<double> NumberOf(const VARIANT& value);

// ChangeVariantType, unless that would make a value up: round it, wrap its sign, or take 0 for nothing. That is
// DISP_E_TYPEMISMATCH. `result` is unchanged on failure.
HRESULT ConvertExactly(const VARIANT& value, VARTYPE type, Variant& result);

// VariantEquals, but values of two types are the same only as numbers: 70000 is not the 16-bit 4464.
bool IsSameValue(const VARIANT& first, const VARIANT& second);
