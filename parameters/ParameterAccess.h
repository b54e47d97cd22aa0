#pragma once

// Parameters, for code that has only the DTM's COM interfaces. `dtm` is any of them; E_NOINTERFACE when it is null or
// has no parameters. An attribute is one ParInfoAttribute bit. A result is unchanged on failure.

#include "parameters/ParameterFlags.h"
#include "platform/Variant.h"

#include <vector>

HRESULT ReadParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, Variant& value);
HRESULT ReadParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, ULONG& number);
HRESULT ReadParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, Bstr& text);

// Stores the value as it is and tells nobody. Edits go through IxtFdtParameterHandler4::ChangeParameterValue.
HRESULT WriteParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, const VARIANT& value);

bool HasParameter(IUnknown* dtm, ULONG id);

// By validating it now, whatever the parameter's flags say. A validation that fails is no pass.
bool IsValidValue(IUnknown* dtm, ULONG id, const VARIANT& value);

// In ascending order.
HRESULT ReadParameterIds(IUnknown* dtm, std::vector<ULONG>& ids);
