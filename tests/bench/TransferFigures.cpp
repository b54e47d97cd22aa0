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
        m_finished.Reset();
        m_next = 0;
        SendNext();
    }

    HANDLE Finished() const noexcept { return m_finished.get(); }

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
            return m_finished.Set();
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
double TimeBareClients(std::size_t relays, const std::vector<SimulatedRelay::Transaction>& transactions)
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
        for (const auto& client : clients)
            client->Begin();
        for (const auto& client : clients)
        {
            if (!WaitWithMessageLoop(client->Finished(), TransferTimeLimit))
                throw HResultError(HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        }
    });
}

// Each DTM on a relay of its own, and every transfer requested before the first has finished.
// As many DTMs at once, each with a relay of its own, in the frame's thread or all in `apartment`. Gives the requests
// of the first relay, unless it lives apart.
double TimeDtmsAtOnce(Transfer transfer, std::size_t dtms, const std::shared_ptr<RelayApartment>& apartment,
                      std::vector<SimulatedRelay::Transaction>* transactions = nullptr)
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
    std::vector<Bstr> invokeIds(dtms);
    const double work = Milliseconds([&] {
        for (std::size_t number = 0; number < dtms; ++number)
            ThrowIfFailed(devices[number]->Start(transfer, invokeIds[number]));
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
    for (std::size_t number = 0; number < dtms; ++number)
    {
        Device& device = *devices.emplace_back(std::make_unique<Device>());
        device.Relay().delay = RelayDelay;
        ThrowIfFailed(device.Open());
        ThrowIfFailed(device.Connect());
        device.Frame().onCall = [&device, &answered](const FrameCall& call) {
            std::wstring status;
            if (call.method == L"OnUploadFinished" && SUCCEEDED(device.GetDeviceStatus(status)) && status == L"ok")
                ++answered;
        };
    }

    // A status call returns before the wait in which the frame heard of the upload.
    std::vector<Bstr> invokeIds(dtms);
    const double work = Milliseconds([&] {
        for (std::size_t number = 0; number < dtms; ++number)
            ThrowIfFailed(devices[number]->Start(Transfer::Upload, invokeIds[number]));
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
