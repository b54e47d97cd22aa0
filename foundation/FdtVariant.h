#pragma once

// Values: conversion, comparison, lists and the FDT XML form.

#include "platform/SafeArray.h"

struct IXMLDOMNode;

class CFdtVariant : public Variant
{
public:
    using Variant::Variant;
    CFdtVariant(Variant value) noexcept : Variant(std::move(value)) {}

    // ChangeVariantType into this value, from `source` or from itself.
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr);

    // The fdt:Variant element. S_FALSE, and nothing written, for a type that it has no form for, such as VT_UI2.
    HRESULT ToXML(Bstr& xml) const;

    // S_FALSE, and the value unchanged, for an unknown dataType.
    HRESULT FromXML(IXMLDOMNode* element);
};

// VariantChangeTypeEx, and beyond it: empty texts as 0, byte arrays as hexadecimal text, 64-bit integers against
// DECIMAL, arrays element by element, scalars into arrays and arrays to their first element.
// `destination` may be `source`; it is unchanged on failure.
HRESULT ChangeVariantType(Variant& destination, const VARIANT& source, VARTYPE type, LCID lcid = 0, USHORT flags = 0);

// One scalar between two types, each in the layout of an array element. `out` holds nothing yet.
HRESULT ConvertRawValue(const void* in, void* out, VARTYPE from, VARTYPE to, LCID lcid = 0, USHORT flags = 0);

// A new array with the bounds of `source` and every element converted.
HRESULT ConvertSafeArray(SAFEARRAY* source, Variant& destination, VARTYPE from, VARTYPE to);

bool IsIntegerType(VARTYPE type) noexcept;

// The bytes that a value of this type takes; 0 for a type without a fixed size.
ULONG GetVariantTypeSize(VARTYPE type) noexcept;

// Integers compare at the width of the first value, whatever the integer type of the second.
bool VariantEquals(const VARIANT& first, const VARIANT& second);

// With the platform's conversion. The result is unchanged on failure.
HRESULT VariantToULONG(const VARIANT& value, ULONG& result);
HRESULT VariantToVariantBool(const VARIANT& value, VARIANT_BOOL& result);
HRESULT VariantToBSTR(const VARIANT& value, Bstr& result);

// The names of the dataType attribute. Every type without a name of its own is "hexString", with S_FALSE.
bool FdtDataTypeToVarType(TextView name, VARTYPE& type) noexcept;
HRESULT VarTypeToFdtDataType(VARTYPE type, Bstr& name);

// The fdt:NumberData, fdt:TimeData or fdt:StringData element. S_FALSE, and nothing written, for other types.
HRESULT VariantToFdtValueXML(const VARIANT& value, Bstr& xml);

// Lists are VT_LIST values; an empty VARIANT is an empty list. See also MakeList and ElementsOf.
HRESULT AppendVariantToArray(const VARIANT& item, Variant& list);
HRESULT GetVariantArrayElement(const VARIANT& list, LONG index, Variant& element);
Variant MakeUI4ListVariant(ULONG value);
Variant MakeVariantPairArray(const VARIANT& first, const VARIANT& second);
Variant MakeSingleElementArray(const VARIANT& value);

// Of the first dimension; 0 and 0 for a value that is no array.
HRESULT GetVariantArrayBounds(const VARIANT& value, ULONG& count, LONG& lowerBound) noexcept;
