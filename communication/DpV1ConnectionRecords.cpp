// The records for connecting and disconnecting.

#include "communication/DpV1Records.h"

#include "foundation/Hex.h"
#include "foundation/Text.h"
#include "platform/SafeArray.h"

namespace
{

HRESULT ReadNetworkAddress(IXMLDOMNode* request, TextView name, bool& present, SxtFDT_DPV1_NetworkAddressInfo& address)
{
    const std::wstring path = FormatBSTR(L"FDT/ConnectRequest/%s/NetworkAddress/", name).str();
    RETURN_IF_FAILED(ReadXPathByteOptional(request, path + L"@api", address.api, present));
    RETURN_HR_IF(S_OK, !present);
    RETURN_IF_FAILED(ReadXPathByte(request, path + L"@scl", address.scl));
    return ReadXPathBSTR(request, path + L"@networkMACAddress", address.networkMACAddress);
}

Bstr WriteNetworkAddress(TextView name, bool present, const SxtFDT_DPV1_NetworkAddressInfo& address)
{
    if (!present)
        return {};
    return FormatBSTR(L"<%s>\n    <NetworkAddress api=\"%d\" scl=\"%d\" networkMACAddress=\"%s\" />\n</%s>\n", name,
                      address.api, address.scl, EscapeXMLAttribute(address.networkMACAddress), name);
}

} // namespace

HRESULT baseRequestInfo::InitFromDocument(TextView id, ULONG requestContext, IXMLDOMDocument* request)
{
    RETURN_HR_IF(E_INVALIDARG, requestContext == 0 || !request);
    SetRequestId(id);
    context = requestContext;
    return S_OK;
}

HRESULT baseConnectRequestInfo::InitFromDocument(TextView id, ULONG requestContext, IXMLDOMDocument* request)
{
    RETURN_IF_FAILED(baseRequestInfo::InitFromDocument(id, requestContext, request));
    return ReadXPathString(request, L"//FDT/ConnectRequest/@fdt:systemTag", systemTag, systemTagPresent);
}

HRESULT baseConnectedRequestInfo::ReadRequestDocument(TextView id, IXMLDOMDocument* request, Bstr&)
{
    RETURN_HR_IF(E_INVALIDARG, !request);
    SetRequestId(id);
    return E_NOTIMPL;
}

HRESULT DPV1ConnectRequestInfo::InitFromDocument(TextView id, ULONG requestContext, IXMLDOMDocument* request)
{
    RETURN_IF_FAILED(baseConnectRequestInfo::InitFromDocument(id, requestContext, request));
    RETURN_IF_FAILED(ReadXPathByte(request, L"FDT/ConnectRequest/@busAddress", busAddress));
    RETURN_IF_FAILED(ReadXPathByte(request, L"FDT/ConnectRequest/@api", api));
    RETURN_IF_FAILED(ReadNetworkAddress(request, L"srcNetworkAddress", sourcePresent, source));
    RETURN_IF_FAILED(ReadNetworkAddress(request, L"destNetworkAddress", destinationPresent, destination));
    return ReadXPathString(request, L"FDT/ConnectRequest/redundantAddresses/fdtparam:SlaveAddress/@busAddress",
                           redundantSlaveAddress, redundantPresent);
}

HRESULT DPV1ConnectRequestInfo::CreateRequestDocument(Bstr& document) const
{
    const Bstr tag =
        systemTagPresent ? FormatBSTR(L"\n        fdt:systemTag =\"%s\"", EscapeXMLAttribute(systemTag)) : Bstr();
    document = FormatBSTR(L"<?xml version=\"1.0\"?>\n"
                          L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\"\n"
                          L"     xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\n"
                          L"    <ConnectRequest\n"
                          L"        api        =\"%d\"\n"
                          L"        busAddress =\"%d\"%s>\n"
                          L"%s%s    </ConnectRequest>\n"
                          L"</FDT>",
                          api, busAddress, tag, WriteNetworkAddress(L"srcNetworkAddress", sourcePresent, source),
                          WriteNetworkAddress(L"destNetworkAddress", destinationPresent, destination));
    return S_OK;
}

bool DPV1ConnectRequestInfo::Serialize()
{
    return SerializeByte(busAddress) && SerializeByte(api) && SerializeBool(sourcePresent) && SerializePacker(source) &&
           SerializeBool(destinationPresent) && SerializePacker(destination) && SerializeBool(systemTagPresent) &&
           SerializeBSTR(systemTag) && SerializeBool(redundantPresent) && SerializeBSTR(redundantSlaveAddress);
}

HRESULT DPV1DisconnectRequestInfo::ReadRequestDocument(TextView id, IXMLDOMDocument* request, Bstr& reference)
{
    RETURN_HR_IF(E_POINTER, !request);
    SetRequestId(id);
    RETURN_IF_FAILED(ReadXPathByte(request, L"FDT/DisconnectRequest/@busAddress", busAddress));
    RETURN_IF_FAILED(ReadXPathByte(request, L"FDT/DisconnectRequest/@api", api));
    return ReadXPathBSTR(request, L"FDT/DisconnectRequest/@communicationReference", reference);
}

Bstr DPV1DisconnectRequestInfo::WriteDisconnectRequest(TextView reference) const
{
    return FormatBSTR(L"<?xml version=\"1.0\"?>\n"
                      L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" \n"
                      L"     xmlns:fdt =\"x-schema:FDTDataTypesSchema.xml\">\n"
                      L"    <DisconnectRequest\n"
                      L"        api=\"%d\"\n"
                      L"        busAddress=\"%d\"\n"
                      L"        communicationReference=\"%s\"\n"
                      L"    />\n"
                      L"</FDT>",
                      api, busAddress, EscapeXMLAttribute(reference));
}

HRESULT ReadDisconnectResponse(IXMLDOMNode* response, SDisconnectResponse& record)
{
    const XmlNode element = SelectNode(response, L"FDT/DisconnectResponse");
    RETURN_IF_FAILED(ReadXPathBSTR(element.get(), L"@communicationReference", record.communicationReference));
    RETURN_IF_FAILED(ReadXPathByte(element.get(), L"@api", record.api));
    RETURN_IF_FAILED(ReadXPathByte(element.get(), L"@busAddress", record.busAddress));
    return ReadXPathBSTR(element.get(), L"@errorCode", record.errorCode);
}

Bstr WriteAbortDocument(TextView reference)
{
    return FormatBSTR(L"<?xml version=\"1.0\"?>\n"
                      L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\">\n"
                      L"    <Abort communicationReference=\"%s\" />\n"
                      L"</FDT>",
                      EscapeXMLAttribute(reference));
}

HRESULT ReadCommunicationErrorText(IXMLDOMNode* response, bool& found, SCommunicationErrorText& error)
{
    const XmlNode element = SelectNode(response, L"FDT/fdt:CommunicationError");
    found = static_cast<bool>(element);
    RETURN_HR_IF(S_OK, !found);

    RETURN_IF_FAILED(ReadXPathBSTR(element.get(), L"@communicationError", error.communicationError));
    RETURN_IF_FAILED(ReadXPathBSTR(element.get(), L"@tag", error.tag));
    if (XPathNodeExists(element.get(), L"@errorCode"))
    {
        Variant code;
        RETURN_IF_FAILED(ReadXPathValue(element.get(), L"@errorCode", code, VT_BYTES));
        RETURN_IF_FAILED(ByteArrayToHexString(code, error.errorCode, false));
    }
    bool hasDescriptor = false;
    return ReadXPathString(element.get(), L"@descriptor", error.descriptor, hasDescriptor);
}
