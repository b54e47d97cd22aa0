/*
 * Reads numbers out of variants of mixed types and converts or compares them without losing
 * anything. NumberOf is the common measure: ConvertExactly uses it to check a conversion against
 * its source, and IsSameValue to compare values whose types differ.
 */
#include "parameters/ParameterValue.h"

#include "foundation/FdtVariant.h"

namespace
{

bool IsNumberOrText(VARTYPE type) noexcept
{
    return IsIntegerType(type) || type == VT_R4 || type == VT_R8 || type == VT_CY || type == VT_DATE ||
           type == VT_DECIMAL || type == VT_BOOL || type == VT_BSTR;
}

} // namespace

std::optional<ULONG> IntegerBitsOf(const VARIANT& value) noexcept
{
    switch (value.vt)
    {
    case VT_I1:
        return static_cast<signed char>(value.cVal);
    case VT_UI1:
        return value.bVal;
    case VT_I2:
    // VARIANT_TRUE is -1, so true becomes 0xFFFFFFFF, not 1.
    case VT_BOOL:
        return value.iVal;
    case VT_UI2:
        return value.uiVal;
    default:
        return IsIntegerType(value.vt) ? std::optional(value.ulVal) : std::nullopt;
    }
}

std::optional<double> NumberOf(const VARIANT& value)
{
    Variant number;
    // The type test comes first because VariantChangeType would turn an empty value into 0.
    if (!IsNumberOrText(value.vt & ~VT_BYREF) ||
        FAILED(VariantChangeType(number.put(), const_cast<VARIANT*>(&value), 0, VT_R8)))
        return std::nullopt;
    return number.dblVal;
}

HRESULT ConvertExactly(const VARIANT& value, VARTYPE type, Variant& result)
{
    if (value.vt == type)
    {
        result = value;
        return S_OK;
    }
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, !IsNumberOrText(value.vt & ~VT_BYREF));

    Variant converted;
    RETURN_IF_FAILED(ChangeVariantType(converted, value, type));
    const bool toNumber = IsNumberOrText(type) && type != VT_BSTR && type != VT_BOOL;
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, toNumber && !NumberOf(value));
    // 2.5 converted to an integer gives 2, which differs from 2.5 and is refused.
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, IsIntegerType(type) && NumberOf(converted) != NumberOf(value));
    result = std::move(converted);
    return S_OK;
}

bool IsSameValue(const VARIANT& first, const VARIANT& second)
{
    if (first.vt == second.vt)
        return VariantEquals(first, second);
    const std::optional<double> number = NumberOf(first);
    // Without the first test, two values that are no numbers would compare equal.
    return number && number == NumberOf(second);
}
