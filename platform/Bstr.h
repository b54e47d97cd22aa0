#pragma once

#include "platform/Result.h"

#include <string>
#include <string_view>
#include <utility>

// Owns a BSTR. As everywhere in COM, a null string reads as an empty one.
class Bstr
{
public:
    Bstr() noexcept = default;
    explicit Bstr(const wchar_t* text) : m_text(text ? ThrowIfNull(SysAllocString(text)) : nullptr) {}
    explicit Bstr(std::wstring_view text)
        : m_text(ThrowIfNull(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))))
    {
    }
    Bstr(const Bstr& other) : Bstr(other.m_text ? Bstr(other.view()) : Bstr()) {}
    Bstr(Bstr&& other) noexcept : m_text(other.detach()) {}
    ~Bstr() { reset(); }

    Bstr& operator=(Bstr other) noexcept
    {
        std::swap(m_text, other.m_text);
        return *this;
    }

    BSTR get() const noexcept { return m_text; }
    const wchar_t* c_str() const noexcept { return m_text ? m_text : L""; }
    std::wstring_view view() const noexcept { return {c_str(), SysStringLen(m_text)}; }
    std::wstring str() const { return std::wstring(view()); }
    operator std::wstring_view() const noexcept { return view(); }
    bool empty() const noexcept { return view().empty(); }
    bool operator==(std::wstring_view other) const noexcept { return view() == other; }
    bool operator==(const Bstr& other) const noexcept { return view() == other.view(); }

    // For out-parameters: frees what is held.
    BSTR* put() noexcept
    {
        reset();
        return &m_text;
    }

    [[nodiscard]] BSTR detach() noexcept { return std::exchange(m_text, nullptr); }
    void reset() noexcept { SysFreeString(detach()); }

private:
    BSTR m_text = nullptr;
};

// A text parameter: takes a literal, a std::wstring, a Bstr or a raw BSTR, which may be null. Always zero-terminated.
class TextView : public std::wstring_view
{
public:
    constexpr TextView(const wchar_t* text = nullptr) noexcept : std::wstring_view(text ? text : L"") {}
    TextView(const std::wstring& text) noexcept : std::wstring_view(text) {}
    TextView(const Bstr& text) noexcept : std::wstring_view(text.view()) {}

    constexpr const wchar_t* c_str() const noexcept { return data(); }
};
