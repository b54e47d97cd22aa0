#pragma once

// An enumeration list is a VT_TEXTS value. Each entry is a value, a semicolon and a label: "12;Phase loss",
// "0x1F;Mask".

#include "platform/SafeArray.h"

#include <optional>
#include <vector>

struct EnumerationEntry
{
    UINT index = 0;
    LONG value = 0;
    std::wstring label;
};

HRESULT GetEnumerationEntryCount(const VARIANT& list, UINT& count) noexcept;
HRESULT GetEnumerationEntry(const VARIANT& list, UINT index, EnumerationEntry& entry);
HRESULT GetEnumerationEntries(const VARIANT& list, std::vector<EnumerationEntry>& entries);

std::optional<EnumerationEntry> FindEnumerationEntryByValue(const VARIANT& list, LONG value);
std::optional<EnumerationEntry> FindEnumerationEntryByLabel(const VARIANT& list, TextView label);

std::wstring FormatEnumerationEntry(LONG value, TextView label);

// VT_EMPTY for no texts.
Variant MakeBSTRArray(std::span<const wchar_t* const> texts);
Variant MakeBSTRArray(std::span<const std::wstring> texts);
