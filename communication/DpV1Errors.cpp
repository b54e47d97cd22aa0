#include "communication/DpV1Errors.h"

#include "foundation/DisplayText.h"
#include "foundation/Hex.h"
#include "foundation/Text.h"

#include <algorithm>

namespace
{

constexpr wchar_t UnknownError[] = L"unknown error code";
constexpr std::size_t DigitsOfCode = 2 * sizeof(ULONG);

// By Error_Code_1. A row holds from the one before it up to `last`.
struct ErrorRange
{
    BYTE last;
    const wchar_t* text;
};

constexpr ErrorRange ErrorRanges[] = {
    {0x9F, UnknownError},
    {0xA0, L"Read error"},
    {0xA1, L"Write error"},
    {0xA2, L"Module failure"},
    {0xA7, L"Reserved"},
    {0xA8, L"Version conflict"},
    {0xA9, L"Feature not supported"},
    {0xAF, L"User specific"},
    {0xB0, L"Invalid index"},
    {0xB1, L"Write length error"},
    {0xB2, L"Invalid slot"},
    {0xB3, L"Type conflict"},
    {0xB4, L"Invalid area"},
    {0xB5, L"State conflict"},
    {0xB6, L"Access denied"},
    {0xB7, L"Invalid range"},
    {0xB8, L"Invalid parameter"},
    {0xB9, L"Invalid type"},
    {0xBF, L"User specific"},
    {0xC0, L"Read constrain conflict"},
    {0xC1, L"Write constrain conflict"},
    {0xC2, L"Resource busy"},
    {0xC3, L"Resource unavailable"},
    {0xC7, L"Reserved"},
    {0xCF, L"User specific"},
    {0xFE, UnknownError},
    {0xFF, L"Abort"},
};

} // namespace

ErrorText GetErrorCodeText(ULONG code)
{
    if (code == 0)
        return std::nullopt;
    const auto* range = std::ranges::lower_bound(ErrorRanges, HIBYTE(code), {}, &ErrorRange::last);
    return FormatBSTR(L"ErrorCode %08X received! %s", code, range->text);
}

ErrorText ParseHexErrorCode(TextView hexCode)
{
    const std::size_t zeros = hexCode.find_first_not_of(L'0');
    if (zeros == TextView::npos)
        return std::nullopt;
    if (hexCode.size() - zeros > DigitsOfCode || hexCode.find_first_not_of(L"0123456789ABCDEFabcdef") != TextView::npos)
        return Bstr(L"ErrorCode " + std::wstring(hexCode) + L" received! " + UnknownError);
    return GetErrorCodeText(std::wcstoul(hexCode.c_str(), nullptr, 16));
}

HRESULT CheckErrorCode(const VARIANT& errorCode, ErrorText& text)
{
    Bstr hex;
    RETURN_IF_FAILED(ByteArrayToHexString(errorCode, hex, false));
    text = ParseHexErrorCode(hex);
    return S_OK;
}

Bstr FormatProtocolError(TextView message, const VARIANT& value, TextView detail)
{
    const Bstr valueText = VariantToDisplayText(value);
    return valueText.empty() ? FormatBSTR(L"%s: %s", message, detail)
                             : FormatBSTR(L"%s ( %s ): %s", message, valueText, detail);
}
