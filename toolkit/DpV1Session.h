#pragma once

#include "communication/DpV1Records.h"
#include "communication/xtFDT_DPV1ProtocolImpl.h"
#include "toolkit/BusLink.h"

#include <optional>

// Why a parameter was not transferred.
struct TransferFailure
{
    ULONG parameterId = 0;
    std::wstring reason;
};

// Nothing is success.
using MaybeFailure = std::optional<TransferFailure>;

enum class Direction
{
    Read,
    Write,
};

// The read or write of one record, on behalf of one of its parameters.
struct Transaction
{
    ULONG parameterId = 0;
    DPV1TransactRequestInfo request;
    Bstr document;
    BusExchangePtr exchange;
    std::map<ULONG, Variant> values; // of the record's parameters: those to be written, or those that were read
};

// What a connection holds for as long as it lasts, and its traffic. Every operation keeps the session alive, so the
// connection can let go of it at any time, also in the middle of one.
class CDpV1Session
{
public:
    CDpV1Session(ComPtr<IxtFdtParameterHandler4> dtm, OutsidePtr<IFdtCommunication> communication,
                 std::function<void()> onAbort);
    CDpV1Session(const CDpV1Session&) = delete;
    ~CDpV1Session();

    const ComPtr<IxtFdtParameterHandler4>& Dtm() const noexcept { return m_dtm; }
    const CxtFDT_DPV1ProtocolImpl& Protocol() const noexcept { return m_protocol; }

    // A failure is reported to the user.
    bool Connect(Bstr& response);

    // These two always end the connection.
    void Disconnect(Bstr& response);
    void Abort();

    // The steps of a transaction. Between Send and Receive the caller is free to do other work.
    MaybeFailure PrepareRead(ULONG id, Transaction& transaction) const;
    MaybeFailure PrepareWrite(ULONG id, const VARIANT& value, bool useCurrent, Transaction& transaction) const;
    void Send(Transaction& transaction);
    MaybeFailure Receive(Transaction& transaction);

    // Both at once.
    MaybeFailure Read(ULONG id, Transaction& transaction);
    MaybeFailure Write(ULONG id, const VARIANT& value, Transaction& transaction);

    // Makes the values of a successful transaction the DTM's device values.
    void Publish(const Transaction& transaction);

    // One message for the user, with the parameter's name and the reason.
    void Report(Direction direction, const TransferFailure& failure) const;

    // Pages read parameter after parameter, again and again. A reason is reported once, and again only after every
    // parameter that failed for it has been transferred.
    void ReportReadOnce(const TransferFailure& failure);

private:
    MaybeFailure CheckValue(ULONG id, const VARIANT& value, Variant& checked) const;
    MaybeFailure CheckOtherValues(const STransactionGroup& group, ULONG id, bool useCurrent) const;
    MaybeFailure Decode(const VARIANT& record, Transaction& transaction) const;
    BusExchangePtr Exchange(BusService service, const Bstr& document);

    ComPtr<IxtFdtParameterHandler4> m_dtm;
    CxtFDT_DPV1ProtocolImpl m_protocol;
    ComPtr<CBusLink> m_link;
    Bstr m_reference; // empty while not connected
    std::map<ULONG, ULONGLONG> m_publishedSequences;
    std::map<ULONG, std::wstring> m_failingReads;
};
