#include "platform/Dispatch.h"

#include "platform/Lock.h"

#include <vector>

namespace
{

struct KeptLibrary
{
    GUID id;
    WORD major;
    ITypeLib* library;
};

} // namespace

ITypeLib* KeptTypeLibrary(REFGUID library, WORD major) noexcept
try
{
    // Never destroyed: releasing them while the DLL unloads would call into COM under the loader lock. A DLL that is
    // loaded again finds them in the system's cache.
    static Lock guard;
    static auto* kept = new std::vector<KeptLibrary>;

    const std::lock_guard lock(guard);
    for (const KeptLibrary& entry : *kept)
    {
        if (entry.id == library && entry.major == major)
            return entry.library;
    }
    ComPtr<ITypeLib> loaded;
    if (FAILED(LoadRegTypeLib(library, major, 0, LOCALE_NEUTRAL, loaded.put())))
        return nullptr; // perhaps registered later
    kept->push_back({library, major, loaded.get()});
    return loaded.detach();
}
catch (...)
{
    return nullptr;
}

void KeepTypeLibrariesOf(REFGUID library) noexcept
{
    KeptTypeLibrary(IID_StdOle, STDOLE2_MAJORVERNUM); // its id is a library id, despite the name
    KeptTypeLibrary(LIBID_FdtLib);
    KeptTypeLibrary(LIBID_XTFDTTEMPLATE4Lib);
    KeptTypeLibrary(library);
}

HRESULT LoadTypeInfo(REFGUID library, REFGUID type, ITypeInfo** info) noexcept
{
    RETURN_HR_IF(E_POINTER, !info);
    *info = nullptr;
    ITypeLib* const kept = KeptTypeLibrary(library);
    RETURN_HR_IF(TYPE_E_LIBNOTREGISTERED, !kept);
    return kept->GetTypeInfoOfGuid(type, info);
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
