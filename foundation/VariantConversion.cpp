#include "foundation/FdtVariant.h"

#include "foundation/Hex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

bool IsOneOf(VARTYPE type, std::initializer_list<VARTYPE> types) noexcept
{
    return std::ranges::find(types, type) != types.end();
}

bool IsSmallInteger(VARTYPE type) noexcept
{
    return IsOneOf(type, {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4});
}

bool IsLargeInteger(VARTYPE type) noexcept
{
    return type == VT_I8 || type == VT_UI8;
}

// The types that ConvertRawValue converts between.
bool IsScalar(VARTYPE type) noexcept
{
    return IsSmallInteger(type) ||
           IsOneOf(type, {VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_BOOL, VT_DECIMAL});
}

bool ReadsEmptyTextAsZero(VARTYPE type) noexcept
{
    return IsIntegerType(type) || IsOneOf(type, {VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL});
}

HRESULT PlatformChange(Variant& result, const VARIANT& source, VARTYPE type, LCID lcid = 0, USHORT flags = 0)
{
    constexpr USHORT platformFlags = 0x1F;
    Variant converted;
    RETURN_IF_FAILED(
        VariantChangeTypeEx(converted.put(), const_cast<VARIANT*>(&source), lcid, flags & platformFlags, type));
    result = std::move(converted);
    return S_OK;
}

// Where a VARIANT keeps what an array would keep as one element.
const void* RawData(const VARIANT& value) noexcept
{
    return value.vt == VT_DECIMAL ? static_cast<const void*>(&value.decVal) : &value.bVal;
}

HRESULT LoadRaw(const void* in, VARTYPE type, Variant& value)
{
    VARIANT reference{};
    reference.vt = VT_BYREF | type;
    reference.byref = const_cast<void*>(in);
    return VariantCopyInd(value.put(), &reference);
}

void StoreRaw(Variant value, VARTYPE type, void* out)
{
    VARIANT held = value.detach();
    if (type == VT_VARIANT)
        *static_cast<VARIANT*>(out) = held;
    else if (type == VT_DECIMAL)
    {
        held.decVal.wReserved = 0;
        *static_cast<DECIMAL*>(out) = held.decVal;
    }
    else
        std::memcpy(out, &held.bVal,
                    IsOneOf(type, {VT_BSTR, VT_DISPATCH, VT_UNKNOWN}) ? sizeof(void*) : GetVariantTypeSize(type));
}

HRESULT ConvertScalar(Variant& value, VARTYPE to, LCID lcid, USHORT flags)
{
    if (to == VT_VARIANT)
    {
        if (!IsScalar(value.vt) || value.vt == VT_DECIMAL)
            value.reset();
        return S_OK;
    }
    const bool accepted = IsScalar(value.vt) || (value.vt == VT_INT && to == VT_I4);
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, !accepted || !IsScalar(to) || to == VT_DISPATCH);

    if (value.vt == VT_BOOL && to == VT_BSTR && !(flags & VARIANT_ALPHABOOL))
    {
        value = Variant(value.boolVal == VARIANT_TRUE ? L"-1" : L"0");
        return S_OK;
    }
    // Between integers of one width the platform reinterprets the bits; from a wider type it checks the range.
    if (IsSmallInteger(value.vt) && IsSmallInteger(to))
        RETURN_IF_FAILED(PlatformChange(value, value, VT_I8));
    return PlatformChange(value, value, to, lcid, flags);
}

HRESULT DecimalToLargeInteger(const DECIMAL& number, VARTYPE type, Variant& result)
{
    constexpr ULONGLONG largestPositive = std::numeric_limits<LONGLONG>::max();
    const bool negative = (number.sign & DECIMAL_NEG) && number.Lo64 != 0;
    const bool fits = type == VT_UI8 ? !negative : number.Lo64 <= largestPositive + (negative ? 1 : 0);
    RETURN_HR_IF(DISP_E_OVERFLOW, number.scale != 0 || number.Hi32 != 0 || !fits);
    result = Variant(negative ? 0 - number.Lo64 : number.Lo64);
    result.vt = type;
    return S_OK;
}

