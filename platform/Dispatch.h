#pragma once

#include "interfaces/Fdt.h"
#include "interfaces/Toolkit.h"
#include "platform/ComPtr.h"

// The newest registered version major.x of a type library, loaded once and kept until the DLL can unload; null when
// the library is not registered.
//
// A library that comes and goes with each call or proxy is parsed anew each time, and Wine frees one whose count drops
// to zero even while another thread takes it from its cache, which leaves proxies built from it with freed memory. So a
// DLL keeps the libraries its interfaces are marshalled with from its first object on.
ComPtr<ITypeLib> KeptTypeLibrary(REFGUID library, WORD major = 1) noexcept;

// When the DLL has no object left and is about to tell COM that it can unload. A DLL that COM keeps loaded all the
// same loads them again with its next object.
void ReleaseKeptTypeLibraries() noexcept;

// The libraries that the objects of a class are marshalled with: its own, the FDT library, the toolkit library that the
// DTM's threads call back through, and the OLE library that they all import.
void KeepTypeLibrariesOf(REFGUID library) noexcept;

// From the newest registered version 1.x of the library.
HRESULT LoadTypeInfo(REFGUID library, REFGUID type, ITypeInfo** info) noexcept;

namespace dispatch
{

HRESULT GetTypeInfoCount(UINT* count) noexcept;
HRESULT GetIDsOfNames(REFGUID library, REFIID type, LPOLESTR* names, UINT count, DISPID* ids) noexcept;
HRESULT Invoke(REFGUID library, REFIID type, void* object, DISPID id, WORD flags, DISPPARAMS* arguments,
               VARIANT* result, EXCEPINFO* exception, UINT* badArgument) noexcept;

} // namespace dispatch

// A dual interface whose IDispatch half is served from the type library that describes it.
template <class I, const GUID& Library>
class Dual : public I
{
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return dispatch::GetTypeInfoCount(count); }

    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        return index == 0 ? LoadTypeInfo(Library, __uuidof(I), info) : DISP_E_BADINDEX;
    }

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return dispatch::GetIDsOfNames(Library, __uuidof(I), names, count, ids);
    }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                        EXCEPINFO* exception, UINT* badArgument) override
    {
        return dispatch::Invoke(Library, __uuidof(I), static_cast<I*>(this), id, flags, arguments, result, exception,
                                badArgument);
    }
};

template <class I>
using FdtDual = Dual<I, LIBID_FdtLib>;

template <class I>
using ToolkitDual = Dual<I, LIBID_XTFDTTEMPLATE4Lib>;
