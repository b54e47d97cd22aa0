/*
 * Converts VARIANT values to and from FDT's XML form, compares them, and builds and reads VARIANT
 * arrays. One table ties each FDT data type name to a VARTYPE and to the element and attribute
 * that hold its value; the XML and type name functions search it by name or by type. Some of them
 * widen a small integer type first, because it has no row of its own.
 */
#include "foundation/FdtVariant.h"

#include "foundation/Hex.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "interfaces/DtmStates.h"

#include <algorithm>
#include <cstring>

namespace
{

// The child of an fdt:Variant, and the attribute that holds its value.
struct ValueElement
{
    const wchar_t* element;
    const wchar_t* attribute;
};

constexpr ValueElement NumberData{L"fdt:NumberData", L"number"};
constexpr ValueElement TimeData{L"fdt:TimeData", L"time"};
constexpr ValueElement StringData{L"fdt:StringData", L"string"};

struct FdtDataType
{
    std::wstring_view name;
    VARTYPE type;
    ValueElement value;
};

// Each name and each type occurs once, so FindDataType has a single answer in either direction.
constexpr FdtDataType DataTypes[] = {
    {L"byte", VT_UI1, NumberData},        {L"float", VT_R4, NumberData},       {L"double", VT_R8, NumberData},
    {L"int", VT_I4, NumberData},          {L"unsigned", VT_UI4, NumberData},   {L"ascii", VT_BSTR, StringData},
    {L"hexString", VT_BYTES, StringData}, {L"dateAndTime", VT_DATE, TimeData},
};

// type_identity_t keeps `key` out of the deduction: Key comes from the member pointer alone, and
// the argument converts to it.
template <class Key>
const FdtDataType* FindDataType(Key FdtDataType::*member, std::type_identity_t<Key> key) noexcept
{
    const auto* found = std::ranges::find(DataTypes, key, member);
    return found != std::end(DataTypes) ? found : nullptr;
}

// The type with an FDT name that holds every value of this one.
VARTYPE Widened(VARTYPE type) noexcept
{
    if (type == VT_I1 || type == VT_I2)
        return VT_I4;
    // Other types pass unchanged. VT_I8 has no row, so the lookup that follows finds nothing.
    return type == VT_UI2 ? VARTYPE{VT_UI4} : type;
}

HRESULT ValueText(const VARIANT& value, Bstr& text)
{
    if (value.vt == VT_BYTES)
        return ByteArrayToHexString(value, text, true);

    // Numbers have a decimal point whatever the user's settings; times are in the user's form.
    const bool isTime = value.vt == VT_DATE;
    Variant converted;
    RETURN_IF_FAILED(ChangeVariantType(converted, value, VT_BSTR, isTime ? LOCALE_USER_DEFAULT : DefaultLanguage,
                                       isTime ? 0 : VARIANT_NOUSEROVERRIDE));
    // The text will stand between quotes in an attribute, so a string with a quote or an ampersand
    // would break the XML unescaped.
    text = Bstr(EscapeXMLAttribute(converted.bstrVal));
    return S_OK;
}

// Compares the texts of the values, not their bits: a difference that the text does not show is
// ignored, and `second` may have another type.
bool DatesEqual(const VARIANT& first, const VARIANT& second)
{
    Bstr firstText, secondText;
    return SUCCEEDED(VariantToBSTR(first, firstText)) && SUCCEEDED(VariantToBSTR(second, secondText)) &&
           firstText == secondText;
}

// The bits of an integer, sign-extended; of a narrower VARIANT only its own bytes mean anything.
ULONGLONG IntegerBits(const VARIANT& value) noexcept
{
    // The signed cases extend the sign when they convert to the return type: a VT_I1 of -1 gives
    // 0xFFFFFFFFFFFFFFFF. For the narrower unsigned types the upper bytes stay zero.
    switch (value.vt)
    {
    case VT_I1:
        return static_cast<signed char>(value.cVal);
    case VT_I2:
    case VT_BOOL:
        return value.iVal;
    case VT_I4:
    case VT_INT:
        return value.lVal;
    default:
        ULONGLONG bits = 0;
        std::memcpy(&bits, &value.bVal, GetVariantTypeSize(value.vt));
        return bits;
    }
}

} // namespace

