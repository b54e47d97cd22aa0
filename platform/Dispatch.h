#pragma once

#include "interfaces/Fdt.h"
#include "interfaces/Toolkit.h"
#include "platform/ComPtr.h"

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
