#pragma once

#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Event.h"
#include "platform/OutsidePtr.h"

#include <functional>
#include <memory>

enum class BusService
{
    Connect,
    Transaction,
    Disconnect,
};

// One request and what became of it.
struct BusExchange
{
    enum Outcome
    {
        Pending,
        Answered,
        Refused,  // by the communication object
        TimedOut, // a response that still comes is dropped
        GivenUp,  // timed out like those before it, which has ended the connection
        Aborted,  // by the communication object
        Closed,   // by us
        Blocked,  // never sent: the call that sends the request before it has not returned
    };

    BusService service = BusService::Transaction;
    Bstr invokeId;
    ULONGLONG sequence = 0; // rises in the order of the bus
    DWORD timeLeft = 0;
    bool insideCall = false;
    Outcome outcome = Pending;
    Bstr response;
};

using BusExchangePtr = std::shared_ptr<BusExchange>;

// The requests of one connection to the frame application's communication object, one at a time.
//
// Every wait dispatches messages, so another caller can arrive deeper in the same stack. It cannot wait for the caller
// below it, only for the bus: the outstanding exchange is ended by whoever is waiting when its response or its time-out
// comes, and keeps the outcome until its own caller has a turn again.
//
// `onAbort` is called once at most: when the communication object aborts, or when the device has fallen silent.
class CBusLink : public FdtDual<IFdtCommunicationEvents>, public FdtDual<IFdtCommunicationEvents2>
{
public:
    using Interfaces =
        InterfaceList<IFdtCommunicationEvents, IFdtCommunicationEvents2, Via<IDispatch, IFdtCommunicationEvents>>;

    CBusLink(OutsidePtr<IFdtCommunication> communication, TextView protocolId, std::function<void()> onAbort);

    // Waits until the bus is free, and sends. The caller then owes an Await.
    BusExchangePtr Send(BusService service, const Bstr& document);
    void Await(const BusExchange& exchange);

    // Ends the outstanding exchange and lets go of the communication object, which is first given the abort document
    // if there is one.
    void Close(const Bstr& abortDocument = {});

    // IFdtCommunicationEvents and IFdtCommunicationEvents2
    STDMETHODIMP OnAbort(BSTR communicationReference) override;
    STDMETHODIMP OnConnectResponse(BSTR invokeId, BSTR response) override;
    STDMETHODIMP OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    STDMETHODIMP OnTransactionResponse(BSTR invokeId, BSTR response) override;
    STDMETHODIMP OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response) override;

private:
    bool WaitUntilFree();
    void WaitOneStep();
    void TimeOutOutstanding();
    bool CallCommunication(const BusExchange& exchange, const Bstr& document);
    HRESULT TakeResponse(BusService service, TextView invokeId, TextView response);
    void EndOutstanding(BusExchange::Outcome outcome) noexcept;

    OutsidePtr<IFdtCommunication> m_communication; // the frame application's, or a channel in another apartment
    Bstr m_protocolId;
    std::function<void()> m_onAbort;
    BusExchange::Outcome m_whyClosed = BusExchange::Closed;
    BusExchangePtr m_outstanding;
    CSignal m_outstandingEnded;
    ULONGLONG m_lastSequence = 0;
    int m_timeOutsInARow = 0;
};
