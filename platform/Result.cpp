#include "platform/Result.h"

HRESULT ResultFromCaughtException() noexcept
{
    try
    {
        throw;
    }
    catch (const HResultError& error)
    {
        return error.Code();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
}

HRESULT LastErrorResult() noexcept
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}
