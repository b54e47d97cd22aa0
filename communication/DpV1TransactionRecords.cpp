// The records for reading and writing.

#include "communication/DpV1Records.h"

#include "foundation/Text.h"
#include "platform/SafeArray.h"

namespace
{

constexpr wchar_t RequestHeader[] = L"<?xml version=\"1.0\"?>\n"
                                    L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\"\n"
                                    L"     xmlns:fdt =\"x-schema:FDTDataTypesSchema.xml\">\n";
constexpr wchar_t DataPath[] = L"fdt:CommunicationData/@byteArray";

// What every request and response element has.
HRESULT ReadTransaction(IXMLDOMNode* element, Bstr& reference, SRecordAddress& address)
{
    RETURN_IF_FAILED(ReadXPathBSTR(element, L"@communicationReference", reference));
    RETURN_HR_IF(E_FAIL, reference.empty());
    RETURN_IF_FAILED(ReadXPathByte(element, L"@slot", address.slot));
    return ReadXPathByte(element, L"@index", address.index);
}

// The payload that is held when it has this class, else a new one.
template <class Payload>
CxtVAPacker* Hold(auto& payload)
{
    auto* held = std::get_if<Payload>(&payload);
    return held ? held : &payload.template emplace<Payload>();
}

} // namespace

bool FDT::SxtFDT_FDT_CommunicationError::Serialize()
{
    return SerializeBSTR(communicationError) && SerializeBSTR(tag) && SerializeBool(errorCodePresent) &&
           SerializeBSTR(errorCode) && SerializeBool(descriptorPresent) && SerializeBSTR(descriptor);
}

bool SxtFDT_DPV1_ReadResponse::Serialize()
{
    return SerializeByte(slot) && SerializeByte(index) && SerializeBSTR(errorCode) && SerializeBSTR(byteArray);
}

TransactionType DPV1TransactRequestInfo::Type() const noexcept
{
    constexpr TransactionType types[] = {TransactionType::None, TransactionType::ReadRequest,
                                         TransactionType::WriteRequest};
    return types[payload.index()];
}

SRecordAddress DPV1TransactRequestInfo::Address() const noexcept
{
    if (const auto* read = std::get_if<SxtFDT_DPV1_ReadRequest>(&payload))
        return *read;
    if (const auto* write = std::get_if<SxtFDT_DPV1_WriteRequest>(&payload))
        return *write;
    return {};
}

HRESULT DPV1TransactRequestInfo::ReadRequestDocument(TextView id, IXMLDOMDocument* request, Bstr& reference)
{
    RETURN_HR_IF(E_POINTER, !request);
    SetRequestId(id);
    if (const XmlNode read = SelectNode(request, L"FDT/ReadRequest"))
    {
        RETURN_IF_FAILED(
            ReadTransaction(read.get(), communicationReference, payload.emplace<SxtFDT_DPV1_ReadRequest>()));
    }
    else
    {
        const XmlNode element = SelectNode(request, L"FDT/WriteRequest");
        RETURN_HR_IF(E_INVALIDARG, !element);
        auto& write = payload.emplace<SxtFDT_DPV1_WriteRequest>();
        RETURN_IF_FAILED(ReadTransaction(element.get(), communicationReference, write));
        RETURN_IF_FAILED(ReadXPathBSTR(element.get(), DataPath, write.byteArray));
        RETURN_IF_FAILED(ReadXPathValue(element.get(), DataPath, value, VT_BYTES));
    }
    reference = communicationReference;
    return S_OK;
}

HRESULT DPV1TransactRequestInfo::WriteRequestDocument(Bstr& document) const
{
    const std::wstring reference = EscapeXMLAttribute(communicationReference);
    if (const auto* read = std::get_if<SxtFDT_DPV1_ReadRequest>(&payload))
    {
        document = FormatBSTR(L"%s<ReadRequest slot=\"%u\" index=\"%u\" communicationReference=\"%s\" />\n</FDT>",
                              RequestHeader, read->slot, read->index, reference);
        return S_OK;
    }
    const auto* write = std::get_if<SxtFDT_DPV1_WriteRequest>(&payload);
    RETURN_HR_IF(E_FAIL, !write);
    document = FormatBSTR(L"%s<WriteRequest slot=\"%u\" index=\"%u\" communicationReference=\"%s\">\n"
                          L"<fdt:CommunicationData byteArray=\"%s\" />\n</WriteRequest>\n</FDT>",
                          RequestHeader, write->slot, write->index, reference, EscapeXMLAttribute(write->byteArray));
    return S_OK;
}