HRESULT CFdtVariant::ChangeType(VARTYPE type, const VARIANT* source)
{
    // Without a source the value is converted in place, so source and target are then the same
    // object.
    return ChangeVariantType(*this, source ? *source : *this, type);
}

HRESULT CFdtVariant::ToXML(Bstr& xml) const
{
    // Looks up the exact type without widening, because the dataType attribute tells FromXML which
    // type to restore. A VT_I2 therefore gives S_FALSE and leaves `xml` unchanged. SUCCEEDED
    // accepts S_FALSE, so a caller must compare with S_OK.
    const FdtDataType* dataType = FindDataType(&FdtDataType::type, vt);
    RETURN_HR_IF(S_FALSE, !dataType);
    Bstr child;
    RETURN_IF_FAILED(VariantToFdtValueXML(*this, child));
    // name.data() must be null-terminated here, which holds because the names in the table are
    // literals.
    xml = FormatBSTR(L"<fdt:Variant xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" dataType=\"%s\"> %s</fdt:Variant>",
                     dataType->name.data(), child);
    return S_OK;
}

HRESULT CFdtVariant::FromXML(IXMLDOMNode* element)
{
    RETURN_HR_IF(E_INVALIDARG, !element);
    Bstr name;
    RETURN_IF_FAILED(ReadXPathBSTR(element, L"@dataType", name));
    const FdtDataType* dataType = FindDataType(&FdtDataType::name, name.view());
    // An unknown type name also counts as success for SUCCEEDED, but the value has not been read.
    RETURN_HR_IF(S_FALSE, !dataType);
    // For the dataType "float" this reads fdt:NumberData/@number as VT_R4.
    return ReadXPathValue(element, FormatBSTR(L"%s/@%s", dataType->value.element, dataType->value.attribute), *this,
                          dataType->type);
}

