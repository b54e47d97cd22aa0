#include "toolkit/BusLink.h"

#include "foundation/GuidText.h"
#include "foundation/Text.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

// In milliseconds.
constexpr DWORD ConnectTimeout = 30000;
constexpr DWORD ResponseTimeout = 5000;
constexpr DWORD WaitStep = 250;

// Pages read hundreds of parameters one after the other. On a bus that neither answers nor aborts, each would wait.
constexpr int MostTimeOutsInARow = 3;

} // namespace

CBusLink::CBusLink(OutsidePtr<IFdtCommunication> communication, TextView protocolId, std::function<void()> onAbort)
    : m_communication(std::move(communication)), m_protocolId(protocolId), m_onAbort(std::move(onAbort))
{
}

BusExchangePtr CBusLink::Send(BusService service, const Bstr& document)
{
    const auto exchange = std::make_shared<BusExchange>();
    exchange->service = service;
    exchange->timeLeft = service == BusService::Connect ? ConnectTimeout : ResponseTimeout;
    ThrowIfFailed(CreateGuidString(exchange->invokeId));
    if (!WaitUntilFree() || !m_communication)
    {
        exchange->outcome = m_communication ? BusExchange::Blocked : m_whyClosed;
        return exchange;
    }

    // Outstanding before the call, because the response may come inside it.
    exchange->sequence = ++m_lastSequence;
    m_outstanding = exchange;
    m_outstandingEnded.Reset();
    const ScopedValue calling(exchange->insideCall, true);
    if (!CallCommunication(*exchange, document) && m_outstanding == exchange)
        EndOutstanding(BusExchange::Refused);
    return exchange;
}

bool CBusLink::CallCommunication(const BusExchange& exchange, const Bstr& document)
{
    const OutsidePtr<IFdtCommunication> communication = m_communication;
    const BSTR invokeId = exchange.invokeId.get();
    VARIANT_BOOL sent = VARIANT_FALSE;
    HRESULT result = E_UNEXPECTED;
    switch (exchange.service)
    {
    case BusService::Connect:
        result = communication->ConnectRequest(this, invokeId, m_protocolId.get(), document.get(), &sent);
        break;
    case BusService::Transaction:
        result = communication->TransactionRequest(invokeId, document.get(), &sent);
        break;
    case BusService::Disconnect:
        result = communication->DisconnectRequest(invokeId, document.get(), &sent);
        break;
    }
    return SUCCEEDED(result) && sent;
}

void CBusLink::Await(const BusExchange& exchange)
{
    // A communication object that answers inside the call must not freeze the frame application for a whole transfer.
    if (exchange.outcome != BusExchange::Pending)
        DispatchWaitingMessages();
    while (exchange.outcome == BusExchange::Pending)
        WaitOneStep();
}

// False when the outstanding request is being sent below us in the stack, and so may never be answered while we wait.
bool CBusLink::WaitUntilFree()
{
    while (m_outstanding)
    {
        if (m_outstanding->insideCall && m_outstanding->timeLeft == 0)
            return false;
        WaitOneStep();
    }
    return true;
}

// Time counts in steps, however long one takes: while a message handler keeps the thread busy, the response may be
// lying in the queue.
void CBusLink::WaitOneStep()
{
    const BusExchangePtr exchange = m_outstanding;
    WaitWithMessageLoop(m_outstandingEnded, WaitStep);
    if (exchange != m_outstanding)
        return;
    exchange->timeLeft -= std::min(exchange->timeLeft, WaitStep);
    if (exchange->timeLeft == 0 && !exchange->insideCall)
        TimeOutOutstanding();
}

void CBusLink::TimeOutOutstanding()
{
    if (++m_timeOutsInARow < MostTimeOutsInARow)
        return EndOutstanding(BusExchange::TimedOut);

    // The connection closes us, with an abort document for the communication object.
    m_whyClosed = BusExchange::GivenUp;
    EndOutstanding(m_whyClosed);
    if (const std::function<void()> onAbort = std::exchange(m_onAbort, nullptr))
        onAbort();
}

void CBusLink::EndOutstanding(BusExchange::Outcome outcome) noexcept
{
    if (const BusExchangePtr exchange = std::exchange(m_outstanding, nullptr))
    {
        exchange->outcome = outcome;
        m_outstandingEnded.Set();
    }
}

void CBusLink::Close(const Bstr& abortDocument)
{
    m_onAbort = nullptr;
    EndOutstanding(m_whyClosed);
    const OutsidePtr<IFdtCommunication> communication = std::move(m_communication);
    if (communication && !abortDocument.empty())
        communication->Abort(abortDocument.get());
}

HRESULT CBusLink::TakeResponse(BusService service, TextView invokeId, TextView response)
try
{
    if (m_outstanding && m_outstanding->service == service && EqualsIgnoringCase(m_outstanding->invokeId, invokeId))
    {
        m_outstanding->response = Bstr(response);
        m_timeOutsInARow = 0;
        EndOutstanding(BusExchange::Answered);
    }
    return S_OK;
}
CATCH_RETURN()

// This object is the callback of one connection only, so whatever the reference, it is ours.
STDMETHODIMP CBusLink::OnAbort(BSTR)
try
{
    const ComPtr<CBusLink> self = this;
    const std::function<void()> onAbort = std::exchange(m_onAbort, nullptr);
    RETURN_HR_IF(S_OK, !onAbort);
    m_whyClosed = BusExchange::Aborted;
    Close();
    onAbort();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CBusLink::OnConnectResponse(BSTR invokeId, BSTR response)
{
    return TakeResponse(BusService::Connect, invokeId, response);
}

STDMETHODIMP CBusLink::OnConnectResponse2(BSTR invokeId, BSTR, BSTR response)
{
    return TakeResponse(BusService::Connect, invokeId, response);
}

STDMETHODIMP CBusLink::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    return TakeResponse(BusService::Disconnect, invokeId, response);
}

STDMETHODIMP CBusLink::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    return TakeResponse(BusService::Transaction, invokeId, response);
}
