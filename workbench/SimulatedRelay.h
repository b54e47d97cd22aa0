#pragma once

#include "interfaces/FdtCategories.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Window.h"
#include "workbench/StandIn.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace workbench
{

// What can go wrong with one request.
enum class Fault
{
    None,
    DpV1Error,          // the relay answers "resource busy"
    CommunicationError, // the channel answers that the relay did not
    MalformedResponse,
    WrongIndex,  // a good response, for the next index
    ShortRecord, // a read delivers one byte; a write is answered "write length error"
    Refusal,     // the request call answers FALSE
    Abort,       // the connection breaks
    Silence,     // no response, until SendLateResponses
};

// A QMR07 on a Profibus DP-V1 channel, as a frame application would hand it to the DTM.
// It has its own small codec, so that a mistake in the DTM's does not cancel itself out.
class SimulatedRelay : public FdtDual<IFdtCommunication>, public StandIn<SimulatedRelay>, private CWindow
{
public:
    using Interfaces = InterfaceList<IFdtCommunication, Via<IDispatch, IFdtCommunication>>;

    struct Transaction
    {
        bool write;
        ULONG parameterId; // 0 for an address that the relay does not have
        USHORT value;      // of a write
    };

    // How it behaves.
    std::wstring protocolId = ProfibusDpV1ProtocolId;
    DWORD delay = 0;                 // milliseconds to a response
    bool answersInsideCall = false;  // the response arrives before the request call returns
    bool answersAfterTheEnd = false; // of a connection, which should take its pending requests with it
    bool isFdt121Channel = false;    // it calls OnConnectResponse2 where it can
    bool motorRuns = false;          // the measured values move with every read
    Fault connectFault = Fault::None;
    Fault disconnectFault = Fault::None;

    // Called for each transaction before it is carried out. It may do whatever a frame application might do meanwhile.
    std::function<Fault(const Transaction&)> onTransaction;

    // Called inside GetSupportedProtocols, which may likewise do what a frame application might do meanwhile.
    std::function<void()> onSupportedProtocols;

    // What it holds and what it has seen.
    std::map<ULONG, USHORT> registers;            // by parameter id
    std::map<std::wstring, std::wstring> records; // by "slot/index": hexadecimal, of any length, before any register
    std::vector<std::wstring> log; // such as "connect", "read 3/117", "write 3/117 0007", "disconnect" and "abort"
    std::vector<Transaction> transactions;
    int connects = 0;
    int disconnects = 0;
    int overlappingRequests = 0; // sent while the response to another was still on its way
    LONG busAddress = -1;        // of the last connect

    SimulatedRelay();
    HRESULT FinalConstruct() { return Create(HWND_MESSAGE); }
    void FinalRelease() { Destroy(); }

    // Lets the nth transaction from now fail, counted from 1. Replaces onTransaction.
    void FailTransaction(std::size_t nth, Fault fault);

    void AbortConnections();
    void SendLateResponses();
    bool IsConnected() const noexcept { return !m_connections.empty(); }
    std::size_t Reads() const noexcept;
    std::size_t Writes() const noexcept { return transactions.size() - Reads(); }

    STDMETHODIMP Abort(BSTR fieldbusFrame) override;
    STDMETHODIMP ConnectRequest(IFdtCommunicationEvents* callBack, BSTR invokeId, BSTR protocolId, BSTR fieldbusFrame,
                                VARIANT_BOOL* result) override;
    STDMETHODIMP DisconnectRequest(BSTR invokeId, BSTR fieldbusFrame, VARIANT_BOOL* result) override;
    STDMETHODIMP TransactionRequest(BSTR invokeId, BSTR fieldbusFrame, VARIANT_BOOL* result) override;
    STDMETHODIMP GetSupportedProtocols(BSTR* result) override;
    STDMETHODIMP SequenceBegin(BSTR, VARIANT_BOOL*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP SequenceStart(BSTR, VARIANT_BOOL*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP SequenceEnd(BSTR, VARIANT_BOOL*) override { return Noted(__func__, E_NOTIMPL); }

private:
    struct Request;

    struct Response
    {
        std::wstring reference;
        std::function<void()> deliver;
    };

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    IUnknown* WindowOwner() noexcept override { return this; }

    void Log(const std::wstring& request);
    Fault ChooseFault(const Transaction& transaction);
    const wchar_t* Access(const Request& request, const Transaction& transaction, Fault fault, std::wstring& record);
    std::wstring CarryOut(const Request& request, const Transaction& transaction, Fault fault);
    HRESULT Respond(Response response, Fault fault, VARIANT_BOOL& accepted);
    void ScheduleNextResponse();
    ComPtr<IFdtCommunicationEvents> EndConnection(const std::wstring& reference);
    void AbortConnection(const std::wstring& reference);
    void MoveMeasuredValues();

    std::map<std::wstring, ComPtr<IFdtCommunicationEvents>> m_connections; // by communication reference
    std::deque<Response> m_pending;
    std::vector<Response> m_withheld;
    bool m_insideHook = false;
};

} // namespace workbench
