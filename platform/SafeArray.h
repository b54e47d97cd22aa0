#pragma once

// SAFEARRAYs live inside a Variant, which owns them, and are read and written as spans.

#include "platform/Variant.h"

#include <initializer_list>
#include <span>

inline constexpr VARTYPE VT_LIST = VT_ARRAY | VT_VARIANT;
inline constexpr VARTYPE VT_BYTES = VT_ARRAY | VT_UI1;
inline constexpr VARTYPE VT_TEXTS = VT_ARRAY | VT_BSTR;

template <class Element>
inline constexpr VARTYPE ElementVarType = VT_EMPTY;
template <>
inline constexpr VARTYPE ElementVarType<VARIANT> = VT_VARIANT;
template <>
inline constexpr VARTYPE ElementVarType<BSTR> = VT_BSTR;
template <>
inline constexpr VARTYPE ElementVarType<BYTE> = VT_UI1;
template <>
inline constexpr VARTYPE ElementVarType<ULONG> = VT_UI4;

// Whether the value holds a one-dimensional array of this element type.
template <class Element>
bool IsVectorOf(const VARIANT& value) noexcept
{
    static_assert(ElementVarType<Element> != VT_EMPTY);
    return value.vt == (VT_ARRAY | ElementVarType<Element>)&&value.parray && value.parray->cDims == 1;
}

// The elements, whatever the lower bound; none unless IsVectorOf. Valid while the value is unchanged.
template <class Element>
std::span<Element> ElementsOf(const VARIANT& value) noexcept
{
    if (!IsVectorOf<Element>(value) || !value.parray->pvData)
        return {};
    return {static_cast<Element*>(value.parray->pvData), value.parray->rgsabound[0].cElements};
}

// A one-dimensional array of zeroed elements with lower bound 0.
Variant MakeVector(VARTYPE elementType, std::size_t count);

Variant MakeByteArray(std::span<const BYTE> bytes);

// A VT_LIST with copies of the items.
Variant MakeList(std::span<const Variant> items);
Variant MakeList(std::initializer_list<Variant> items);
