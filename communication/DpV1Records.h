#pragma once

// The documents of FDTProfibusDPV1CommunicationSchema as records. A request can be packed into a VARIANT, to travel
// with an asynchronous call and come back with its response. A reader that fails keeps what it has read so far.

#include "foundation/Xml.h"
#include "parameters/xtVAPacker.h"

#include <variant>

struct baseRequestInfo : CxtVAPacker
{
    void SetRequestId(TextView id) { requestId = Bstr(id); }
    virtual HRESULT InitFromDocument(TextView id, ULONG requestContext, IXMLDOMDocument* request);

    Bstr requestId;
    ULONG context = 0;

protected:
    bool Serialize() override { return false; }
};

struct baseConnectRequestInfo : baseRequestInfo
{
    HRESULT InitFromDocument(TextView id, ULONG requestContext, IXMLDOMDocument* request) override;
    virtual HRESULT CreateRequestDocument(Bstr& /*document*/) const { return E_NOTIMPL; }

    bool systemTagPresent = false;
    Bstr systemTag;
};

// A request on a connection that exists.
struct baseConnectedRequestInfo : baseRequestInfo
{
    virtual HRESULT ReadRequestDocument(TextView id, IXMLDOMDocument* request, Bstr& reference);
};

struct baseDisconnectRequestInfo : baseConnectedRequestInfo
{
};

struct baseTransactRequestInfo : baseConnectedRequestInfo
{
};

// Connecting

struct SxtFDT_DPV1_NetworkAddressInfo : CxtVAPacker
{
    BYTE api = 0;
    BYTE scl = 0;
    Bstr networkMACAddress;

private:
    bool Serialize() override { return SerializeByte(api) && SerializeByte(scl) && SerializeBSTR(networkMACAddress); }
};

struct DPV1ConnectRequestInfo : baseConnectRequestInfo
{
    HRESULT InitFromDocument(TextView id, ULONG requestContext, IXMLDOMDocument* request) override;
    HRESULT CreateRequestDocument(Bstr& document) const override;

    BYTE busAddress = 0;
    BYTE api = 0;
    bool sourcePresent = false;
    bool destinationPresent = false;
    SxtFDT_DPV1_NetworkAddressInfo source;
    SxtFDT_DPV1_NetworkAddressInfo destination;
    bool redundantPresent = false;
    Bstr redundantSlaveAddress;

private:
    bool Serialize() override;
};

// Disconnecting

struct DPV1DisconnectRequestInfo : baseDisconnectRequestInfo
{
    HRESULT ReadRequestDocument(TextView id, IXMLDOMDocument* request, Bstr& reference) override;
    Bstr WriteDisconnectRequest(TextView reference) const;

    BYTE busAddress = 0;
    BYTE api = 0;

private:
    bool Serialize() override { return SerializeByte(busAddress) && SerializeByte(api); }
};

struct SDisconnectResponse
{
    BYTE api = 0;
    BYTE busAddress = 0;
    Bstr errorCode;
    Bstr communicationReference;
};

HRESULT ReadDisconnectResponse(IXMLDOMNode* response, SDisconnectResponse& record);

// For IFdtCommunication::Abort.
Bstr WriteAbortDocument(TextView reference);

// Errors of the bus

namespace FDT
{

struct SxtFDT_FDT_CommunicationError : CxtVAPacker
{
    Bstr communicationError;
    Bstr tag;
    bool errorCodePresent = false;
    Bstr errorCode;
    bool descriptorPresent = false;
    Bstr descriptor;

private:
    bool Serialize() override;
};

} // namespace FDT

struct SCommunicationErrorText
{
    Bstr communicationError;
    Bstr tag;
    Bstr errorCode; // upper-case hexadecimal
    Bstr descriptor;
};

// S_OK with `found` false for any other response.
HRESULT ReadCommunicationErrorText(IXMLDOMNode* response, bool& found, SCommunicationErrorText& error);

// Reading and writing

// The numbers are those of the packed form.
enum class TransactionType : int
{
    None = 0,
    ReadRequest = 5,
    ReadResponse = 6,
    WriteRequest = 7,
    WriteResponse = 8,
    CommunicationError = 13,
};

struct SRecordAddress
{
    bool operator==(const SRecordAddress&) const = default;

    BYTE slot = 0;
    BYTE index = 0;
};

struct SxtFDT_DPV1_ReadRequest : CxtVAPacker, SRecordAddress
{
private:
    bool Serialize() override { return SerializeByte(slot) && SerializeByte(index); }
};

struct SxtFDT_DPV1_WriteRequest : CxtVAPacker, SRecordAddress
{
    Bstr byteArray; // hexadecimal

private:
    bool Serialize() override { return SerializeByte(slot) && SerializeByte(index) && SerializeBSTR(byteArray); }
};

struct SxtFDT_DPV1_ReadResponse : CxtVAPacker, SRecordAddress
{
    Bstr errorCode;
    Bstr byteArray;

private:
    bool Serialize() override;
};

struct SxtFDT_DPV1_WriteResponse : CxtVAPacker, SRecordAddress
{
    Bstr errorCode;

private:
    bool Serialize() override { return SerializeByte(slot) && SerializeByte(index) && SerializeBSTR(errorCode); }
};

struct DPV1TransactRequestInfo : baseTransactRequestInfo
{
    HRESULT ReadRequestDocument(TextView id, IXMLDOMDocument* request, Bstr& reference) override;

    // E_FAIL without a payload.
    HRESULT WriteRequestDocument(Bstr& document) const;

    TransactionType Type() const noexcept;
    SRecordAddress Address() const noexcept;

    Bstr communicationReference;
    std::variant<std::monostate, SxtFDT_DPV1_ReadRequest, SxtFDT_DPV1_WriteRequest> payload;
    Variant parameterId;
    Variant value; // what is written

private:
    bool Serialize() override;
    CxtVAPacker* PayloadOfType(TransactionType type);
};

struct DPV1TransactResponseInfo : CxtVAPacker
{
    // E_INVALIDARG for a document that is no ReadResponse, WriteResponse or CommunicationError.
    HRESULT ReadResponseDocument(IXMLDOMNode* response);
    HRESULT ReadCommunicationError(IXMLDOMNode* response);

    TransactionType Type() const noexcept;

    Bstr communicationReference;
    std::variant<std::monostate, SxtFDT_DPV1_ReadResponse, SxtFDT_DPV1_WriteResponse,
                 FDT::SxtFDT_FDT_CommunicationError>
        payload;
    Variant value;

private:
    bool Serialize() override;
    CxtVAPacker* PayloadOfType(TransactionType type);
};
