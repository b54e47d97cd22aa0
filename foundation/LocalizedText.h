#pragma once

// Texts from the translation file, for anyone who has an interface of the DTM.

#include "interfaces/ToolkitMessages.h"
#include "platform/Bstr.h"

#include <optional>

// Nothing when there is no DTM, no translation or no such text.
std::optional<std::wstring> FindLocalizedText(IUnknown* dtm, TextView xpath);

// The translated message, or else its English default; empty for an unknown id.
std::wstring LocalizedMessage(IUnknown* dtm, ToolkitMessage id);
