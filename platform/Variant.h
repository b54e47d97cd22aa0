#pragma once

#include "platform/Bstr.h"

#include <concepts>
#include <type_traits>

// Owns a VARIANT, and is one: it can be passed wherever a COM method takes a VARIANT by value.
// The C++ type of a value decides its VARTYPE; an enumeration counts as its underlying type.
class Variant : public VARIANT
{
public:
    Variant() noexcept : VARIANT{} {}
    Variant(const VARIANT& other) : Variant() { ThrowIfFailed(VariantCopy(this, const_cast<VARIANT*>(&other))); }
    Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}
    Variant(Variant&& other) noexcept : VARIANT(other.detach()) {}
    ~Variant() { reset(); }

    explicit Variant(std::same_as<bool> auto value) noexcept : Variant()
    {
        Set(VT_BOOL, boolVal, ToVariantBool(value));
    }
    explicit Variant(BYTE value) noexcept : Variant() { Set(VT_UI1, bVal, value); }
    explicit Variant(SHORT value) noexcept : Variant() { Set(VT_I2, iVal, value); }
    explicit Variant(USHORT value) noexcept : Variant() { Set(VT_UI2, uiVal, value); }
    explicit Variant(int value) noexcept : Variant(static_cast<LONG>(value)) {}
    explicit Variant(LONG value) noexcept : Variant() { Set(VT_I4, lVal, value); }
    explicit Variant(unsigned value) noexcept : Variant(static_cast<ULONG>(value)) {}
    explicit Variant(ULONG value) noexcept : Variant() { Set(VT_UI4, ulVal, value); }
    explicit Variant(LONGLONG value) noexcept : Variant() { Set(VT_I8, llVal, value); }
    explicit Variant(ULONGLONG value) noexcept : Variant() { Set(VT_UI8, ullVal, value); }
    explicit Variant(float value) noexcept : Variant() { Set(VT_R4, fltVal, value); }
    explicit Variant(double value) noexcept : Variant() { Set(VT_R8, dblVal, value); }
    explicit Variant(Bstr text) noexcept : Variant() { Set(VT_BSTR, bstrVal, text.detach()); }
    explicit Variant(const wchar_t* text) : Variant(Bstr(text)) {}
    explicit Variant(std::wstring_view text) : Variant(Bstr(text)) {}

    explicit Variant(IUnknown* object) noexcept : Variant()
    {
        Set(VT_UNKNOWN, punkVal, object);
        if (object)
            object->AddRef();
    }

    template <class Enum>
    requires std::is_enum_v<Enum>
    explicit Variant(Enum value) noexcept : Variant(static_cast<std::underlying_type_t<Enum>>(value)) {}

    Variant& operator=(Variant other) noexcept
    {
        std::swap<VARIANT>(*this, other);
        return *this;
    }

    // For out-parameters: clears what is held.
    VARIANT* put() noexcept
    {
        reset();
        return this;
    }

    [[nodiscard]] VARIANT detach() noexcept { return std::exchange<VARIANT>(*this, VARIANT{}); }

    void reset() noexcept
    {
        VARIANT held = detach();
        VariantClear(&held);
    }

private:
    template <class T>
    void Set(VARTYPE type, T& member, T value) noexcept
    {
        vt = type;
        member = value;
    }
};

static_assert(sizeof(Variant) == sizeof(VARIANT));

// The text of a VT_BSTR; empty for every other type.
inline TextView TextOf(const VARIANT& value) noexcept
{
    return value.vt == VT_BSTR ? value.bstrVal : nullptr;
}
