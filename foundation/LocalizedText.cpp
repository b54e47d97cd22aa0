/*
 * Asks the DTM's IxtFdtTranslation interface for texts by XPath. Toolkit messages fall back on the
 * built-in English table; enumeration entries have no such fallback.
 */
#include "foundation/LocalizedText.h"

#include "foundation/Text.h"
#include "interfaces/Toolkit.h"
#include "platform/ComPtr.h"

#include <algorithm>

std::optional<std::wstring> FindLocalizedText(IUnknown* dtm, TextView xpath)
{
    const auto translation = QueryAs<IxtFdtTranslation>(dtm);
    Bstr text;
    VARIANT_BOOL found = VARIANT_FALSE;
    // GetLocalizedText reports a missing text with S_FALSE, which FAILED lets through, so `found`
    // has to be tested as well.
    if (!translation || FAILED(translation->GetLocalizedText(Bstr(xpath).get(), text.put(), &found)) || !found)
        return std::nullopt;
    return text.str();
}

std::wstring LocalizedMessage(IUnknown* dtm, ToolkitMessage id)
{
    if (auto text = FindLocalizedText(dtm, FormatBSTR(L"localization/ToolkitMessages/Message[@id=\"%d\"]", id)))
        return *text;
    const auto* row = std::ranges::find(ToolkitMessageTable, id, &ToolkitMessageText::id);
    return row != std::end(ToolkitMessageTable) ? row->english : L"";
}

HRESULT GetLocalizedEnumerationEntry(IUnknown* dtm, ULONG enumerationId, LONG entryId, Bstr& text)
{
    // The entry id is signed and may be negative, hence %d beside %u.
    const auto found = FindLocalizedText(
        dtm, FormatBSTR(L"localization/DTM/EnumerationList/Enumeration[@id=\"%u\"]/EnumerationEntry[@id=\"%d\"]",
                        enumerationId, entryId));
    RETURN_HR_IF(E_FAIL, !found);
    text = Bstr(*found);
    return S_OK;
}
