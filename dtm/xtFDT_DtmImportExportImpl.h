#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

class CxtFDT_ParameterHandlerImpl;

// The persistent parameters as one counted text in a stream.
class CxtFDT_DtmImportExportImpl : public FdtDual<IDtmImportExport>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmImportExport>;

    STDMETHODIMP Import(IStream* stream, VARIANT_BOOL* result) override;
    STDMETHODIMP Export(IStream* stream, VARIANT_BOOL* result) override;

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;

private:
    HRESULT BuildExportDocument(Bstr& text);
    HRESULT RebuildModuleChannels();
};
