/*
 * Converts GUIDs to bare 36-character text and back through the COM and RPC runtimes, and makes
 * new ones.
 */
#include "foundation/GuidText.h"

#include <rpc.h>

Bstr GuidToString(REFGUID guid)
{
    // Two braces and the terminator make up the other 3 characters; the result starts after the
    // first brace.
    constexpr int length = 36;
    wchar_t braced[length + 3];
    StringFromGUID2(guid, braced, std::size(braced));
    return Bstr(std::wstring_view(braced + 1, length));
}

HRESULT CreateGuidString(Bstr& text)
{
    GUID guid;
    const RPC_STATUS status = UuidCreate(&guid);
    RETURN_HR_IF(E_FAIL, status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY);
    text = GuidToString(guid);
    return S_OK;
}

HRESULT StringToGuid(TextView text, GUID& guid)
{
    std::wstring copy(text);
    const RPC_STATUS status = UuidFromStringW(text.empty() ? nullptr : reinterpret_cast<RPC_WSTR>(copy.data()), &guid);
    return HRESULT_FROM_WIN32(status);
}
