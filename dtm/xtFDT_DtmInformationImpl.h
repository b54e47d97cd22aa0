#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

// The DTM's description of itself and of its device type, from the templates in resources/documents/.
class CxtFDT_DtmInformationImpl : public FdtDual<IDtmInformation>,
                                  public FdtDual<IDtmInformation2>,
                                  public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmInformation, IDtmInformation2>;

    // The whole document, the icon's path included.
    STDMETHODIMP GetInformation(BSTR* information) override;
    STDMETHODIMP GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* result) override;

protected:
    // For SetEnvironment: points the parameter GsdFileName at the GSD file of the data folder.
    void SetGsdFileName();

private:
    HRESULT LoadInformationTemplate(XmlDocument& document);
    HRESULT AddGsdText(IXMLDOMNode& deviceType);
    HRESULT AddSupportedLanguages(IXMLDOMDocument& document, IXMLDOMNode& deviceType);
    HRESULT AddDocumentsAndSchemaPaths(IXMLDOMDocument& document, const XmlNodes& deviceTypes);
    HRESULT FindIdentification(TextView deviceTypeId, REFGUID protocol, Bstr& identification);
};
