#pragma once

// GUIDs as FDT writes them: 36 characters, upper case, no braces.

#include "platform/Bstr.h"

Bstr GuidToString(REFGUID guid);
HRESULT CreateGuidString(Bstr& text);

// An empty text is the nil GUID.
HRESULT StringToGuid(TextView text, GUID& guid);
