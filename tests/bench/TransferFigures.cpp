#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "interfaces/FdtCategories.h"
#include "parameters/DeviceTable.h"
#include "platform/Scope.h"
#include "tests/bench/Figures.h"
#include "workbench/RelayApartment.h"

#include <memory>

using namespace workbench;

namespace
{

constexpr DWORD RelayDelay = 10;
constexpr DWORD ResponseTimeLimit = 5000;
constexpr DWORD TransferTimeLimit = 600'000;
constexpr std::size_t Runs = 5;

Bstr Document(TextView request)
{
    return FormatBSTR(LR"(<?xml version="1.0"?><FDT xmlns="x-schema:FDTProfibusDPV1CommunicationSchema.xml" )"
                      LR"(xmlns:fdt="x-schema:FDTDataTypesSchema.xml">%s</FDT>)",
                      request);
}

// Wine's server trace shows the name of each event that is created. These two enclose the requests that the frame's
// thread makes of the server for `responses`, which scripts/bench counts.
void BeginServerRequests()
{
    CloseHandle(CreateEventW(nullptr, TRUE, FALSE, L"qmr07-requests-begin"));
}

void EndServerRequests(TextView work, std::size_t responses)
{
    const Bstr name = FormatBSTR(L"qmr07-requests-end|%s|%u", work, static_cast<unsigned>(responses));
    CloseHandle(CreateEventW(nullptr, TRUE, FALSE, name.get()));
}

// The frame application's own loop, as that of its main window: each message as it comes, until `done`.
void RunMessageLoopUntil(const std::function<bool()>& done)
{
    const UINT_PTR limit = SetTimer(nullptr, 0, TransferTimeLimit, nullptr);
    const ScopeExit stop([limit] { KillTimer(nullptr, limit); });
    while (!done())
    {
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) <= 0)
            throw HResultError(E_ABORT);
        if (message.message == WM_TIMER && !message.hwnd && message.wParam == limit)
            throw HResultError(HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The least that a frame application can do with a relay: it sends ready-made texts, each as soon as the response to
// the one before has come, and never reads the responses.
class BareClient : public FdtDual<IFdtCommunicationEvents>
{
public:
    using Interfaces = InterfaceList<IFdtCommunicationEvents>;

    void Connect(const std::vector<SimulatedRelay::Transaction>& transactions)
    {
        m_relay = MakeObject<SimulatedRelay>();
        m_relay->delay = RelayDelay;
        ThrowIfFailed(Ask(m_relay.get(), &SimulatedRelay::ConnectRequest, this, m_invokeId.get(),
                          Bstr(ProfibusDpV1ProtocolId).get(),
                          Document(LR"(<ConnectRequest api="0" busAddress="1"/>)").get()));
        if (!WaitWithMessageLoop(m_finished.get(), ResponseTimeLimit))
            throw HResultError(HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        for (const auto& transaction : transactions)
            m_requests.push_back(RequestFor(transaction));
    }

    void Begin()
    {
        m_next = 0;
        SendNext();
    }

    bool HasFinished() const noexcept { return m_next == m_requests.size() + 1; }

    // The relay holds this client as its connection's callback.
    void Disconnect() noexcept { m_relay.reset(); }

    STDMETHODIMP OnConnectResponse(BSTR, BSTR response) override
    try
    {
        XmlDocument document;
        RETURN_IF_FAILED(CreateXMLDocument(response, document));
        RETURN_IF_FAILED(ReadXPathBSTR(document.get(), L"FDT/ConnectResponse/@communicationReference", m_reference));
        m_finished.Set();
        return S_OK;
    }
    CATCH_RETURN()

    STDMETHODIMP OnTransactionResponse(BSTR, BSTR) override
    try
    {
        SendNext();
        return S_OK;
    }
    CATCH_RETURN()

    STDMETHODIMP OnDisconnectResponse(BSTR, BSTR) override { return E_UNEXPECTED; }
    STDMETHODIMP OnAbort(BSTR) override { return E_UNEXPECTED; }

private:
    void SendNext()
    {
        if (m_next == m_requests.size())
        {
            ++m_next;
            return;
        }
        ThrowIfFailed(
            Ask(m_relay.get(), &SimulatedRelay::TransactionRequest, m_invokeId.get(), m_requests[m_next++].get()));
    }

    Bstr RequestFor(const SimulatedRelay::Transaction& transaction) const
    {
        const DeviceParameter& parameter = *ThrowIfNull(FindDeviceParameter(transaction.parameterId));
        const Bstr address = FormatBSTR(LR"(slot="%u" index="%u" communicationReference="%s")", parameter.Slot(),
                                        parameter.Index(), m_reference);
        if (!transaction.write)
            return Document(FormatBSTR(L"<ReadRequest %s/>", address));
        return Document(FormatBSTR(LR"(<WriteRequest %s><fdt:CommunicationData byteArray="%04X"/></WriteRequest>)",
                                   address, transaction.value));
    }

    const Bstr m_invokeId{L"5E0C1B7A-41D2-4F63-9A85-2C7D30B6E914"};
    ComPtr<SimulatedRelay> m_relay;
    Bstr m_reference;
    std::vector<Bstr> m_requests;
    std::size_t m_next = 0;
    CEventHandle m_finished;
};

// The same requests to each of as many relays, all at once.
double TimeBareClients(std::size_t relays, const std::vector<SimulatedRelay::Transaction>& transactions,
                       const std::function<void()>& marked = {})
{
    std::vector<ComPtr<BareClient>> clients;
    for (std::size_t relay = 0; relay < relays; ++relay)
    {
        clients.push_back(MakeObject<BareClient>());
        clients.back()->Connect(transactions);
    }
    const ScopeExit disconnect([&] {
        for (const auto& client : clients)
            client->Disconnect();
    });
    return Milliseconds([&] {
        if (marked)
            BeginServerRequests();
        for (const auto& client : clients)
            client->Begin();
        RunMessageLoopUntil([&] { return std::ranges::all_of(clients, &BareClient::HasFinished); });
        if (marked)
            marked();
    });
}

// As many DTMs at once, each with a relay of its own, in the frame's thread or all in `apartment`. Gives the requests
// of the first relay, unless it lives apart.
double TimeDtmsAtOnce(Transfer transfer, std::size_t dtms, const std::shared_ptr<RelayApartment>& apartment,
                      std::vector<SimulatedRelay::Transaction>* transactions = nullptr,
                      const std::function<void()>& marked = {})
{
    std::vector<std::unique_ptr<Device>> devices;
    for (std::size_t number = 0; number < dtms; ++number)
    {
        Device& device = *devices.emplace_back(std::make_unique<Device>(DeviceOptions{.relayApartment = apartment}));
        device.Relay().delay = RelayDelay;
        ThrowIfFailed(device.Open());
        ThrowIfFailed(device.Connect());
        if (!apartment)
            device.Relay().transactions.clear();
    }

    // Waited for as the bare clients are: the workbench's own wait looks at the frame's calls every 10 ms as well.
    std::size_t finished = 0;
    for (const auto& device : devices)
    {
        device->Frame().onCall = [&finished](const FrameCall& call) {
            if (call.method == L"OnUploadFinished" || call.method == L"OnDownloadFinished")
                ++finished;
        };
    }
    std::vector<Bstr> invokeIds(dtms);
    const double work = Milliseconds([&] {
        if (marked)
            BeginServerRequests();
        for (std::size_t number = 0; number < dtms; ++number)
            ThrowIfFailed(devices[number]->Start(transfer, invokeIds[number]));
        RunMessageLoopUntil([&] { return finished == dtms; });
        if (marked)
            marked();
        for (std::size_t number = 0; number < dtms; ++number)
            ThrowIfFailed(devices[number]->Wait(invokeIds[number]));
    });
    if (transactions && !apartment)
        *transactions = devices.front()->Relay().transactions;
    for (const auto& device : devices)
        ThrowIfFailed(device->Close());
    return work;
}

Timing TimeTransfers(Transfer transfer, std::size_t dtms)
{
    std::vector<SimulatedRelay::Transaction> transactions;
    const double work = TimeDtmsAtOnce(transfer, dtms, nullptr, &transactions);
    return Timing{work, TimeBareClients(dtms, transactions)};
}

// Each DTM asked for its device status from inside its OnUploadFinished, as a frame application does that shows each
// device's state once it is loaded; against the same uploads at once, then one status call alone.
Timing TimeStatusCalls(std::size_t dtms)
{
    std::vector<std::unique_ptr<Device>> devices;
    std::size_t answered = 0;
    std::size_t finished = 0;
    for (std::size_t number = 0; number < dtms; ++number)
    {
        Device& device = *devices.emplace_back(std::make_unique<Device>());
        device.Relay().delay = RelayDelay;
        ThrowIfFailed(device.Open());
        ThrowIfFailed(device.Connect());
        device.Frame().onCall = [&device, &answered, &finished](const FrameCall& call) {
            std::wstring status;
            if (call.method != L"OnUploadFinished")
                return;
            if (SUCCEEDED(device.GetDeviceStatus(status)) && status == L"ok")
                ++answered;
            ++finished;
        };
    }

    // A status call returns before the wait in which the frame heard of the upload.
    std::vector<Bstr> invokeIds(dtms);
    const double work = Milliseconds([&] {
        for (std::size_t number = 0; number < dtms; ++number)
            ThrowIfFailed(devices[number]->Start(Transfer::Upload, invokeIds[number]));
        RunMessageLoopUntil([&] { return finished == dtms; });
        for (std::size_t number = 0; number < dtms; ++number)
            ThrowIfFailed(devices[number]->Wait(invokeIds[number]));
    });
    if (answered != dtms)
        throw HResultError(E_FAIL);

    std::wstring status;
    const double oneStatus = Milliseconds([&] { ThrowIfFailed(devices.front()->GetDeviceStatus(status)); });
    for (const auto& device : devices)
        ThrowIfFailed(device->Close());
    devices.clear();
    return Timing{work, TimeTransfers(Transfer::Upload, dtms).work + oneStatus};
}

void MarkUploads(std::size_t dtms)
{
    // A first upload loads and prepares what every later one uses.
    std::vector<SimulatedRelay::Transaction> transactions;
    TimeDtmsAtOnce(Transfer::Upload, 1, nullptr, &transactions);
    const std::size_t responses = dtms * transactions.size();
    const Bstr dtmWork = FormatBSTR(L"%u DTMs uploading at once", static_cast<unsigned>(dtms));
    const Bstr bareWork = FormatBSTR(L"the frame's reads from %u relays", static_cast<unsigned>(dtms));
    TimeDtmsAtOnce(Transfer::Upload, dtms, nullptr, nullptr, [&] { EndServerRequests(dtmWork, responses); });
    TimeBareClients(dtms, transactions, [&] { EndServerRequests(bareWork, responses); });
}

} // namespace

// Every run is a DTM's first transfer, which has the most to prepare and to store.
Timing TimeTransfer(Transfer transfer)
{
    return MedianOfRuns(Runs, [transfer] { return TimeTransfers(transfer, 1); });
}

Timing TimeTransfersAtOnce(Transfer transfer, std::size_t dtms, std::size_t runs)
{
    return runs == 1 ? TimeTransfers(transfer, dtms)
                     : MedianOfRuns(runs, [transfer, dtms] { return TimeTransfers(transfer, dtms); });
}

Timing TimeTransfersApart(Transfer transfer, std::size_t dtms)
{
    const double inFramesThread = TimeDtmsAtOnce(transfer, dtms, nullptr);
    return Timing{TimeDtmsAtOnce(transfer, dtms, std::make_shared<RelayApartment>()), inFramesThread};
}

Timing TimeStatusCallsAfterUploads(std::size_t dtms)
{
    return MedianOfRuns(Runs, [dtms] { return TimeStatusCalls(dtms); });
}

void MarkServerRequests()
{
    for (const std::size_t dtms : {1, 16})
        MarkUploads(dtms);
}
