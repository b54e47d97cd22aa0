#pragma once

// DP-V1 error codes as texts. Each gives nothing for "no error".

#include "platform/Variant.h"

#include <optional>

using ErrorText = std::optional<Bstr>;

// The bytes of the code are Error_Decode, Error_Code_1 and Error_Code_2.
ErrorText GetErrorCodeText(ULONG code);

// Only an empty text and zeros are no error: one that is not hexadecimal is.
ErrorText ParseHexErrorCode(TextView hexCode);

// E_INVALIDARG for anything but a byte array.
HRESULT CheckErrorCode(const VARIANT& errorCode, ErrorText& text);

// "message ( value ): detail", or "message: detail" for a value without a text.
Bstr FormatProtocolError(TextView message, const VARIANT& value, TextView detail);
