/*
 * Answers IDispatch calls from registered type libraries instead of hand-written name and argument
 * tables. GetIDsOfNames and Invoke go through LoadTypeInfo to KeptTypeLibrary, which loads a
 * library on the first request and keeps it in a fixed table guarded by a lock.
 * ReleaseKeptTypeLibraries empties the table, and a later request fills it again.
 */
#include "platform/Dispatch.h"

#include "platform/Lock.h"

#include <array>
#include <span>
#include <tuple>
#include <utility>

namespace
{

struct KeptLibrary
{
    GUID id;
    WORD major;
    ITypeLib* library;
};

// A DLL keeps the few libraries that its classes are marshalled with. The table needs no memory of the heap and no
// teardown: an unload without a last DllCanUnloadNow leaves only references that the process's end takes back.
struct KeptLibraries
{
    Lock lock;
    std::array<KeptLibrary, 8> entries{};
    std::size_t count = 0;
};

constinit KeptLibraries g_kept;

} // namespace

ComPtr<ITypeLib> KeptTypeLibrary(REFGUID library, WORD major) noexcept
{
    // Held during the load too, so that two threads asking for the same library cannot both enter
    // it.
    const std::lock_guard lock(g_kept.lock);
    const auto kept = std::span(g_kept.entries).first(g_kept.count);
    for (const KeptLibrary& entry : kept)
    {
        if (entry.id == library && entry.major == major)
            return ComPtr<ITypeLib>(entry.library);
    }
    ComPtr<ITypeLib> loaded;
    if (FAILED(LoadRegTypeLib(library, major, 0, LOCALE_NEUTRAL, loaded.put())))
        return nullptr; // perhaps registered later
    // The table gets a reference of its own beside the caller's. Once all 8 entries are taken, a
    // further library is still returned, but loaded anew on each request.
    if (g_kept.count < g_kept.entries.size())
        g_kept.entries[g_kept.count++] = {library, major, ComPtr(loaded).detach()};
    return loaded;
}

void ReleaseKeptTypeLibraries() noexcept
{
    std::array<KeptLibrary, std::tuple_size_v<decltype(g_kept.entries)>> released{};
    std::size_t count = 0;
    {
        const std::lock_guard lock(g_kept.lock);
        // Copied out so that Release, which runs the library's own code, is called without the
        // lock. The old pointers stay in the table, but beyond the count of 0, where no lookup
        // reads.
        released = g_kept.entries;
        count = std::exchange(g_kept.count, 0);
    }
    for (const KeptLibrary& entry : std::span(released).first(count))
        entry.library->Release();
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
    const ComPtr<ITypeLib> kept = KeptTypeLibrary(library);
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
    // Calls through the vtable of `object`, which must therefore point to the very interface that
    // `type` describes; as a void*, it is not checked by the compiler.
    return info->Invoke(object, id, flags, arguments, result, exception, badArgument);
}

} // namespace dispatch
