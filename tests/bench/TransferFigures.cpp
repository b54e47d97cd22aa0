#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "interfaces/FdtCategories.h"
#include "parameters/DeviceTable.h"
#include "tests/bench/Figures.h"

using namespace workbench;

namespace
{

constexpr DWORD RelayDelay = 10;
constexpr DWORD ResponseTimeLimit = 5000;
constexpr std::size_t Runs = 5;

Bstr Document(TextView request)
{
    return FormatBSTR(LR"(<?xml version="1.0"?><FDT xmlns="x-schema:FDTProfibusDPV1CommunicationSchema.xml" )"
                      LR"(xmlns:fdt="x-schema:FDTDataTypesSchema.xml">%s</FDT>)",
                      request);
}

// The least that a client of the relay can do: it sends ready-made texts, and waits for responses that it never reads.
class BareClient : public FdtDual<IFdtCommunicationEvents>
{
public:
    using Interfaces = InterfaceList<IFdtCommunicationEvents>;

    double TimeLoop(const std::vector<SimulatedRelay::Transaction>& transactions)
    {
        const auto relay = MakeObject<SimulatedRelay>();
        relay->delay = RelayDelay;
        Await(Ask(relay.get(), &SimulatedRelay::ConnectRequest, this, m_invokeId.get(),
                  Bstr(ProfibusDpV1ProtocolId).get(), Document(LR"(<ConnectRequest api="0" busAddress="1"/>)").get()));

        std::vector<Bstr> requests;
        for (const auto& transaction : transactions)
            requests.push_back(RequestFor(transaction));
        return Milliseconds([&] {
            for (const Bstr& request : requests)
                Await(Ask(relay.get(), &SimulatedRelay::TransactionRequest, m_invokeId.get(), request.get()));
        });
    }

    STDMETHODIMP OnConnectResponse(BSTR, BSTR response) override
    try
    {
        XmlDocument document;
        RETURN_IF_FAILED(CreateXMLDocument(response, document));
        RETURN_IF_FAILED(ReadXPathBSTR(document.get(), L"FDT/ConnectResponse/@communicationReference", m_reference));
        m_responded.Set();
        return S_OK;
    }
    CATCH_RETURN()

    STDMETHODIMP OnTransactionResponse(BSTR, BSTR) override
    {
        m_responded.Set();
        return S_OK;
    }

    STDMETHODIMP OnDisconnectResponse(BSTR, BSTR) override { return E_UNEXPECTED; }
    STDMETHODIMP OnAbort(BSTR) override { return E_UNEXPECTED; }

private:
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

    void Await(HRESULT sent)
    {
        ThrowIfFailed(sent);
        if (!WaitWithMessageLoop(m_responded.get(), ResponseTimeLimit))
            throw HResultError(HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        m_responded.Reset();
    }

    const Bstr m_invokeId{L"5E0C1B7A-41D2-4F63-9A85-2C7D30B6E914"};
    Bstr m_reference;
    CEventHandle m_responded;
};

} // namespace

// Every run is a DTM's first transfer, which has the most to prepare and to store.
Timing TimeTransfer(Transfer transfer)
{
    return MedianOfRuns(Runs, [transfer] {
        Device device;
        device.Relay().delay = RelayDelay;
        ThrowIfFailed(device.Open());
        ThrowIfFailed(device.Connect());
        device.Relay().transactions.clear();
        const double work = Milliseconds([&] { ThrowIfFailed(device.Run(transfer)); });
        return Timing{work, MakeObject<BareClient>()->TimeLoop(device.Relay().transactions)};
    });
}
