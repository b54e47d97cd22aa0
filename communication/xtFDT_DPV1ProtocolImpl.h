#pragma once

#include "communication/xtFDT_BaseProtocolImpl.h"

struct DPV1TransactRequestInfo;
struct DPV1TransactResponseInfo;

class CxtFDT_ProfibusBaseProtocolImpl : public CxtFDT_BaseProtocolImpl
{
protected:
    using CxtFDT_BaseProtocolImpl::CxtFDT_BaseProtocolImpl;
};

// What a response says about its read or write request.
struct STransactionResult
{
    bool success = false;
    Bstr message;  // why not
    Variant bytes; // the record that was read; empty unless it is hexadecimal
};

// Profibus DP-V1. A record is addressed by slot and index; in it, bit offsets count from the most significant bit of
// the first byte, and a value's most significant byte comes first.
class CxtFDT_DPV1ProtocolImpl : public CxtFDT_ProfibusBaseProtocolImpl
{
public:
    static constexpr wchar_t UnknownAddress[] = L"Unknown parameter address!";

    CxtFDT_DPV1ProtocolImpl();

    // Addresses

    HRESULT GetParameterAddress(IXMLDOMNode* protocol, Variant& combined) const override;
    HRESULT GetPduPosition(IXMLDOMNode* protocol, ULONG& bitOffset, ULONG& bitLength) const override;
    static HRESULT ReadDpV1Address(IXMLDOMNode* protocol, BYTE& slot, BYTE& index);
    HRESULT FindDpV1Address(ULONG id, BYTE& slot, BYTE& index) const;

    // The value's least significant bit as CopyBits numbers them; negative when it would lie before the record.
    // E_FAIL, with the position all the same, for a value that crosses a byte border without filling its bytes.
    static HRESULT ComputeBitPosition(ULONG bitOffset, ULONG bitLength, LONG& position) noexcept;

    // The DTM's documents

    HRESULT GetBusInformationFragment(Bstr& fragment) const override;
    HRESULT SetBusInformation(IUnknown* document) override;
    HRESULT GetSemanticInformation(IXMLDOMNode* addressInformation, ULONG id, Bstr& fragment) const override;

    // Requests

    HRESULT CreateConnectRequestDocument(SRequestDocument& request) const override;
    HRESULT CreateDisconnectRequestDocument(TextView reference, Bstr& document) const override;
    HRESULT CreatePassThroughRequestDocument(const VARIANT& text, SRequestDocument& request) const override;
    HRESULT CreateReadRequestDocument(ULONG id, TextView reference, SRequestDocument& request) const override;
    HRESULT CreateWriteRequestDocument(ULONG id, const VARIANT& value, TextView reference, bool useCurrent,
                                       SRequestDocument& request) const override;
    HRESULT CreateReadRequest(ULONG id, TextView reference, Variant& packed) const override;
    HRESULT CreateWriteRequest(ULONG id, const VARIANT& value, TextView reference, Variant& packed) const override;
    HRESULT CreateTransactionRequestDocument(const VARIANT& packed, TextView reference, Bstr& document) const override;
    HRESULT BuildWriteRecord(ULONG id, const VARIANT& value, bool useCurrent, Bstr& hex, ULONG flags) const override;

    // The same requests as records, for a caller that keeps them itself.
    HRESULT MakeReadRequest(ULONG id, TextView reference, DPV1TransactRequestInfo& request) const;
    HRESULT MakeWriteRequest(ULONG id, const VARIANT& value, TextView reference, bool useCurrent,
                             DPV1TransactRequestInfo& request) const;

    // Responses

    HRESULT HandleConnectResponse(TextView response, Bstr& reference, bool& ok, Bstr& message) const override;
    HRESULT HandleDisconnectResponse(TextView response, TextView reference, bool& ok, Bstr& message) const override;
    HRESULT GetResponseData(TextView response, Variant& bytes) const override;
    HRESULT HandleTransactionResponse(const VARIANT& packed, TextView response, TextView reference, bool distribute,
                                      Variant& bytes) const override;
    HRESULT HandleWriteResult(ULONG id, const VARIANT& value) const override;

    // Tells the parameter model nothing. Fails for a response that is unreadable or of another connection.
    HRESULT EvaluateResponse(const DPV1TransactRequestInfo& request, TextView response, TextView reference,
                             STransactionResult& result) const;

    // One parameter's value out of the record that was read. On failure `problem` says what is wrong.
    HRESULT DecodeValue(ULONG id, std::span<const BYTE> record, Variant& value, TextView& problem) const;

    // Results for the parameter model

    HRESULT DistributeReadResult(ULONG id, const VARIANT& bytes) const;
    HRESULT DistributeTransactionResult(const STransactionGroup& group, const VARIANT& bytes) const;
    void DistributeResultList(const STransactionGroup& group, const VARIANT& value, ULONG id) const;

    // The prefix with the parameter's name and address; empty for a parameter without an address.
    Bstr FormatParameterError(ULONG id, TextView prefix) const;

protected:
    LONG LocateValue(ULONG bitOffset, ULONG bitLength) const override;

private:
    HRESULT GetByteParameter(ULONG id, BYTE& value) const;
    HRESULT GetStation(BYTE& api, BYTE& busAddress) const;
    HRESULT CheckResponseHandler() const;
    HRESULT LoadTransactionResponse(TextView response, DPV1TransactResponseInfo& record) const;
    void ReportReadFailure(ULONG id, const VARIANT& value, TextView detail) const;
    void ReportWriteFailure(ULONG id, const VARIANT& value, TextView detail) const;

    mutable XmlDocument m_response; // kept only so that the next response needs no new one
};
