#pragma once

#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

// What the toolkit's channels share: a name, and the DTM that owns them.
class CChannelBase : public FdtDual<IFdtChannel>
{
public:
    using Interfaces = InterfaceList<IFdtChannel, Via<IDispatch, IFdtChannel>>;

    STDMETHODIMP GetChannelPath(BSTR* path) override
    {
        RETURN_HR_IF(E_POINTER, !path);
        *path = nullptr;
        const auto dtm = Dtm();
        return dtm ? dtm->GetChannelPath(m_name.get(), path) : E_UNEXPECTED;
    }

protected:
    // Null before the DTM has introduced itself, and after it has let the channel go.
    ComPtr<IxtFdtProcessChannelImpl> Dtm() const { return QueryAs<IxtFdtProcessChannelImpl>(m_dtm); }

    Bstr m_name;
    IUnknown* m_dtm = nullptr; // no reference, which would keep the DTM alive; it sets this to null before it ends
};
