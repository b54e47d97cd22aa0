#include "platform/Registry.h"

std::optional<std::wstring> ReadRegistryString(HKEY root, TextView path, TextView name, std::size_t capacity)
{
    constexpr DWORD anyTextUnexpanded = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::wstring buffer(capacity, L'\0');
    auto size = static_cast<DWORD>(capacity * sizeof(wchar_t));
    if (RegGetValueW(root, path.c_str(), name.c_str(), anyTextUnexpanded, nullptr, buffer.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return buffer.c_str();
}

HRESULT CreateRegistryKey(HKEY parent, TextView path, UniqueKey& key) noexcept
{
    const LSTATUS status = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr);
    return HRESULT_FROM_WIN32(status);
}

HRESULT WriteRegistryString(HKEY key, TextView name, TextView text) noexcept
{
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
    return HRESULT_FROM_WIN32(status);
}
