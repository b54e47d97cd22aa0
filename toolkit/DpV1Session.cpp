/*
 * Carries out the DPV1 traffic of one connection: the protocol object builds and evaluates
 * documents, the link sends them and waits for the answers. A read or write is prepared, sent and
 * received in that order, with one Transaction carrying the request, the exchange and the values
 * from step to step. Failures travel back as a parameter id with a reason, and nothing reaches the
 * DTM until the caller publishes or reports. The communication reference obtained by Connect goes
 * into each later request.
 */
#include "toolkit/DpV1Session.h"

#include "foundation/DisplayText.h"
#include "foundation/FdtVariant.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterValue.h"

#include <algorithm>

namespace
{

const wchar_t* DescribeOutcome(BusExchange::Outcome outcome) noexcept
{
    switch (outcome)
    {
    case BusExchange::Refused:
        return L"The request was refused";
    case BusExchange::TimedOut:
        return L"No response from the device";
    case BusExchange::GivenUp:
        return L"No response from the device to several requests, so the connection was closed";
    case BusExchange::Aborted:
        return L"The connection was aborted";
    case BusExchange::Blocked:
        return L"The connection is busy";
    // Both callers ask only when the outcome is not Answered, so an answered exchange does not end
    // up here.
    default:
        return L"The connection was closed";
    }
}

TransferFailure InvalidValue(ULONG id, const VARIANT& value)
{
    return {id, L"Invalid value " + VariantToDisplayText(value).str()};
}

TransferFailure UnknownAddress(ULONG id)
{
    return {id, CxtFDT_DPV1ProtocolImpl::UnknownAddress};
}

} // namespace

// The link's initialiser asks m_protocol for the protocol id, so m_protocol has to stay declared
// before m_link in the class.
CDpV1Session::CDpV1Session(ComPtr<IxtFdtParameterHandler4> dtm, OutsidePtr<IFdtCommunication> communication,
                           std::function<void()> onAbort)
    : m_dtm(std::move(dtm)),
      m_link(MakeObject<CBusLink>(std::move(communication), m_protocol.ProtocolId(), std::move(onAbort)))
{
    m_protocol.Init(m_dtm.get());
}

CDpV1Session::~CDpV1Session()
{
    // An exception that left a destructor would end the process.
    try
    {
        Abort();
    }
    CATCH_IGNORE()
}

BusExchangePtr CDpV1Session::Exchange(BusService service, const Bstr& document)
{
    const BusExchangePtr exchange = m_link->Send(service, document);
    m_link->Await(*exchange);
    return exchange;
}

bool CDpV1Session::Connect(Bstr& response)
{
    SRequestDocument request;
    Bstr reason(L"Invalid station address");
    bool accepted = false;
    if (SUCCEEDED(m_protocol.CreateConnectRequestDocument(request)))
    {
        const BusExchangePtr exchange = Exchange(BusService::Connect, request.document);
        response = exchange->response;
        if (exchange->outcome == BusExchange::Answered)
            m_protocol.HandleConnectResponse(response, m_reference, accepted, reason);
        else
            reason = Bstr(DescribeOutcome(exchange->outcome));
    }
    // Acceptance alone is not enough: without a reference no later request could name the
    // connection.
    if (accepted && !m_reference.empty())
        return true;
    m_protocol.Trace(L"Connecting to the device failed: %s", accepted ? L"No communication reference" : reason.c_str());
    return false;
}

void CDpV1Session::Disconnect(Bstr& response)
{
    Bstr request;
    if (!m_reference.empty() && SUCCEEDED(m_protocol.CreateDisconnectRequestDocument(m_reference, request)))
    {
        response = Exchange(BusService::Disconnect, request)->response;
        bool confirmed = false;
        Bstr reason;
        m_protocol.HandleDisconnectResponse(response, m_reference, confirmed, reason);
        // A confirmed disconnect clears the reference, so the Abort below closes the link without
        // an abort document. Unconfirmed, the reference is still there and the abort document goes
        // out.
        if (confirmed)
            m_reference.reset();
    }
    Abort();
}

