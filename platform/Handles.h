/*
 * Gives a Win32 handle one owner at a time: moving passes it on and leaves null behind, and the
 * declared move constructor rules out copies.
 */
#pragma once

#include "platform/Result.h"

#include <utility>

// Owns a Win32 resource that is null when absent and has one closing function.
template <class Handle, auto Close>
class Unique
{
public:
    Unique() noexcept = default;
    explicit Unique(Handle handle) noexcept : m_handle(handle) {}
    Unique(Unique&& other) noexcept : m_handle(other.detach()) {}
    ~Unique() { reset(); }

    // The parameter takes the new handle and leaves with the old one, which its destructor closes.
    // Moving an object onto itself gives it its handle back.
    Unique& operator=(Unique other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }

    Handle get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

    // For out-parameters: closes what is held.
    Handle* put() noexcept
    {
        reset();
        return &m_handle;
    }

    [[nodiscard]] Handle detach() noexcept { return std::exchange(m_handle, nullptr); }

    void reset() noexcept
    {
        // Only null is skipped, so INVALID_HANDLE_VALUE has to be filtered out before a handle
        // gets here.
        if (Handle handle = detach())
            Close(handle);
    }

private:
    Handle m_handle = nullptr;
};

using UniqueHandle = Unique<HANDLE, CloseHandle>;
using UniqueKey = Unique<HKEY, RegCloseKey>;
using UniqueBrush = Unique<HBRUSH, DeleteObject>;
using UniqueFont = Unique<HFONT, DeleteObject>;
template <class T>
using TaskMemory = Unique<T*, CoTaskMemFree>;
