#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

class CxtFDT_ParameterHandlerImpl;

// The data set as a DTMParameter document, out and in.
class CxtFDT_DtmParameterImpl : public FdtDual<IDtmParameter>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmParameter>;

    STDMETHODIMP GetParameters(BSTR parameterPath, BSTR* result) override;
    STDMETHODIMP SetParameters(BSTR parameterPath, BSTR document, VARIANT_BOOL* result) override;

    // The work and the answer of IFdtEvents::OnParameterChanged: takes over what another instance has saved.
    HRESULT ApplyParameterChangedDocument(TextView document);

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;

    // The XML of the data set's fdt:DtmDeviceType element.
    virtual const Bstr& DeviceTypeText() const = 0;
    virtual bool IsDataSetModified() const = 0;

private:
    HRESULT WriteDocumentStart(std::wstring& text);
    HRESULT WriteDeviceContent(std::wstring& text);
    HRESULT ImportDtmDevice(IXMLDOMDocument2& document);
};
