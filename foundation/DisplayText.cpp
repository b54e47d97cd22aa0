/*
 * Turns VARIANT values and VARTYPE codes into texts and reads type names back.
 * VariantToDisplayText picks a format by the type, and VariantToAnsiText converts its result and
 * enforces a length. VarTypeToString and StringToVarType work from the same two tables, one for
 * base types and one for flags that are combined with them.
 */
#include "foundation/DisplayText.h"

#include "foundation/Hex.h"
#include "foundation/Text.h"
#include "platform/SafeArray.h"

#include <algorithm>

namespace
{

struct TypeName
{
    VARTYPE type;
    const wchar_t* name;
};

// A name stands before every name that is a part of it: StringToVarType takes the first one that it finds in a text.
constexpr TypeName TypeNames[] = {
    {VT_EMPTY, L"VT_EMPTY"},
    {VT_NULL, L"VT_NULL"},
    {VT_I2, L"VT_I2"},
    {VT_I4, L"VT_I4"},
    {VT_I8, L"VT_I8"},
    {VT_UI2, L"VT_UI2"},
    {VT_UI4, L"VT_UI4"},
    {VT_UI8, L"VT_UI8"},
    {VT_R4, L"VT_R4"},
    {VT_R8, L"VT_R8"},
    {VT_CY, L"VT_CY"},
    {VT_DATE, L"VT_DATE"},
    {VT_BSTR, L"VT_BSTR"},
    {VT_ERROR, L"VT_ERROR"},
    {VT_BOOL, L"VT_BOOL"},
    {VT_VARIANT, L"VT_VARIANT"},
    {VT_DECIMAL, L"VT_DECIMAL"},
    {VT_I1, L"VT_I1"},
    {VT_UI1, L"VT_UI1"},
    {VT_INT, L"VT_INT"},
    {VT_UINT, L"VT_UINT"},
    {VT_VOID, L"VT_VOID"},
    {VT_SAFEARRAY, L"VT_SAFEARRAY"},
    {VT_USERDEFINED, L"VT_USERDEFINED"},
    {VT_LPSTR, L"VT_LPSTR"},
    {VT_LPWSTR, L"VT_LPWSTR"},
    {VT_RECORD, L"VT_RECORD"},
    {VT_FILETIME, L"VT_FILETIME"},
    {VT_STREAMED_OBJECT, L"VT_STREAMED_OBJECT"},
    {VT_STORED_OBJECT, L"VT_BLOB_OBJECT"},
    {VT_BLOB, L"VT_BLOB"},
    {VT_STREAM, L"VT_STREAM"},
    {VT_STORAGE, L"VT_STORAGE"},
    {VT_CF, L"VT_CF"},
    {VT_CLSID, L"VT_CLSID"},
};

// VT_BYREF has no row, so VarTypeToString leaves that flag out of its text.
constexpr TypeName FlagNames[] = {{VT_VECTOR, L"VT_VECTOR"}, {VT_ARRAY, L"VT_ARRAY"}, {VT_RESERVED, L"VT_RESERVED"}};

} // namespace

Bstr VariantToDisplayText(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_EMPTY:
    case VT_NULL:
    case VT_VOID:
        return Bstr(L"");
    case VT_I1:
        // The cast makes the byte 0xFF read as -1 even where plain char is unsigned.
        return FormatBSTR(L"%i", static_cast<signed char>(value.cVal));
    case VT_I2:
        return FormatBSTR(L"%i", value.iVal);
    case VT_I4:
    case VT_INT:
        return FormatBSTR(L"%li", value.lVal);
    case VT_I8:
        return FormatBSTR(L"%I64i", value.llVal);
    case VT_UI1:
        return FormatBSTR(L"%u", value.bVal);
    case VT_UI2:
        return FormatBSTR(L"%u", value.uiVal);
    case VT_UI4:
    case VT_UINT:
        return FormatBSTR(L"%lu", value.ulVal);
    case VT_UI8:
        return FormatBSTR(L"%I64u", value.ullVal);
    // Six decimals and no exponent, here and for VT_R8: 0.5 gives "0.500000" and 1e-7 gives
    // "0.000000".
    case VT_R4:
        return FormatBSTR(L"%f", value.fltVal);
    case VT_R8:
        return FormatBSTR(L"%lf", value.dblVal);
    case VT_BSTR:
        return Bstr(TextOf(value));
    case VT_ERROR:
        return FormatBSTR(L"0x%08X", value.scode);
    case VT_BOOL:
        // Only VARIANT_TRUE, which is -1, counts as true here.
        return Bstr(value.boolVal == VARIANT_TRUE ? L"True" : L"False");
    case VT_BYTES: {
        Bstr hex(L"");
        ByteArrayToHexString(value, hex, true);
        return hex;
    }
    default:
        // VT_DATE, VT_CY and VT_DECIMAL end here as well.
        return Bstr(L"...");
    }
}

std::string VariantToAnsiText(const VARIANT& value, std::size_t capacity)
{
    std::string text = ToAnsi(VariantToDisplayText(value));
    // With 260 for MAX_PATH, 259 bytes still fit and 260 give an empty string. A text is never cut
    // short.
    return text.size() < capacity ? text : std::string();
}

Bstr VarTypeToString(VARTYPE type)
{
    // Splits off the flags: 0x2011 has the base 0x011, VT_UI1, and the flag 0x2000, which gives
    // "VT_UI1 | VT_ARRAY". A base without a row, such as 9, gives "Unknown (9)".
    const VARTYPE base = type & VT_TYPEMASK;
    const auto* known = std::ranges::find(TypeNames, base, &TypeName::type);
    std::wstring text = known != std::end(TypeNames) ? known->name : FormatBSTR(L"Unknown (%d)", base).str();
    for (const TypeName& flag : FlagNames)
    {
        if (type & flag.type)
            text.append(L" | ").append(flag.name);
    }
    return Bstr(text);
}

VARTYPE StringToVarType(TextView text) noexcept
{
    // Searches for the name anywhere in the text, so separators and the order of flags do not
    // matter, but case does. "VT_STREAMED_OBJECT" also contains "VT_STREAM", hence the order of
    // the table.
    const auto isNamed = [text](const TypeName& row) { return text.find(row.name) != text.npos; };
    const auto* base = std::ranges::find_if(TypeNames, isNamed);
    VARTYPE type = base != std::end(TypeNames) ? base->type : VARTYPE{VT_EMPTY};
    // Flags are added even when no base name was found: "VT_ARRAY" alone gives VT_ARRAY with the
    // base VT_EMPTY.
    for (const TypeName& flag : FlagNames)
    {
        if (isNamed(flag))
            type |= flag.type;
    }
    return type;
}
