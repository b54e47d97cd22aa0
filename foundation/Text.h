#pragma once

#include "platform/Bstr.h"

#include <type_traits>

namespace detail
{

Bstr FormatArguments(const wchar_t* format, ...);

template <class T>
auto AsPrintfArgument(const T& argument) noexcept
{
    if constexpr (std::is_convertible_v<const T&, TextView>)
        return TextView(argument).c_str();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(argument);
    else
    {
        static_assert(std::is_arithmetic_v<T>, "printf takes numbers and zero-terminated wide texts");
        return argument;
    }
}

} // namespace detail

// printf as Windows has it: %s takes any wide text, a null BSTR too. Throws E_FAIL for 0x80000 characters or more.
// The format is always a constant of ours, never a text from outside.
template <class... Arguments>
Bstr FormatBSTR(const wchar_t* format, const Arguments&... arguments)
{
    return detail::FormatArguments(format, detail::AsPrintfArgument(arguments)...);
}

// Conversions with the thread's ANSI code page.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

bool EqualsIgnoringCase(TextView first, TextView second) noexcept;

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view what, std::wstring_view with);

void RemoveCharacters(std::wstring& text, TextView set);

// Cuts the part before the first separator off `text` into `head`. True when that was the last part.
bool SplitString(std::wstring& text, TextView separators, std::wstring& head);

// Digits, with at most a sign and blanks around them. The platform would also make an integer of "1,5" or "&H10".
bool IsWholeNumber(std::wstring_view text) noexcept;

// Such as 2008-08-06T14:05:09.
Bstr GetUtcTimestamp();
