#pragma once

// Texts from the translation file, for anyone who has an interface of the DTM.

#include "interfaces/ToolkitMessages.h"
#include "platform/Bstr.h"

#include <optional>

// Nothing when there is no DTM, no translation or no such text.
std::optional<std::wstring> FindLocalizedText(IUnknown* dtm, TextView xpath);

// The translated message, or else its English default; empty for an unknown id.
std::wstring LocalizedMessage(IUnknown* dtm, ToolkitMessage id);

// The text of one entry of a parameter's enumeration. E_FAIL when the translation has none.
HRESULT GetLocalizedEnumerationEntry(IUnknown* dtm, ULONG enumerationId, LONG entryId, Bstr& text);