Variant LargeIntegerToDecimal(const VARIANT& number)
{
    const bool negative = number.vt == VT_I8 && number.llVal < 0;
    Variant result;
    result.decVal.sign = negative ? DECIMAL_NEG : 0;
    result.decVal.Lo64 = negative ? 0 - number.ullVal : number.ullVal;
    result.vt = VT_DECIMAL;
    return result;
}

HRESULT ChangeToArray(Variant& result, const VARIANT& source, VARTYPE elementType, LCID lcid, USHORT flags)
{
    if (source.vt == VT_EMPTY || source.vt == VT_NULL)
    {
        result = MakeVector(elementType, 0);
        return S_OK;
    }
    if ((source.vt & ~VT_TYPEMASK) == VT_ARRAY)
        return ConvertSafeArray(source.parray, result, source.vt & VT_TYPEMASK, elementType);

    RETURN_HR_IF(DISP_E_TYPEMISMATCH, !IsScalar(source.vt));
    Variant array = MakeVector(elementType, 1);
    RETURN_IF_FAILED(ConvertRawValue(RawData(source), array.parray->pvData, source.vt, elementType, lcid, flags));
    result = std::move(array);
    return S_OK;
}

std::size_t ElementCount(const SAFEARRAY& array) noexcept
{
    std::size_t count = 1;
    for (const SAFEARRAYBOUND& bound : std::span(&array.rgsabound[0], array.cDims))
        count *= bound.cElements;
    return count;
}

HRESULT ChangeFromArray(Variant& result, const VARIANT& source, VARTYPE type, LCID lcid, USHORT flags)
{
    RETURN_HR_IF(E_POINTER, !source.parray);
    RETURN_HR_IF(E_INVALIDARG, source.parray->cDims == 0);
    RETURN_HR_IF(DISP_E_BADINDEX, ElementCount(*source.parray) == 0);
    const VARTYPE elementType = source.vt & VT_TYPEMASK;
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, !IsScalar(type) || elementType == VT_VARIANT);

    Variant first;
    RETURN_IF_FAILED(LoadRaw(source.parray->pvData, elementType, first));
    if (elementType != type)
        RETURN_IF_FAILED(ConvertScalar(first, type, lcid, flags));
    result = std::move(first);
    return S_OK;
}

// The conversions that the platform refuses.
HRESULT ChangeBeyondPlatform(Variant& result, const VARIANT& source, VARTYPE type, LCID lcid, USHORT flags,
                             HRESULT refusal)
{
    if ((type & ~VT_TYPEMASK) == VT_ARRAY)
        return ChangeToArray(result, source, type & VT_TYPEMASK, lcid, flags);
    if ((source.vt & ~VT_TYPEMASK) == VT_ARRAY)
        return ChangeFromArray(result, source, type, lcid, flags);

    Variant dayNumber;
    if (type == VT_DATE && SUCCEEDED(PlatformChange(dayNumber, source, VT_R8, lcid, flags)) &&
        SUCCEEDED(PlatformChange(result, dayNumber, VT_DATE)))
        return S_OK;
    return refusal;
}

HRESULT Assign(Variant& destination, Variant value) noexcept
{
    destination = std::move(value);
    return S_OK;
}

} // namespace

