/*
 * Reads the answers to connect, disconnect, read and write requests, decides whether they mean
 * success, and passes values or error texts to the parameter model. Connect and disconnect answers
 * share LoadAcceptance, which sorts out refusals first. For reads and writes,
 * HandleTransactionResponse unpacks the stored request, lets EvaluateResponse compare it with the
 * answer and then, if asked, distributes the outcome; the bytes of a read go through DecodeValue
 * once per group member. LoadTransactionResponse reuses one document, m_response, so its content
 * lasts only until the next response is loaded.
 */
#include "communication/xtFDT_DPV1ProtocolImpl.h"

#include "communication/DpV1Errors.h"
#include "communication/DpV1Records.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"

namespace
{

constexpr wchar_t ParameterFailure[] = L"Error on parameter";
constexpr wchar_t DistributionFailed[] = L"Error distributing result!";

// Sets the message and passes the result through, which lets callers do both in one return
// statement. The result need not be a failure code: a refusal uses S_FALSE, a foreign disconnect
// answer S_OK.
HRESULT Failure(HRESULT result, TextView text, Bstr& message)
{
    message = Bstr(text);
    return result;
}

std::wstring FormatParameterFailure(ULONG id, TextView detail)
{
    return FormatProtocolError(ParameterFailure, Variant(id), detail).str();
}

// Some communication objects write the code as one decimal byte.
HRESULT ReadErrorCode(IXMLDOMNode* response, TextView xpath, bool acceptDecimal, Variant& code)
{
    const HRESULT result = ReadXPathValue(response, xpath, code, VT_BYTES);
    // The decimal form is tried only after the byte array form has failed, so a text that is valid
    // as both counts as bytes. Where decimal is not accepted, the first error is returned
    // unchanged.
    RETURN_HR_IF(result, SUCCEEDED(result) || !acceptDecimal);
    BYTE number = 0;
    RETURN_IF_FAILED(ReadXPathByte(response, xpath, number));
    // Brings the decimal form into the shape of the other one: the text 5 becomes an array holding
    // the single byte 5.
    code = MakeByteArray({&number, 1});
    return S_OK;
}

// The first steps for a ConnectResponse and a DisconnectResponse. S_FALSE when the bus or the device refused.
HRESULT LoadAcceptance(TextView response, TextView service, XmlDocument& document, Bstr& message)
{
    if (const HRESULT result = CreateXMLDocument(response, document); FAILED(result))
        return Failure(result, FormatBSTR(L"Error loading %sResponse Xml Document", service), message);

    bool refused = false;
    SCommunicationErrorText error;
    // Looked for before the error code, because a communication error is a refusal in itself and
    // its own text is the better message. The descriptor is preferred; the general error text is
    // used when it is empty.
    ReadCommunicationErrorText(document.get(), refused, error);
    if (refused)
    {
        const Bstr& reason = error.descriptor.empty() ? error.communicationError : error.descriptor;
        return Failure(S_FALSE, L"Error: " + reason.str(), message);
    }

    Variant code;
    const Bstr codePath = FormatBSTR(L"FDT/%sResponse/@errorCode", service);
    // The decimal form is accepted for Connect only; a disconnect answer must carry the code as
    // bytes.
    if (const HRESULT result = ReadErrorCode(document.get(), codePath, service == L"Connect", code); FAILED(result))
        return Failure(result, L"Error retrieving xml parameter \"errorCode\"", message);
    ErrorText text;
    // Two outcomes are kept apart here: a code that cannot be checked is a failure, while a code
    // that stands for an error yields a text and therefore S_FALSE. No text means that the request
    // was accepted.
    if (const HRESULT result = CheckErrorCode(code, text); FAILED(result))
        return Failure(result, L"Error checking dpv1 errorCode", message);
    return text ? Failure(S_FALSE, FormatBSTR(L"%s (%sRequest)", *text, service), message) : S_OK;
}

HRESULT ReadConnectResponse(IXMLDOMNode* response, Bstr& reference)
{
    // Both attributes are read only to require that they exist and fit into a byte; their values
    // are not used.
    BYTE unused = 0;
    RETURN_IF_FAILED(ReadXPathByte(response, L"FDT/ConnectResponse/@api", unused));
    RETURN_IF_FAILED(ReadXPathByte(response, L"FDT/ConnectResponse/@busAddress", unused));
    return ReadXPathBSTR(response, L"FDT/ConnectResponse/@communicationReference", reference);
}

// Why a read or write response is no success of this request.
ErrorText FindProblem(const DPV1TransactRequestInfo& request, TransactionType answered, const SRecordAddress& address,
                      TextView errorCode)
{
    // The checks go from general to specific, and the error code counts only once type and address
    // show that the answer belongs to this request. If slot 2, index 5 was asked for and index 6
    // answers, the text names slot 2, index 6. An empty result means success.
    if (request.Type() != answered)
        return FormatProtocolError(ParameterFailure, request.parameterId, L"Unknown response type!");
    if (address != request.Address())
        return FormatBSTR(L"Response for another record (Slot=%d, Index=%d)", address.slot, address.index);
    return ParseHexErrorCode(errorCode);
}

} // namespace

