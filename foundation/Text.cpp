#include "foundation/Text.h"

#include "platform/Handles.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <locale.h>

namespace
{

// printf's decimal point follows the C runtime's locale, which any component of the process may set. Made on first
// use rather than while the DLL loads; without it, printf falls back to that locale.
_locale_t ClassicLocale()
{
    static const Unique<_locale_t, _free_locale> locale(_create_locale(LC_ALL, "C"));
    return locale.get();
}

} // namespace

Bstr detail::FormatArguments(const wchar_t* format, ...)
{
    constexpr int longestText = 0x80000 - 1;

    va_list arguments;
    va_start(arguments, format);
    const int length = _vscwprintf_l(format, ClassicLocale(), arguments);
    va_end(arguments);
    ThrowIfFailed(length < 0 || length > longestText ? E_FAIL : S_OK);

    Bstr text;
    *text.put() = ThrowIfNull(SysAllocStringLen(nullptr, length));
    va_start(arguments, format);
    _vsnwprintf_s_l(text.get(), length + 1, _TRUNCATE, format, ClassicLocale(), arguments);
    va_end(arguments);
    return text;
}

std::string ToAnsi(std::wstring_view text)
{
    const auto convert = [text](char* out, int size) {
        return WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), out, size, nullptr,
                                   nullptr);
    };
    std::string ansi(convert(nullptr, 0), '\0');
    convert(ansi.data(), static_cast<int>(ansi.size()));
    return ansi;
}

std::wstring FromAnsi(std::string_view text)
{
    const auto convert = [text](wchar_t* out, int size) {
        return MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), out, size);
    };
    std::wstring wide(convert(nullptr, 0), L'\0');
    convert(wide.data(), static_cast<int>(wide.size()));
    return wide;
}

bool EqualsIgnoringCase(TextView first, TextView second) noexcept
{
    return _wcsicmp(first.c_str(), second.c_str()) == 0;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view what, std::wstring_view with)
{
    std::wstring result;
    for (std::size_t at; !what.empty() && (at = text.find(what)) != text.npos; text.remove_prefix(at + what.size()))
        result.append(text.substr(0, at)).append(with);
    return result.append(text);
}

void RemoveCharacters(std::wstring& text, TextView set)
{
    std::erase_if(text, [set](wchar_t character) { return set.find(character) != set.npos; });
}

bool SplitString(std::wstring& text, TextView separators, std::wstring& head)
{
    if (text.empty())
        return true;
    head = text.substr(0, text.find_first_of(separators));
    text.erase(0, head.size() + 1);
    return text.empty();
}

bool IsWholeNumber(std::wstring_view text) noexcept
{
    text.remove_prefix(std::min(text.find_first_not_of(L' '), text.size()));
    text = text.substr(0, text.find_last_not_of(L' ') + 1);
    if (text.starts_with(L'-') || text.starts_with(L'+'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of(L"0123456789") == text.npos;
}

Bstr GetUtcTimestamp()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return FormatBSTR(L"%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                      now.wSecond);
}
