/*
 * Reads, searches and builds enumeration lists, whose entries pack a number and a label into one
 * text. Indexed access and both searches take an entry apart through ParseEntry. Nothing is
 * cached, so each lookup parses the texts again.
 */
#include "foundation/Enumerations.h"

#include <cwctype>

namespace
{

// A minus may stand anywhere, and the arithmetic wraps at 32 bits: "-12" gives 4294967284, which
// ParseEntry casts to -12, and hexadecimal "FFFFFFFF" becomes -1.
ULONG ParseValue(std::wstring_view digits, ULONG base) noexcept
{
    bool negative = false;
    ULONG value = 0;
    for (const wchar_t character : digits)
    {
        if (character == L'-')
            negative = !negative;
        else
            value = value * base +
                    (base == 16 && character > L'9' ? std::towupper(character) - L'A' + 10 : character - L'0');
    }
    return negative ? 0 - value : value;
}

EnumerationEntry ParseEntry(TextView text, UINT index)
{
    // The first mark decides the base, so "12;Max" stays decimal despite the x in its label. In
    // "0x1F;Mask" the x comes first, the rest is "1F;Mask" and the value is 31. A text without a
    // mark gets the value 0 and no label.
    const std::size_t mark = text.find_first_of(L";xX");
    if (mark == text.npos)
        return {index, 0, L""};

    const bool hexadecimal = text[mark] != L';';
    const std::wstring_view rest = text.substr(hexadecimal ? mark + 1 : 0);
    const std::size_t semicolon = rest.find(L';');
    const auto value = static_cast<LONG>(ParseValue(rest.substr(0, semicolon), hexadecimal ? 16 : 10));
    // Only the first semicolon separates: "1;a;b" has the label "a;b".
    return {index, value, semicolon == rest.npos ? std::wstring() : std::wstring(rest.substr(semicolon + 1))};
}

template <class Predicate>
std::optional<EnumerationEntry> FindEntry(const VARIANT& list, Predicate matches)
{
    UINT index = 0;
    for (const BSTR text : ElementsOf<BSTR>(list))
    {
        // The index advances with every element, so the entry carries its place in the list. Among
        // duplicates the first one wins.
        if (EnumerationEntry entry = ParseEntry(text, index++); matches(entry))
            return entry;
    }
    return std::nullopt;
}

template <class Text>
Variant MakeTexts(std::span<Text> texts)
{
    if (texts.empty())
        return {};
    Variant array = MakeVector(VT_BSTR, texts.size());
    auto element = ElementsOf<BSTR>(array).begin();
    // The array takes over each detached string and frees it with itself.
    for (const auto& text : texts)
        *element++ = Bstr(TextView(text)).detach();
    return array;
}

} // namespace

HRESULT GetEnumerationEntryCount(const VARIANT& list, UINT& count) noexcept
{
    count = 0;
    // Tested first, so that a list of the right type without an array is told apart from a value
    // of a wrong type.
    RETURN_HR_IF(E_UNEXPECTED, list.vt == VT_TEXTS && !list.parray);
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<BSTR>(list));
    count = static_cast<UINT>(ElementsOf<BSTR>(list).size());
    return S_OK;
}

HRESULT GetEnumerationEntry(const VARIANT& list, UINT index, EnumerationEntry& entry)
{
    UINT count = 0;
    RETURN_IF_FAILED(GetEnumerationEntryCount(list, count));
    RETURN_HR_IF(E_UNEXPECTED, index >= count);
    entry = ParseEntry(ElementsOf<BSTR>(list)[index], index);
    return S_OK;
}

HRESULT GetEnumerationEntries(const VARIANT& list, std::vector<EnumerationEntry>& entries)
{
    UINT count = 0;
    RETURN_IF_FAILED(GetEnumerationEntryCount(list, count));
    // Replaces what `entries` held. A list that fails the check above leaves it unchanged.
    entries.resize(count);
    for (UINT index = 0; index < count; ++index)
        RETURN_IF_FAILED(GetEnumerationEntry(list, index, entries[index]));
    return S_OK;
}

std::optional<EnumerationEntry> FindEnumerationEntryByValue(const VARIANT& list, LONG value)
{
    return FindEntry(list, [value](const EnumerationEntry& entry) { return entry.value == value; });
}

std::optional<EnumerationEntry> FindEnumerationEntryByLabel(const VARIANT& list, TextView label)
{
    return FindEntry(list, [label](const EnumerationEntry& entry) { return entry.label == label; });
}

std::wstring FormatEnumerationEntry(LONG value, TextView label)
{
    // The number is written in decimal, so an entry read from "0x1F;Mask" comes back as "31;Mask".
    return std::to_wstring(value) + L';' + label.c_str();
}

Variant MakeBSTRArray(std::span<const wchar_t* const> texts)
{
    return MakeTexts(texts);
}

Variant MakeBSTRArray(std::span<const std::wstring> texts)
{
    return MakeTexts(texts);
}
