#pragma once

#include "platform/Result.h"

#include <concepts>
#include <utility>

// An IUnknown of an interface pointer, or of one of our classes, which has one for each of its interfaces.
template <class T>
IUnknown* AsUnknown(T* object) noexcept
{
    if constexpr (std::convertible_to<T*, IUnknown*>)
        return object;
    else
        return T::Interfaces::First(object);
}

// Owns one reference to a COM object.
template <class T>
class ComPtr
{
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(T* object) noexcept : m_object(object)
    {
        if (m_object)
            AsUnknown(m_object)->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(other.detach()) {}
    template <class U>
    requires std::convertible_to<U*, T*> ComPtr(const ComPtr<U>& other)
    noexcept : ComPtr(other.get()) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool operator==(const ComPtr&) const = default;

    // For out-parameters: releases what is held.
    T** put() noexcept
    {
        reset();
        return &m_object;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    [[nodiscard]] T* detach() noexcept { return std::exchange(m_object, nullptr); }

    void reset() noexcept
    {
        if (T* object = detach())
            AsUnknown(object)->Release();
    }

    // Null when this is null or the object lacks the interface.
    template <class I>
    ComPtr<I> As() const noexcept
    {
        ComPtr<I> result;
        if (m_object)
            AsUnknown(m_object)->QueryInterface(__uuidof(I), result.put_void());
        return result;
    }

private:
    T* m_object = nullptr;
};

// Null when the object is null or lacks the interface.
template <class I>
ComPtr<I> QueryAs(IUnknown* object) noexcept
{
    return ComPtr<IUnknown>(object).As<I>();
}

template <class I>
HRESULT CreateInstance(REFCLSID clsid, ComPtr<I>& object, DWORD context = CLSCTX_INPROC_SERVER) noexcept
{
    return CoCreateInstance(clsid, nullptr, context, __uuidof(I), object.put_void());
}
