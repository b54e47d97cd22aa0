#pragma once

#include "platform/Bstr.h"
#include "platform/Handles.h"

#include <optional>

// A REG_SZ or REG_EXPAND_SZ value, not expanded, read with read access only. Nothing when it is missing or does not fit
// `capacity` characters with its terminator.
std::optional<std::wstring> ReadRegistryString(HKEY root, TextView path, TextView name, std::size_t capacity);

// Opens the key for reading and writing, creating it when needed.
HRESULT CreateRegistryKey(HKEY parent, TextView path, UniqueKey& key) noexcept;

// An empty name is the key's default value.
HRESULT WriteRegistryString(HKEY key, TextView name, TextView text) noexcept;
