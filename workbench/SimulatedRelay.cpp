/*
 * Plays the device's side of the FDT communication calls: a COM request is parsed from its XML
 * document, checked, answered with a response document built here, and passed to Respond. Respond
 * delivers the answer inside the call, queues it behind a window message or timer, withholds it,
 * or breaks the connection instead. Transactions and disconnects need a reference that a
 * successful connect has put into the connection table. The table, the queue and the registers
 * have no lock, so calls and window messages must share a thread. Client callbacks and hooks may
 * call back in, which is why state is settled before they run.
 */
#include "workbench/SimulatedRelay.h"

#include "foundation/GuidText.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "parameters/DeviceTable.h"
#include "platform/Scope.h"

#include <algorithm>
#include <cmath>

namespace workbench
{
namespace
{

// Either this message or the timer wakes the queue, depending on the delay.
constexpr UINT WM_RESPOND = WM_APP;
constexpr UINT_PTR ResponseTimer = 1;

// Error_Decode, Error_Code_1 and Error_Code_2 of DP-V1.
constexpr wchar_t NoError[] = L"000000";
constexpr wchar_t InvalidIndex[] = L"80B000";
constexpr wchar_t WriteLengthError[] = L"80B100";
constexpr wchar_t AccessDenied[] = L"80B600";
constexpr wchar_t ResourceBusy[] = L"80C200";

// The values of a running motor: each swings about its middle.
constexpr struct
{
    ULONG parameterId;
    int middle;
    // The largest step away from the middle: the first entry moves between 80 and 88.
    int swing;
} MeasuredValues[] = {
    {1001, 84, 4},  // current in percent
    {1002, 105, 5}, // current
    {1003, 500, 2}, // line frequency
    {1012, 104, 6}, // the three phase currents
    {1013, 106, 5}, {1014, 105, 7},
};

std::wstring Document(std::wstring_view body)
{
    return L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
           L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">" +
           std::wstring(body) + L"</FDT>";
}

// The response that stands for `good` under a fault of the channel.
Bstr Spoiled(const std::wstring& good, Fault fault)
{
    // This fault replaces the whole response. The remaining ones either show in the document that
    // was passed in or act on its delivery.
    if (fault == Fault::CommunicationError)
        return Bstr(Document(L"<fdt:CommunicationError communicationError=\"timeout\" tag=\"QMR07\"/>"));
    // Half of the text lacks the closing FDT tag, so it can't be parsed as XML.
    return Bstr(fault == Fault::MalformedResponse ? good.substr(0, good.size() / 2) : good);
}

std::wstring ConnectionResponse(const wchar_t* element, LONG busAddress, TextView reference, Fault fault)
{
    return Document(FormatBSTR(L"<%s api=\"0\" busAddress=\"%d\" errorCode=\"%s\" communicationReference=\"%s\"/>",
                               element, busAddress, fault == Fault::DpV1Error ? ResourceBusy : NoError, reference));
}

// The relay's addresses follow the numbers on its keypad: 255 to a slot, from P001 on.
ULONG ParameterAt(LONG slot, LONG index)
{
    // Slot 0, index 0 is number 1; slot 1, index 0 is 256; slot 3, index 117 is 3 * 255 + 117 + 1
    // = 883.
    constexpr LONG indexesPerSlot = 255;
    const auto number = static_cast<unsigned>(slot * indexesPerSlot + index + 1);
    const auto* found = std::ranges::find(DeviceParameterTable, number, &DeviceParameter::Number);
    // Without the limit on the index, 0/255 would also yield number 256 and pass for 1/0.
    return index < indexesPerSlot && found != std::end(DeviceParameterTable) ? found->id : 0;
}

} // namespace

// The one element of a request document.
struct SimulatedRelay::Request
{
    // A document with no element below FDT leaves the name empty and the numbers 0. The request
    // methods then turn it down by its name.
    explicit Request(BSTR document)
    {
        XmlDocument parsed;
        CreateXMLDocument(document, parsed);
        const auto element = SelectNode(parsed.get(), L"FDT/*").As<IXMLDOMElement>();
        if (!element)
            return;
        const auto text = [&element](const wchar_t* attribute) {
            Variant value;
            element->getAttribute(Bstr(attribute).get(), value.put());
            return std::wstring(TextOf(value));
        };
        element->get_nodeName(name.put());
        reference = text(L"communicationReference");
        busAddress = _wtol(text(L"busAddress").c_str());
        slot = _wtol(text(L"slot").c_str());
        index = _wtol(text(L"index").c_str());
        // Only a write carries data to the relay; for other requests the record stays empty.
        if (name == L"WriteRequest")
            ReadXPathBSTR(element.get(), L"fdt:CommunicationData/@byteArray", record);
    }