void CDpV1Session::Abort()
{
    // The reference is taken out of the member before the link closes, so code that runs during
    // Close already finds the session unconnected.
    const Bstr reference = std::move(m_reference);
    m_link->Close(reference.empty() ? Bstr() : WriteAbortDocument(reference));
}

MaybeFailure CDpV1Session::PrepareRead(ULONG id, Transaction& transaction) const
{
    transaction.parameterId = id;
    if (!m_protocol.FindGroup(id) || FAILED(m_protocol.MakeReadRequest(id, m_reference, transaction.request)) ||
        FAILED(transaction.request.WriteRequestDocument(transaction.document)))
        return UnknownAddress(id);
    return std::nullopt;
}

MaybeFailure CDpV1Session::PrepareWrite(ULONG id, const VARIANT& value, bool useCurrent, Transaction& transaction) const
{
    transaction.parameterId = id;
    const STransactionGroup* group = m_protocol.FindGroup(id);
    if (!group || group->combinedAddress.vt == VT_EMPTY)
        return UnknownAddress(id);
    Variant checked;
    if (auto failure = CheckValue(id, value, checked))
        return failure;
    // The record is written as a whole, so one bad neighbour would go to the device along with a
    // good value.
    if (auto failure = CheckOtherValues(*group, id, useCurrent))
        return failure;

    Variant record;
    if (FAILED(m_protocol.MakeWriteRequest(id, checked, m_reference, useCurrent, transaction.request)) ||
        FAILED(transaction.request.WriteRequestDocument(transaction.document)) ||
        FAILED(HexStringToByteArray(std::get<SxtFDT_DPV1_WriteRequest>(transaction.request.payload).byteArray, record,
                                    true)))
        return InvalidValue(id, value);

    // A number with more bits than its place in the record comes back as another one.
    if (auto failure = Decode(record, transaction))
        return failure;
    // With 8 bits in the record, 300 would come back as 44 and is refused. Only integers are
    // compared this way.
    if (IsIntegerType(checked.vt) && !IsSameValue(transaction.values[id], checked))
        return InvalidValue(id, value);
    return std::nullopt;
}

MaybeFailure CDpV1Session::CheckValue(ULONG id, const VARIANT& value, Variant& checked) const
{
    // The validation passes a disabled parameter unseen.
    if (ULONG flags = 0; SUCCEEDED(m_protocol.GetParameterFlags(id, flags)) && (flags & ParameterFlags::Disabled))
        return TransferFailure{id, L"The parameter is disabled"};
    // The value is converted to the parameter's own type first, and it is the converted value that
    // gets validated and later written.
    if (FAILED(ConvertExactly(value, m_protocol.GetParameterVarType(id), checked)) ||
        !IsValidValue(m_dtm.get(), id, checked))
        return InvalidValue(id, value);
    return std::nullopt;
}

// The values that the rest of the record takes from the data set.
MaybeFailure CDpV1Session::CheckOtherValues(const STransactionGroup& group, ULONG id, bool useCurrent) const
{
    for (const ULONG member : group.members)
    {
        Variant value;
        // The parameter being written has been checked already, and a value known from the device
        // is taken unchecked. What remains comes from the current values, all of them if
        // useCurrent is set.
        if (member == id ||
            (!useCurrent && SUCCEEDED(m_protocol.GetParameterDeviceValue(member, value)) && value.vt != VT_EMPTY))
            continue;
        m_protocol.GetParameterCurrentValue(member, value);
        if (Variant checked; auto failure = CheckValue(member, value, checked))
            return failure;
    }
    return std::nullopt;
}

MaybeFailure CDpV1Session::Decode(const VARIANT& record, Transaction& transaction) const
{
    // FindGroup's result is used without a test, so the id must have passed PrepareRead or
    // PrepareWrite. Every member of the record is decoded, which is why reading one parameter also
    // yields its neighbours.
    for (const ULONG member : m_protocol.FindGroup(transaction.parameterId)->members)
    {
        TextView problem;
        if (FAILED(m_protocol.DecodeValue(member, ElementsOf<BYTE>(record), transaction.values[member], problem)))
            return TransferFailure{member, problem.c_str()};
    }
    return std::nullopt;
}