// The queried interface is used only as a test and dropped again. Connect and disconnect answers
// are not looked at until it succeeds.
HRESULT CxtFDT_DPV1ProtocolImpl::CheckResponseHandler() const
{
    RETURN_HR_IF(E_UNEXPECTED, !Handler());
    return QueryAs<IxtFdtBaseDTM>(Handler()) ? S_OK : E_NOINTERFACE;
}

// The HRESULT tells whether the answer could be processed, `ok` whether the connection was
// accepted. A refusal therefore returns S_OK with `ok` false and the reason in the message. The
// outputs are cleared first, so no early return leaves old values in them.
HRESULT CxtFDT_DPV1ProtocolImpl::HandleConnectResponse(TextView response, Bstr& reference, bool& ok,
                                                       Bstr& message) const
{
    ok = false;
    reference.reset();
    message.reset();
    RETURN_IF_FAILED(CheckResponseHandler());
    XmlDocument document;
    // Turns the S_FALSE of a refusal into S_OK; real failures pass through unchanged.
    if (const HRESULT result = LoadAcceptance(response, L"Connect", document, message); result != S_OK)
        return FAILED(result) ? result : S_OK;
    if (const HRESULT result = ReadConnectResponse(document.get(), reference); FAILED(result))
        return Failure(result, L"XML Error!", message);
    ok = true;
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::HandleDisconnectResponse(TextView response, TextView reference, bool& ok,
                                                          Bstr& message) const
{
    ok = false;
    message.reset();
    RETURN_IF_FAILED(CheckResponseHandler());
    XmlDocument document;
    if (const HRESULT result = LoadAcceptance(response, L"Disconnect", document, message); result != S_OK)
        return FAILED(result) ? result : S_OK;
    SDisconnectResponse record;
    if (const HRESULT result = ReadDisconnectResponse(document.get(), record); FAILED(result))
        return Failure(result, L"Error: invalid DisconnectResponse document", message);
    // A readable answer for another connection is reported through `ok` and the message, not as a
    // failed call. EvaluateResponse is stricter and returns E_FAIL in that case.
    if (record.communicationReference != reference)
        return Failure(S_OK, L"Error: communicationreference does not match", message);
    ok = true;
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::LoadTransactionResponse(TextView response, DPV1TransactResponseInfo& record) const
{
    RETURN_IF_FAILED(ReloadXMLDocument(response, m_response));
    return record.ReadResponseDocument(m_response.get());
}

// Gives the raw bytes without comparing them with any request. A write response or a communication
// error carries no record, so the result is S_OK with empty bytes.
HRESULT CxtFDT_DPV1ProtocolImpl::GetResponseData(TextView response, Variant& bytes) const
{
    bytes.reset();
    DPV1TransactResponseInfo record;
    RETURN_IF_FAILED(LoadTransactionResponse(response, record));
    const auto* read = std::get_if<SxtFDT_DPV1_ReadResponse>(&record.payload);
    return read ? HexStringToByteArray(read->byteArray, bytes, false) : S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::EvaluateResponse(const DPV1TransactRequestInfo& request, TextView response,
                                                  TextView reference, STransactionResult& result) const
{
    result = {};
    DPV1TransactResponseInfo record;
    RETURN_IF_FAILED(LoadTransactionResponse(response, record));
    // Comes before the reference check, so a communication error is reported with its own text
    // whatever the reference. Success stays false, although the call itself returns S_OK.
    if (const auto* error = std::get_if<FDT::SxtFDT_FDT_CommunicationError>(&record.payload))
    {
        result.message = error->communicationError;
        return S_OK;
    }
    RETURN_HR_IF(E_FAIL, record.communicationReference != reference);

    ErrorText problem;
    if (const auto* read = std::get_if<SxtFDT_DPV1_ReadResponse>(&record.payload))
    {
        problem = FindProblem(request, TransactionType::ReadRequest, *read, read->errorCode);
        // Filled in even when a problem was found, so the caller can report the bytes together
        // with the error.
        HexStringToByteArray(read->byteArray, result.bytes, false);
    }
    else
    {
        // By elimination this must be a write response. std::get throws for any other alternative,
        // so a new payload type needs a branch of its own above.
        const auto& write = std::get<SxtFDT_DPV1_WriteResponse>(record.payload);
        problem = FindProblem(request, TransactionType::WriteRequest, write, write.errorCode);
    }
    result.success = !problem;
    result.message = problem.value_or(Bstr());
    return S_OK;
}

// Without `distribute` the parameter model is told nothing, and the caller gets just the bytes and
// the result. S_OK here means that the device accepted the request; a refusal gives E_FAIL after
// it has been reported.
HRESULT CxtFDT_DPV1ProtocolImpl::HandleTransactionResponse(const VARIANT& packed, TextView response, TextView reference,
                                                           bool distribute, Variant& bytes) const
{
    DPV1TransactRequestInfo request;
    // If the packed data is no transaction request, there is nothing to compare the response with;
    // the call ends with S_OK and leaves `bytes` alone.
    RETURN_HR_IF(S_OK, !request.Unpack(packed));
    RETURN_HR_IF(E_UNEXPECTED, !Handler());
    STransactionResult result;
    RETURN_IF_FAILED(EvaluateResponse(request, response, reference, result));

    if (distribute)
    {
        ULONG id = 0;
        RETURN_IF_FAILED(VariantToULONG(request.parameterId, id));
        const bool isRead = request.Type() == TransactionType::ReadRequest;
        if (!result.success)
        {
            const Bstr where = FormatParameterError(id, isRead ? L", ReadRequest" : L", WriteRequest");
            SetTransferResult(false, id, result.bytes, result.message.str() + where.str());
        }
        else if (isRead)
            RETURN_IF_FAILED(DistributeReadResult(id, result.bytes));
        else
            SetTransferResult(true, id, request.value);
    }
    // Has to follow the distribution, which still reads these bytes; moved earlier, it would leave
    // an empty value to distribute.
    bytes = std::move(result.bytes);
    return result.success ? S_OK : E_FAIL;
}

// Reports a failure for the requested parameter only when nothing could be distributed at all: no
// group, or bytes that are no byte array. Members that cannot be decoded are reported one by one
// further down and do not make this call fail.
HRESULT CxtFDT_DPV1ProtocolImpl::DistributeReadResult(ULONG id, const VARIANT& bytes) const
{
    const STransactionGroup* group = FindGroup(id);
    const HRESULT result = group ? DistributeTransactionResult(*group, bytes) : E_INVALIDARG;
    if (FAILED(result))
        ReportReadFailure(id, bytes, group ? DistributionFailed : UnknownAddress);
    return result;
}

HRESULT CxtFDT_DPV1ProtocolImpl::DistributeTransactionResult(const STransactionGroup& group, const VARIANT& bytes) const
{
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<BYTE>(bytes));
    // Loops over a copy, so the iteration stays valid even if the group's member list changes
    // while results are being reported.
    for (const ULONG member : std::vector(group.members))
    {
        Variant value;
        TextView problem;
        // A member that cannot be decoded gets its own error report, and the loop goes on, so one
        // bad value does not cost the others theirs.
        if (SUCCEEDED(DecodeValue(member, ElementsOf<BYTE>(bytes), value, problem)))
            SetTransferResult(true, member, value);
        else
            ReportReadFailure(member, value, problem);
    }
    return S_OK;
}

// The order of the checks matters: the entry must exist before its offsets are used, and the
// record must be long enough before it is decoded. Offset 8 with length 16 needs 24 bits, so a
// record of 2 bytes is rejected and one of 3 is accepted. The computed position itself is not used
// here; the call serves to reject values that cross a byte border in a way that cannot be decoded.
HRESULT CxtFDT_DPV1ProtocolImpl::DecodeValue(ULONG id, std::span<const BYTE> record, Variant& value,
                                             TextView& problem) const
{
    const SProtocolParameterEntry* entry = FindParameterEntry(id);
    LONG position = 0;
    if (!entry)
        problem = UnknownAddress;
    else if (record.size() < BytesForBits(entry->bitOffset + entry->bitLength))
        problem = L"Larger transaction result expected!";
    else if (FAILED(ComputeBitPosition(entry->bitOffset, entry->bitLength, position)))
        problem = L"Parameter value exceeds byte border in an abnormal way";
    else if (FAILED(BytesToValue(*entry, record, value, MostSignificantFirst)))
        problem = L"Evaluation of transaction result failed!";
    else
    {
        // Works in place on the decoded bytes, so it has to run after BytesToValue and before the
        // value is handed out.
        if (GetParameterVarType(id) == VT_BYTES)
            ProcessTypeInformation(id, ElementsOf<BYTE>(value));
        return S_OK;
    }
    return E_FAIL;
}

// Confirms a write for the whole group, since the record that was sent held the other members as
// well.
HRESULT CxtFDT_DPV1ProtocolImpl::HandleWriteResult(ULONG id, const VARIANT& value) const
{
    const STransactionGroup* group = FindGroup(id);
    if (!group)
    {
        ReportWriteFailure(id, value, UnknownAddress);
        return E_INVALIDARG;
    }
    DistributeResultList(*group, value, id);
    return S_OK;
}

void CxtFDT_DPV1ProtocolImpl::DistributeResultList(const STransactionGroup& group, const VARIANT& value, ULONG id) const
{
    for (const ULONG member : std::vector(group.members))
    {
        // An unknown device value stays unknown: reported as a result, it would be stored as 0.
        Variant unchanged;
        // The written parameter gets the value that was sent, the other members the device value
        // already known for them.
        if (member == id)
            SetTransferResult(true, member, value);
        else if (SUCCEEDED(GetParameterDeviceValue(member, unchanged)) && unchanged.vt != VT_EMPTY)
            SetTransferResult(true, member, unchanged);
    }
}

// Differs from ReportWriteFailure only in the suffix, which tells the reader of the message which
// kind of request failed.
void CxtFDT_DPV1ProtocolImpl::ReportReadFailure(ULONG id, const VARIANT& value, TextView detail) const
{
    SetTransferResult(false, id, value, FormatParameterFailure(id, detail) + L" ReadRequest");
}

void CxtFDT_DPV1ProtocolImpl::ReportWriteFailure(ULONG id, const VARIANT& value, TextView detail) const
{
    SetTransferResult(false, id, value, FormatParameterFailure(id, detail) + L" WriteRequest");
}

Bstr CxtFDT_DPV1ProtocolImpl::FormatParameterError(ULONG id, TextView prefix) const
{
    BYTE slot = 0;
    BYTE index = 0;
    // Callers append this text to a message, so a parameter without an address adds nothing
    // instead of turning the report into an error.
    if (FAILED(FindDpV1Address(id, slot, index)))
        return {};
    const auto name =
        FindLocalizedText(Handler(), FormatBSTR(L"localization/DTM/ParameterList/Parameter[@parId=\"%d\"]/Name", id));
    const SProtocolParameterEntry* entry = FindParameterEntry(id);
    // Missing details do not suppress the text: an unknown name is left blank and a missing entry
    // shows bit offset 0.
    return FormatBSTR(L"%s Parameter: %s Slot=%d, Index=%d, BitOffset=%d", prefix, name.value_or(L""), slot, index,
                      entry ? entry->bitOffset : 0);
}