    // The key into `records`, and the address as the log shows it, such as "3/117".
    std::wstring Address() const { return std::to_wstring(slot) + L'/' + std::to_wstring(index); }

    Bstr name;
    std::wstring reference;
    LONG busAddress = 0;
    LONG slot = 0;
    LONG index = 0;
    Bstr record;
};

// Every register starts at its default, so a read has an answer before anything was written.
SimulatedRelay::SimulatedRelay()
{
    for (const DeviceParameter& parameter : DeviceParameterTable)
        registers[parameter.id] = parameter.defaultValue;
}

void SimulatedRelay::FailTransaction(std::size_t nth, Fault fault)
{
    // The lambda counts down in its own copy of nth. With 2, the first call leaves 1 and passes,
    // the second reaches 0 and fails, and later ones wrap around and pass, so the fault strikes
    // once.
    onTransaction = [nth, fault](const Transaction&) mutable { return --nth == 0 ? fault : Fault::None; };
}

std::size_t SimulatedRelay::Reads() const noexcept
{
    return std::ranges::count(transactions, false, &Transaction::write);
}

STDMETHODIMP SimulatedRelay::GetSupportedProtocols(BSTR* result)
try
{
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !result);
    // Runs a copy, so that the hook may replace or clear onSupportedProtocols while it is running.
    if (const auto hook = onSupportedProtocols)
        hook();
    *result = FormatBSTR(L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMProtocolsSchema.xml\" "
                         L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><fdt:BusCategories>"
                         L"<fdt:BusCategory busCategory=\"%s\" busCategoryName=\"Profibus DP/V1\"/>"
                         L"</fdt:BusCategories></FDT>",
                         protocolId)
                  .detach();
    return S_OK;
}
// An exception must not cross the COM boundary, so it becomes an HRESULT here.
CATCH_RETURN()

STDMETHODIMP SimulatedRelay::ConnectRequest(IFdtCommunicationEvents* callBack, BSTR invokeId, BSTR protocol,
                                            BSTR fieldbusFrame, VARIANT_BOOL* result)
try
{
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !callBack || !result);
    *result = VARIANT_FALSE;
    const Request request(fieldbusFrame);
    // Logged ahead of the checks, so the log also shows requests that are turned down.
    Log(L"connect");
    // S_OK with a result of FALSE is how a request is turned down; no response follows.
    RETURN_HR_IF(S_OK, request.name != L"ConnectRequest" || !EqualsIgnoringCase(protocol, protocolId));
    ++connects;
    busAddress = request.busAddress;

    Bstr reference;
    RETURN_IF_FAILED(CreateGuidString(reference));
    // Abort needs the entry too, because AbortConnection finds the callback to notify in this
    // table. After any other fault the reference stays unknown, and transactions that use it are
    // turned down.
    if (connectFault == Fault::None || connectFault == Fault::Abort)
        m_connections[reference.str()] = callBack;

    const Bstr response =
        Spoiled(ConnectionResponse(L"ConnectResponse", busAddress, reference, connectFault), connectFault);
    // Delivery may come after this call has returned, so the lambda holds the callback, the id and
    // the response itself. The newer callback is used only if the client offers it and the channel
    // is set to FDT 1.21.
    auto deliver = [events = ComPtr(callBack), fdt121 = isFdt121Channel, id = Bstr(invokeId), response] {
        if (const auto events2 = events.As<IFdtCommunicationEvents2>(); events2 && fdt121)
            events2->OnConnectResponse2(id.get(), Bstr(L"").get(), response.get());
        else
            events->OnConnectResponse(id.get(), response.get());
    };
    return Respond({reference.str(), deliver}, connectFault, *result);
}
CATCH_RETURN()

STDMETHODIMP SimulatedRelay::DisconnectRequest(BSTR invokeId, BSTR fieldbusFrame, VARIANT_BOOL* result)
try
{
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    const Request request(fieldbusFrame);
    Log(L"disconnect");
    RETURN_HR_IF(S_OK, request.name != L"DisconnectRequest" || !m_connections.contains(request.reference));
    ++disconnects;

    // A refusal changes nothing, and an abort needs the entry still in place for AbortConnection.
    // In both cases `events` is null, which does no harm: Respond drops or replaces the lambda
    // that would use it.
    const bool staysOpen = disconnectFault == Fault::Refusal || disconnectFault == Fault::Abort;
    // Must come before Respond: it discards the waiting responses of this reference, and the
    // disconnect response carries the same one.
    const auto events = staysOpen ? nullptr : EndConnection(request.reference);
    const Bstr response =
        Spoiled(ConnectionResponse(L"DisconnectResponse", request.busAddress, request.reference, disconnectFault),
                disconnectFault);
    auto deliver = [events, id = Bstr(invokeId), response] { events->OnDisconnectResponse(id.get(), response.get()); };
    return Respond({request.reference, deliver}, disconnectFault, *result);
}
CATCH_RETURN()