HRESULT ChangeVariantType(Variant& destination, const VARIANT& source, VARTYPE type, LCID lcid, USHORT flags)
{
    if (source.vt == type)
        return &destination == &source ? S_OK : Assign(destination, source);
    if (source.vt == VT_DECIMAL && IsLargeInteger(type))
        return DecimalToLargeInteger(source.decVal, type, destination);
    if (IsLargeInteger(source.vt) && type == VT_DECIMAL)
        return Assign(destination, LargeIntegerToDecimal(source));

    const bool emptyText = source.vt == VT_BSTR && SysStringLen(source.bstrVal) == 0;
    if (emptyText && ReadsEmptyTextAsZero(type))
        return PlatformChange(destination, Variant(0), type);
    if (emptyText && type == VT_LIST)
        return Assign(destination, MakeVector(VT_VARIANT, 0));

    if (source.vt == VT_BYTES && type == VT_BSTR)
    {
        Bstr hex;
        RETURN_IF_FAILED(ByteArrayToHexString(source, hex, false));
        return Assign(destination, Variant(std::move(hex)));
    }
    if (source.vt == VT_BSTR && type == VT_BYTES)
        return HexStringToByteArray(source.bstrVal, destination, true);

    const HRESULT changed = PlatformChange(destination, source, type, lcid, flags);
    return SUCCEEDED(changed) ? changed : ChangeBeyondPlatform(destination, source, type, lcid, flags, changed);
}

HRESULT ConvertRawValue(const void* in, void* out, VARTYPE from, VARTYPE to, LCID lcid, USHORT flags)
{
    RETURN_HR_IF(E_INVALIDARG, !in || !out);
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, from == VT_VARIANT && to != VT_VARIANT);
    Variant value;
    RETURN_IF_FAILED(LoadRaw(in, from, value));
    if (from != to)
        RETURN_IF_FAILED(ConvertScalar(value, to, lcid, flags));
    StoreRaw(std::move(value), to, out);
    return S_OK;
}

HRESULT ConvertSafeArray(SAFEARRAY* source, Variant& destination, VARTYPE from, VARTYPE to)
{
    RETURN_HR_IF(E_INVALIDARG, !source);

    // An array stores its bounds in the reverse of the order in which SafeArrayCreate takes them.
    const std::span stored(&source->rgsabound[0], source->cDims);
    std::vector<SAFEARRAYBOUND> bounds(stored.rbegin(), stored.rend());
    Variant converted;
    converted.parray = SafeArrayCreate(to, source->cDims, bounds.data());
    RETURN_HR_IF(E_OUTOFMEMORY, !converted.parray);
    converted.vt = VT_ARRAY | to;

    const auto* in = static_cast<const BYTE*>(source->pvData);
    auto* out = static_cast<BYTE*>(converted.parray->pvData);
    for (std::size_t i = 0, count = ElementCount(*source); i < count; ++i)
        RETURN_IF_FAILED(
            ConvertRawValue(in + i * source->cbElements, out + i * converted.parray->cbElements, from, to));
    return Assign(destination, std::move(converted));
}

HRESULT VariantToULONG(const VARIANT& value, ULONG& result)
{
    Variant converted;
    RETURN_IF_FAILED(PlatformChange(converted, value, VT_UI4, LOCALE_USER_DEFAULT));
    result = converted.ulVal;
    return S_OK;
}

HRESULT VariantToVariantBool(const VARIANT& value, VARIANT_BOOL& result)
{
    Variant converted;
    RETURN_IF_FAILED(PlatformChange(converted, value, VT_BOOL, LOCALE_USER_DEFAULT));
    result = converted.boolVal;
    return S_OK;
}

HRESULT VariantToBSTR(const VARIANT& value, Bstr& result)
{
    Variant converted;
    RETURN_IF_FAILED(PlatformChange(converted, value, VT_BSTR, LOCALE_USER_DEFAULT));
    *result.put() = converted.detach().bstrVal;
    return S_OK;
}

bool IsIntegerType(VARTYPE type) noexcept
{
    return IsSmallInteger(type) || IsLargeInteger(type) || type == VT_INT || type == VT_UINT;
}

ULONG GetVariantTypeSize(VARTYPE type) noexcept
{
    if (IsOneOf(type, {VT_I1, VT_UI1}))
        return 1;
    if (IsOneOf(type, {VT_I2, VT_UI2, VT_BOOL}))
        return 2;
    if (IsOneOf(type, {VT_I4, VT_UI4, VT_R4, VT_ERROR, VT_INT, VT_UINT}))
        return 4;
    return IsOneOf(type, {VT_I8, VT_UI8, VT_R8, VT_CY, VT_DATE}) ? 8 : 0;
}
