#include "platform/Dispatch.h"

// Nothing is cached here: a cache would have to release COM objects while the DLL unloads, and the system keeps loaded
// libraries anyway.
HRESULT LoadTypeInfo(REFGUID library, REFGUID type, ITypeInfo** info) noexcept
{
    RETURN_HR_IF(E_POINTER, !info);
    *info = nullptr;
    ComPtr<ITypeLib> loaded;
    RETURN_IF_FAILED(LoadRegTypeLib(library, 1, 0, LOCALE_NEUTRAL, loaded.put()));
    return loaded->GetTypeInfoOfGuid(type, info);
}

namespace dispatch
{

HRESULT GetTypeInfoCount(UINT* count) noexcept
{
    RETURN_HR_IF(E_POINTER, !count);
    *count = 1;
    return S_OK;
}

HRESULT GetIDsOfNames(REFGUID library, REFIID type, LPOLESTR* names, UINT count, DISPID* ids) noexcept
{
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(LoadTypeInfo(library, type, info.put()));
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT Invoke(REFGUID library, REFIID type, void* object, DISPID id, WORD flags, DISPPARAMS* arguments,
               VARIANT* result, EXCEPINFO* exception, UINT* badArgument) noexcept
{
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(LoadTypeInfo(library, type, info.put()));
    return info->Invoke(object, id, flags, arguments, result, exception, badArgument);
}

} // namespace dispatch