STDMETHODIMP SimulatedRelay::TransactionRequest(BSTR invokeId, BSTR fieldbusFrame, VARIANT_BOOL* result)
try
{
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    // The hook, or a response delivered inside the call, may release the client's last reference
    // to this object.
    const ComPtr<SimulatedRelay> self(this);
    const Request request(fieldbusFrame);
    const bool write = request.name == L"WriteRequest";
    Log(write ? L"write " + request.Address() + L' ' + request.record.str() : L"read " + request.Address());
    RETURN_HR_IF(S_OK, (!write && request.name != L"ReadRequest") || !m_connections.contains(request.reference));
    // Fetched before the hook runs, since the hook may end the connection. Looking it up
    // afterwards with [] would insert an empty entry.
    const ComPtr<IFdtCommunicationEvents> events = m_connections[request.reference];

    // A record of "0007" gives the value 7. Access puts this value into a register only when the
    // record has four digits.
    const Transaction transaction{write, ParameterAt(request.slot, request.index),
                                  static_cast<USHORT>(std::wcstoul(request.record.c_str(), nullptr, 16))};
    // Recorded before the hook runs, so the hook already finds this transaction in the counts.
    transactions.push_back(transaction);
    const Fault fault = ChooseFault(transaction);
    // The hook may have closed the connection meanwhile. The request is then turned down, unless
    // late answers are wanted.
    RETURN_HR_IF(S_OK, !m_connections.contains(request.reference) && !answersAfterTheEnd);

    // CarryOut runs here, as the lambda is made, not on delivery: a delayed read answers with the
    // values at the time of the request.
    auto deliver = [events, id = Bstr(invokeId), response = Spoiled(CarryOut(request, transaction, fault), fault)] {
        events->OnTransactionResponse(id.get(), response.get());
    };
    return Respond({request.reference, deliver}, fault, *result);
}
CATCH_RETURN()

STDMETHODIMP SimulatedRelay::Abort(BSTR fieldbusFrame)
try
{
    NOTE_STAND_IN_ENTRY();
    // Bypasses Log, so an abort during a pending response does not count as an overlapping
    // request.
    log.emplace_back(L"abort");
    // The client asked for this end itself, so OnAbort is not called. An unknown reference has no
    // effect.
    EndConnection(Request(fieldbusFrame).reference);
    return S_OK;
}
CATCH_RETURN()

void SimulatedRelay::Log(const std::wstring& request)
{
    log.push_back(request);
    // Adds 1 when the hook is running or a response is queued. Withheld responses don't count.
    overlappingRequests += m_insideHook || !m_pending.empty();
}

Fault SimulatedRelay::ChooseFault(const Transaction& transaction)
{
    const ScopedValue inside(m_insideHook, true);
    return onTransaction ? onTransaction(transaction) : Fault::None;
}

// Answers the error code. A write takes effect only when nothing goes wrong with it.
const wchar_t* SimulatedRelay::Access(const Request& request, const Transaction& transaction, Fault fault,
                                      std::wstring& record)
{
    constexpr std::size_t registerDigits = 4;
    const DeviceParameter* parameter = FindDeviceParameter(transaction.parameterId);
    // Comes before any look at the address, so even an address without a parameter answers busy.
    if (fault == Fault::DpV1Error)
        return ResourceBusy;
    if (transaction.write && fault == Fault::ShortRecord)
        return WriteLengthError;

    // An entry here hides the register at the same address, and takes writes of any length.
    if (const auto other = records.find(request.Address()); other != records.end())
    {
        if (transaction.write && fault == Fault::None)
            other->second = request.record;
        record = other->second;
    }
    else if (!parameter)
        return InvalidIndex;
    else if (!transaction.write)
    {
        // Before the register is read, so that this read already shows the new value.
        MoveMeasuredValues();
        record = FormatBSTR(L"%04X", registers[parameter->id]);
    }
    else if (!parameter->writable)
        return AccessDenied;
    else if (request.record.view().size() != registerDigits)
        return WriteLengthError;
    else if (fault == Fault::None)
        registers[parameter->id] = transaction.value;
    return NoError;
}

std::wstring SimulatedRelay::CarryOut(const Request& request, const Transaction& transaction, Fault fault)
{
    constexpr std::size_t byteDigits = 2;
    std::wstring record;
    const wchar_t* error = Access(request, transaction, fault, record);
    // Two hexadecimal digits are one byte: "0007" becomes "00". An empty record stays empty.
    if (fault == Fault::ShortRecord)
        record = record.substr(0, byteDigits);

    // The comparison adds 0 or 1, so under WrongIndex a request for index 117 is answered as 118.
    const Bstr attributes =
        FormatBSTR(L"slot=\"%d\" index=\"%d\" errorCode=\"%s\" communicationReference=\"%s\"", request.slot,
                   request.index + (fault == Fault::WrongIndex), error, request.reference);
    if (transaction.write)
        return Document(FormatBSTR(L"<WriteResponse %s/>", attributes));
    return Document(
        FormatBSTR(L"<ReadResponse %s><fdt:CommunicationData byteArray=\"%s\"/></ReadResponse>", attributes, record));
}