void CDpV1Session::Send(Transaction& transaction)
{
    transaction.exchange = m_link->Send(BusService::Transaction, transaction.document);
}

MaybeFailure CDpV1Session::Receive(Transaction& transaction)
{
    // Send must have come first, as it sets the exchange that is used here.
    const ULONG id = transaction.parameterId;
    const BusExchange& exchange = *transaction.exchange;
    m_link->Await(exchange);
    if (exchange.outcome != BusExchange::Answered)
        return TransferFailure{id, DescribeOutcome(exchange.outcome)};

    const DPV1TransactRequestInfo& request = transaction.request;
    STransactionResult result;
    if (FAILED(m_protocol.EvaluateResponse(request, exchange.response, request.communicationReference, result)))
        return TransferFailure{id, L"Invalid response"};
    if (!result.success)
        return TransferFailure{id, result.message.empty() ? L"Communication error" : result.message.str()};
    // A write keeps the values that PrepareWrite decoded from its own record, so Publish can treat
    // both kinds alike.
    return request.Type() == TransactionType::ReadRequest ? Decode(result.bytes, transaction) : std::nullopt;
}

MaybeFailure CDpV1Session::Read(ULONG id, Transaction& transaction)
{
    if (auto failure = PrepareRead(id, transaction))
        return failure;
    Send(transaction);
    return Receive(transaction);
}

MaybeFailure CDpV1Session::Write(ULONG id, const VARIANT& value, Transaction& transaction)
{
    // False means that the rest of the record keeps the device's values where they are known, so
    // other edits not yet written are not sent along.
    if (auto failure = PrepareWrite(id, value, false, transaction))
        return failure;
    Send(transaction);
    return Receive(transaction);
}

void CDpV1Session::Publish(const Transaction& transaction)
{
    for (const auto& [id, value] : transaction.values)
    {
        // A caller deeper in the stack finishes first, although its request came later.
        ULONGLONG& published = m_publishedSequences[id];
        // If request 7 is waiting while a nested caller sends 8 and publishes it, 7 finds 8 here
        // and its older value is skipped. An id seen for the first time starts at 0.
        if (published > transaction.exchange->sequence)
            continue;
        published = transaction.exchange->sequence;
        m_failingReads.erase(id);
        m_dtm->SetTransferResult(VARIANT_TRUE, Variant(id), value, nullptr);
    }
}

void CDpV1Session::Report(Direction direction, const TransferFailure& failure) const
{
    Bstr name = FormatBSTR(L"%u", failure.parameterId);
    ReadParameterAttribute(m_dtm.get(), failure.parameterId, ParInfoAttribute::Name, name);
    const Bstr message((direction == Direction::Read ? L"Reading \"" : L"Writing \"") + name.str() + L"\" failed: " +
                       failure.reason);
    // If the DTM does not take the message, it goes to the trace so that the reason is not lost.
    if (FAILED(m_dtm->SetTransferResult(VARIANT_FALSE, Variant(failure.parameterId), Variant(), message.get())))
        m_protocol.Trace(L"%s", message);
}

void CDpV1Session::ReportReadOnce(const TransferFailure& failure)
{
    // Must be determined before the entry is stored, or each failure would find itself. If
    // parameters 5 and 6 both fail with the same reason, 5 gets the message and 6 does not. Once 5
    // has been read, 6 still keeps the reason quiet.
    const bool known =
        std::ranges::any_of(m_failingReads, [&](const auto& failing) { return failing.second == failure.reason; });
    m_failingReads[failure.parameterId] = failure.reason;
    // The DTM still learns that this parameter failed, only without a text for the user.
    if (known)
        m_dtm->SetTransferResult(VARIANT_FALSE, Variant(failure.parameterId), Variant(), nullptr);
    else
        Report(Direction::Read, failure);
}