bool VariantEquals(const VARIANT& first, const VARIANT& second)
{
    switch (first.vt)
    {
    case VT_EMPTY:
    case VT_NULL:
        return first.vt == second.vt;
    case VT_I1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8: {
        // The types may differ, and the width of `first` decides how many bytes count. A VT_I4 of
        // -1 equals a VT_I2 of -1, because IntegerBits extends the sign.
        const ULONGLONG bits = IntegerBits(second);
        return (IsIntegerType(second.vt) || second.vt == VT_BOOL) &&
               std::memcmp(&first.bVal, &bits, GetVariantTypeSize(first.vt)) == 0;
    }
    case VT_DATE:
        return DatesEqual(first, second);
    case VT_BSTR:
        return second.vt == VT_BSTR && TextOf(first) == TextOf(second);
    case VT_BYTES:
        return IsVectorOf<BYTE>(first) && IsVectorOf<BYTE>(second) &&
               std::ranges::equal(ElementsOf<BYTE>(first), ElementsOf<BYTE>(second));
    case VT_INT:
    case VT_UINT: // which VarCmp refuses
        return first.vt == second.vt && first.intVal == second.intVal;
    default:
        // Here the types must match, so a VT_R4 and a VT_R8 that both hold 1.5 are unequal.
        // VT_BOOL and VT_UI1 as `first` come here too.
        return first.vt == second.vt &&
               VarCmp(const_cast<VARIANT*>(&first), const_cast<VARIANT*>(&second), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    }
}

bool FdtDataTypeToVarType(TextView name, VARTYPE& type) noexcept
{
    // For an unknown name `type` keeps its value.
    const FdtDataType* dataType = FindDataType(&FdtDataType::name, name);
    if (dataType)
        type = dataType->type;
    return dataType != nullptr;
}

HRESULT VarTypeToFdtDataType(VARTYPE type, Bstr& name)
{
    name.reset();
    RETURN_HR_IF(E_FAIL, type == VT_EMPTY);
    const FdtDataType* dataType = FindDataType(&FdtDataType::type, Widened(type));
    // Compares pointers, not texts. This works because the number rows are copies of NumberData
    // and share its literal.
    const bool isNumber = dataType && dataType->value.element == NumberData.element;
    // A VT_I2 gives "int" and S_OK. A VT_BSTR gives "hexString" and S_FALSE, although the table
    // has a row for it, because only numbers keep their own name here.
    name = Bstr(isNumber ? dataType->name : L"hexString");
    return isNumber ? S_OK : S_FALSE;
}

HRESULT VariantToFdtValueXML(const VARIANT& value, Bstr& xml)
{
    // VT_DECIMAL borrows the row of VT_R8 for the element and attribute only; ValueText still
    // converts the decimal itself, so no digits are lost to a double.
    const FdtDataType* dataType =
        FindDataType(&FdtDataType::type, value.vt == VT_DECIMAL ? VARTYPE{VT_R8} : Widened(value.vt));
    RETURN_HR_IF(S_FALSE, !dataType);
    Bstr text;
    RETURN_IF_FAILED(ValueText(value, text));
    xml = FormatBSTR(L"<%s %s=\"%s\" />", dataType->value.element, dataType->value.attribute, text);
    return S_OK;
}

HRESULT AppendVariantToArray(const VARIANT& item, Variant& list)
{
    // Copied first, because `item` may be an element of `list`, whose storage the resize can move.
    Variant copy(item);
    if (list.vt == VT_EMPTY)
        list = MakeVector(VT_VARIANT, 0);
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<VARIANT>(list));

    // The lower bound is kept and only the count grows, so existing elements keep their indexes.
    SAFEARRAYBOUND bound = list.parray->rgsabound[0];
    ++bound.cElements;
    RETURN_IF_FAILED(SafeArrayRedim(list.parray, &bound));
    // The new last element is still empty, so it can be overwritten without being cleared. The
    // detached copy now belongs to the array.
    ElementsOf<VARIANT>(list).back() = copy.detach();
    return S_OK;
}

HRESULT GetVariantArrayElement(const VARIANT& list, LONG index, Variant& element)
{
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<VARIANT>(list));
    Variant copy;
    // `index` counts from the array's lower bound. Reading into a local leaves `element` unchanged
    // on failure and lets it be `list` itself.
    RETURN_IF_FAILED(SafeArrayGetElement(list.parray, &index, copy.put()));
    element = std::move(copy);
    return S_OK;
}

Variant MakeUI4ListVariant(ULONG value)
{
    return MakeSingleElementArray(Variant(value));
}

Variant MakeVariantPairArray(const VARIANT& first, const VARIANT& second)
{
    return MakeList({first, second});
}

Variant MakeSingleElementArray(const VARIANT& value)
{
    return MakeList({Variant(value)});
}

HRESULT GetVariantArrayBounds(const VARIANT& value, ULONG& count, LONG& lowerBound) noexcept
{
    count = 0;
    lowerBound = 0;
    // A value that is no array is not an error: it has the count 0. An array combined with another
    // flag, such as VT_BYREF, is treated the same way.
    RETURN_HR_IF(S_OK, (value.vt & ~VT_TYPEMASK) != VT_ARRAY);
    RETURN_HR_IF(E_INVALIDARG, !value.parray);
    LONG upperBound = 0;
    RETURN_IF_FAILED(SafeArrayGetLBound(value.parray, 1, &lowerBound));
    RETURN_IF_FAILED(SafeArrayGetUBound(value.parray, 1, &upperBound));
    // Both bounds are inclusive: 0 and 4 give 5, and an empty array with 0 and -1 gives 0.
    count = upperBound - lowerBound + 1;
    return S_OK;
}