void SimulatedRelay::MoveMeasuredValues()
{
    // A stopped motor leaves the values as the last read set them.
    if (!motorRuns)
        return;
    // The count of transactions serves as the clock, which makes the values repeatable. If the
    // first transaction is a read, the first entry gets 84 + round(4 * sin 2) = 88 and the second
    // 105 + round(5 * sin 3) = 106.
    double phase = static_cast<double>(transactions.size());
    for (const auto& [parameterId, middle, swing] : MeasuredValues)
        registers[parameterId] = static_cast<USHORT>(middle + std::lround(swing * std::sin(++phase)));
}

HRESULT SimulatedRelay::Respond(Response response, Fault fault, VARIANT_BOOL& accepted)
{
    accepted = ToVariantBool(fault != Fault::Refusal);
    // The break takes the place of the response and travels the same way, with the same delay.
    if (fault == Fault::Abort)
        response.deliver = [this, reference = response.reference] { AbortConnection(reference); };

    if (fault == Fault::Refusal)
        return S_OK;
    if (fault == Fault::Silence)
        m_withheld.push_back(std::move(response));
    else if (answersInsideCall)
    {
        // The callback may release the last reference to this object while it is still in use.
        const ComPtr<SimulatedRelay> self(this);
        if (delay != 0)
            Sleep(delay);
        response.deliver();
    }
    else
    {
        // Only the head of the queue has a wake-up under way. With a delay of 100, three responses
        // queued together arrive after about 100, 200 and 300 milliseconds.
        m_pending.push_back(std::move(response));
        if (m_pending.size() == 1) // each response schedules the one behind it
            ScheduleNextResponse();
    }
    return S_OK;
}

void SimulatedRelay::ScheduleNextResponse()
{
    // A timer can't fire at once, as Windows raises very short intervals to a minimum, so no delay
    // means a posted message.
    if (delay == 0)
        PostMessageW(Handle(), WM_RESPOND, 0, 0);
    else
        SetTimer(Handle(), ResponseTimer, delay, nullptr);
}

MessageResult SimulatedRelay::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id != WM_RESPOND && message.id != WM_TIMER)
        return NotHandled;
    // A window timer repeats until it is killed, and would otherwise deliver the next response too
    // early.
    KillTimer(Handle(), ResponseTimer);
    // EndConnection may have emptied the queue after the wake-up was scheduled.
    if (m_pending.empty())
        return 0;

    // Taken out, and the next one scheduled, before delivery: the callback may send new requests
    // or serve messages, and must find the queue in order.
    const Response response = std::move(m_pending.front());
    m_pending.pop_front();
    if (!m_pending.empty())
        ScheduleNextResponse();
    response.deliver();
    return 0;
}

void SimulatedRelay::SendLateResponses()
{
    // The list is emptied first, so a response withheld during these deliveries waits for the next
    // call.
    for (const Response& response : std::exchange(m_withheld, {}))
        response.deliver();
}

ComPtr<IFdtCommunicationEvents> SimulatedRelay::EndConnection(const std::wstring& reference)
{
    // Extracting keeps the callback alive for the caller after the entry is gone. An unknown
    // reference yields null.
    const auto connection = m_connections.extract(reference);
    const auto belongs = [&reference](const Response& response) { return response.reference == reference; };
    if (!answersAfterTheEnd)
    {
        std::erase_if(m_pending, belongs);
        std::erase_if(m_withheld, belongs);

        // A wake-up left over would deliver every later response ahead of its turn.
        if (MSG leftOver; m_pending.empty())
            PeekMessageW(&leftOver, Handle(), WM_RESPOND, WM_RESPOND, PM_REMOVE);
    }
    return connection ? connection.mapped() : nullptr;
}

void SimulatedRelay::AbortConnection(const std::wstring& reference)
{
    // The connection is gone before the client hears of it, so a request made inside OnAbort is
    // turned down, and a second abort stays silent.
    if (const auto events = EndConnection(reference))
        events->OnAbort(Bstr(reference).get());
}

void SimulatedRelay::AbortConnections()
{
    const ComPtr<SimulatedRelay> self(this);
    // Starts from the beginning each time, since a callback may change the table. The key is
    // copied because its entry is destroyed before OnAbort uses the reference.
    while (IsConnected())
        AbortConnection(std::wstring(m_connections.begin()->first));
}

} // namespace workbench
