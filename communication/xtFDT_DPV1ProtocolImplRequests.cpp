/*
 * Builds the connect, disconnect, read and write requests, as XML documents, as packed records or
 * as both. Reads and writes start in MakeReadRequest or MakeWriteRequest, which fill one record
 * with reference, parameter id, address and payload; the public methods differ in how they output
 * that record. The packed form has to be kept until the answer arrives, because
 * HandleTransactionResponse unpacks it to learn what was asked. A write covers the whole record of
 * a transaction group, so BuildWriteRecord also gathers the values of the other members.
 */
#include "communication/xtFDT_DPV1ProtocolImpl.h"

#include "communication/DpV1Records.h"
#include "parameters/ParameterFlags.h"

namespace
{

// Delivers both forms of one record, so the document that is sent and the packed copy describe the
// same request.
HRESULT WriteAndPack(DPV1TransactRequestInfo& record, SRequestDocument& request)
{
    RETURN_IF_FAILED(record.WriteRequestDocument(request.document));
    return record.Pack(request.packed) ? S_OK : E_UNEXPECTED;
}

} // namespace

// The station is described by current parameter values, so a connect or disconnect request fails
// if either of them is not a byte.
HRESULT CxtFDT_DPV1ProtocolImpl::GetStation(BYTE& api, BYTE& busAddress) const
{
    RETURN_IF_FAILED(GetByteParameter(ParameterId::Api, api));
    return GetByteParameter(ParameterId::StationAddress, busAddress);
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateConnectRequestDocument(SRequestDocument& request) const
{
    DPV1ConnectRequestInfo record;
    RETURN_IF_FAILED(GetStation(record.api, record.busAddress));
    RETURN_IF_FAILED(record.CreateRequestDocument(request.document));
    // S_FALSE still counts as success: the document is complete, but there is no packed copy of
    // it.
    return record.Pack(request.packed) ? S_OK : S_FALSE;
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateDisconnectRequestDocument(TextView reference, Bstr& document) const
{
    DPV1DisconnectRequestInfo record;
    RETURN_IF_FAILED(GetStation(record.api, record.busAddress));
    document = record.WriteDisconnectRequest(reference);
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreatePassThroughRequestDocument(const VARIANT& text, SRequestDocument& request) const
{
    // The text serves unparsed as both document and packed form; only its type is checked.
    RETURN_HR_IF(E_INVALIDARG, text.vt != VT_BSTR);
    request = {Bstr(TextOf(text)), text};
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::MakeReadRequest(ULONG id, TextView reference, DPV1TransactRequestInfo& request) const
{
    request.communicationReference = Bstr(reference);
    request.parameterId = Variant(id);
    // Choosing the payload alternative marks the record as a read. The reference points into the
    // record, so the address is written straight into it.
    auto& read = request.payload.emplace<SxtFDT_DPV1_ReadRequest>();
    return FindDpV1Address(id, read.slot, read.index);
}

HRESULT CxtFDT_DPV1ProtocolImpl::MakeWriteRequest(ULONG id, const VARIANT& value, TextView reference, bool useCurrent,
                                                  DPV1TransactRequestInfo& request) const
{
    request.communicationReference = Bstr(reference);
    request.parameterId = Variant(id);
    // Kept beside the encoded bytes because HandleTransactionResponse reports this value to the
    // parameter model once the device has accepted the write.
    request.value = value;
    auto& write = request.payload.emplace<SxtFDT_DPV1_WriteRequest>();
    RETURN_IF_FAILED(FindDpV1Address(id, write.slot, write.index));
    return BuildWriteRecord(id, value, useCurrent, write.byteArray, MostSignificantFirst);
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateReadRequestDocument(ULONG id, TextView reference,
                                                           SRequestDocument& request) const
{
    DPV1TransactRequestInfo record;
    RETURN_IF_FAILED(MakeReadRequest(id, reference, record));
    return WriteAndPack(record, request);
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateWriteRequestDocument(ULONG id, const VARIANT& value, TextView reference,
                                                            bool useCurrent, SRequestDocument& request) const
{
    DPV1TransactRequestInfo record;
    RETURN_IF_FAILED(MakeWriteRequest(id, value, reference, useCurrent, record));
    return WriteAndPack(record, request);
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateReadRequest(ULONG id, TextView reference, Variant& packed) const
{
    DPV1TransactRequestInfo record;
    RETURN_IF_FAILED(MakeReadRequest(id, reference, record));
    return record.Pack(packed) ? S_OK : E_FAIL;
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateWriteRequest(ULONG id, const VARIANT& value, TextView reference,
                                                    Variant& packed) const
{
    DPV1TransactRequestInfo record;
    RETURN_IF_FAILED(MakeWriteRequest(id, value, reference, false, record));
    return record.Pack(packed) ? S_OK : E_FAIL;
}

HRESULT CxtFDT_DPV1ProtocolImpl::CreateTransactionRequestDocument(const VARIANT& packed, TextView reference,
                                                                  Bstr& document) const
{
    DPV1TransactRequestInfo record;
    RETURN_HR_IF(E_FAIL, !record.Unpack(packed));
    // The reference passed in replaces the packed one, so a request packed under one connection
    // can be sent over another. EvaluateResponse likewise compares the answer with the reference
    // it is given, not with the packed one.
    record.communicationReference = Bstr(reference);
    return record.WriteRequestDocument(document);
}

// Encodes a complete record, since the parameters of a group share one slot and index. With
// members 7, 8 and 9 and a new value for 8, the loop fills in 7 and 9 and the value for 8 follows.
// An empty value means that there is nothing new, and then 8 is filled in like the others.
HRESULT CxtFDT_DPV1ProtocolImpl::BuildWriteRecord(ULONG id, const VARIANT& value, bool useCurrent, Bstr& hex,
                                                  ULONG flags) const
{
    const STransactionGroup* group = FindGroup(id);
    if (!group)
    {
        ReportWriteFailure(id, value, UnknownAddress);
        return E_INVALIDARG;
    }

    CByteBuffer record = MakeRecord(*group);
    const bool hasValue = value.vt != VT_EMPTY;
    for (const ULONG member : group->members)
    {
        if (member == id && hasValue)
            continue;
        // One member that cannot be filled in ends the whole write, so no record with a gap is
        // turned into hexadecimal text.
        RETURN_IF_FAILED(WriteUnchangedValue(member, useCurrent, record, flags));
        if (GetParameterVarType(member) == VT_BYTES)
            ProcessTypeInformation(member, record);
    }

    // Last, so that its bits win over any that overlap.
    if (hasValue)
        RETURN_IF_FAILED(ValueToBytes(value, *FindParameterEntry(id), record, flags));
    return BytesToHexString(record, hex);
}