CxtVAPacker* DPV1TransactRequestInfo::PayloadOfType(TransactionType type)
{
    switch (type)
    {
    case TransactionType::ReadRequest:
        return Hold<SxtFDT_DPV1_ReadRequest>(payload);
    case TransactionType::WriteRequest:
        return Hold<SxtFDT_DPV1_WriteRequest>(payload);
    default:
        return nullptr;
    }
}

bool DPV1TransactRequestInfo::Serialize()
{
    int type = static_cast<int>(Type());
    if (!SerializeBSTR(communicationReference) || !SerializeVariant(parameterId) || !SerializeVariant(value) ||
        !SerializeInt(type))
        return false;

    // Not SerializePacker, which forgives a damaged payload: the request would go to slot 0, index 0.
    CxtVAPacker* nested = PayloadOfType(static_cast<TransactionType>(type));
    Variant element;
    return nested && nested->Pack(element) && SerializeVariant(element) && nested->Unpack(element);
}

TransactionType DPV1TransactResponseInfo::Type() const noexcept
{
    constexpr TransactionType types[] = {TransactionType::None, TransactionType::ReadResponse,
                                         TransactionType::WriteResponse, TransactionType::CommunicationError};
    return types[payload.index()];
}

HRESULT DPV1TransactResponseInfo::ReadResponseDocument(IXMLDOMNode* response)
{
    if (const XmlNode element = SelectNode(response, L"FDT/ReadResponse"))
    {
        auto& read = payload.emplace<SxtFDT_DPV1_ReadResponse>();
        RETURN_IF_FAILED(ReadTransaction(element.get(), communicationReference, read));
        RETURN_IF_FAILED(ReadXPathBSTR(element.get(), L"@errorCode", read.errorCode));
        return ReadXPathBSTR(element.get(), DataPath, read.byteArray);
    }
    if (const XmlNode element = SelectNode(response, L"FDT/WriteResponse"))
    {
        auto& write = payload.emplace<SxtFDT_DPV1_WriteResponse>();
        RETURN_IF_FAILED(ReadTransaction(element.get(), communicationReference, write));
        return ReadXPathBSTR(element.get(), L"@errorCode", write.errorCode);
    }
    return ReadCommunicationError(response);
}

HRESULT DPV1TransactResponseInfo::ReadCommunicationError(IXMLDOMNode* response)
{
    const XmlNode element = SelectNode(response, L"FDT/fdt:CommunicationError");
    RETURN_HR_IF(E_INVALIDARG, !element);
    auto& error = payload.emplace<FDT::SxtFDT_FDT_CommunicationError>();
    bool named = false;
    RETURN_IF_FAILED(ReadXPathString(element.get(), L"@communicationError", error.communicationError, named));
    RETURN_IF_FAILED(ReadXPathBSTR(element.get(), L"@tag", error.tag));
    RETURN_IF_FAILED(ReadXPathString(element.get(), L"@errorCode", error.errorCode, error.errorCodePresent));
    return ReadXPathString(element.get(), L"@descriptor", error.descriptor, error.descriptorPresent);
}

CxtVAPacker* DPV1TransactResponseInfo::PayloadOfType(TransactionType type)
{
    switch (type)
    {
    case TransactionType::ReadResponse:
        return Hold<SxtFDT_DPV1_ReadResponse>(payload);
    case TransactionType::WriteResponse:
        return Hold<SxtFDT_DPV1_WriteResponse>(payload);
    case TransactionType::CommunicationError:
        return Hold<FDT::SxtFDT_FDT_CommunicationError>(payload);
    default:
        return nullptr;
    }
}

bool DPV1TransactResponseInfo::Serialize()
{
    int type = static_cast<int>(Type());
    if (!SerializeBSTR(communicationReference) || !SerializeVariant(value) || !SerializeInt(type))
        return false;
    CxtVAPacker* nested = PayloadOfType(static_cast<TransactionType>(type));
    return nested && SerializePacker(*nested);
}
