#pragma once

// Texts and documents that are compiled into the DLL.

#include "dtm/FunctionTable.h"
#include "platform/Bstr.h"

// E_INVALIDARG for neither text nor id, E_FAIL for an id that the string table lacks.
HRESULT LoadResourceString(TextOrId idOrText, Bstr& text);

// An RT_HTML resource, stored as ANSI text. E_FAIL when it is missing or empty.
HRESULT LoadHtmlResource(UINT id, Bstr& text);
