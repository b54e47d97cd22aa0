/*
 * Converts a data set's layout bits and version to and from a text shaped like a GUID. One
 * template serves both ways: the formatter prints the fields in its order, and the parser uses its
 * letters as a map of digit positions.
 */
#include "dtm/DataSetVersionId.h"

#include "foundation/Text.h"

#include <cwchar>

namespace
{

// Stored projects depend on the tail.
constexpr std::wstring_view Template = L"{LLLLLLLL-VVVV-VVVV-0000-00005D3A97C4}";
// Eight digits and the closing brace, which is why the format string in FormatDataSetVersionId has
// no brace at its end.
constexpr std::size_t TailLength = 9;
constexpr std::wstring_view Tail = Template.substr(Template.size() - TailLength);

constexpr ULONG ExtraValuesBit = 0x1;
constexpr ULONG PrivatePropertiesBit = 0x2;

// The number whose digits stand where the template has this letter.
ULONG ReadField(std::wstring_view text, wchar_t letter)
{
    // Hyphens are skipped, so a version stored as 0001-0003 is collected as 00010003.
    std::wstring digits;
    for (std::size_t index = 0; index < Template.size(); ++index)
        if (Template[index] == letter)
            digits += text[index];
    return std::wcstoul(digits.c_str(), nullptr, 16);
}

} // namespace

Bstr FormatDataSetVersionId(const DataSetVersionId& id)
{
    // With privateProperties alone and version 0x00010003, the text begins {00000002-0001-0003.
    const ULONG layout =
        (id.layout.extraValues ? ExtraValuesBit : 0) | (id.layout.privateProperties ? PrivatePropertiesBit : 0);
    return FormatBSTR(L"{%08X-%04X-%04X-0000-0000%s", layout, HIWORD(id.version), LOWORD(id.version), Tail.data());
}

std::optional<DataSetVersionId> ParseDataSetVersionId(std::wstring_view text)
{
    // The length must be checked first, as ReadField indexes the text by template positions.
    if (text.size() != Template.size() || !text.ends_with(Tail))
        return std::nullopt;
    const ULONG layout = ReadField(text, L'L');
    return DataSetVersionId{.layout = {.extraValues = (layout & ExtraValuesBit) != 0,
                                       .privateProperties = (layout & PrivatePropertiesBit) != 0},
                            .version = ReadField(text, L'V')};
}
