/*
 * Turns connect, disconnect and transaction requests into log entries and answers that are
 * delivered to the client's callback. Each request goes through Take, which builds the answer as
 * an action and then runs it at once, posts it to a message window, or hands it to a script that a
 * test has stored under the log entry. Posted answers arrive only when the thread dispatches
 * messages, in the order they were posted. Writes change the stored records, so later reads return
 * them. BusFixture attaches the bus to the client and leads it through the states.
 */
#pragma once

// A communication object whose every answer the test can delay, replace or precede with calls of its own.

#include "platform/Window.h"
#include "tests/communication/ClientFixture.h"

#include <deque>

namespace client
{

class ScriptedBus : public FdtDual<IFdtCommunication>, private CWindow
{
public:
    using Interfaces = InterfaceList<IFdtCommunication>;
    using Action = std::function<void()>;

    // A message-only window is enough, as it serves only to receive the posted messages.
    ScriptedBus() { ThrowIfFailed(Create(HWND_MESSAGE)); }

    // Runs at the next wait of the thread, after what was put off before it.
    void Later(Action action)
    {
        // One message is posted for each action, and each message takes out one action. The action
        // goes in first so that the queue is not empty when its message arrives.
        m_actions.push_back(std::move(action));
        PostMessageW(Handle(), WM_APP, 0, 0);
    }

    STDMETHODIMP ConnectRequest(IFdtCommunicationEvents* events, BSTR id, BSTR, BSTR, VARIANT_BOOL* sent) override
    {
        // Kept for the later requests, which do not bring a callback themselves.
        callback = events;
        return Take(L"connect", &IFdtCommunicationEvents::OnConnectResponse, id, Station(L"Connect"), sent);
    }

    STDMETHODIMP DisconnectRequest(BSTR id, BSTR, VARIANT_BOOL* sent) override
    {
        return Take(L"disconnect", &IFdtCommunicationEvents::OnDisconnectResponse, id, Station(L"Disconnect"), sent);
    }

    STDMETHODIMP TransactionRequest(BSTR id, BSTR text, VARIANT_BOOL* sent) override
    {
        XmlDocument request;
        Bstr slot, index, written;
        RETURN_IF_FAILED(CreateXMLDocument(text, request));
        ReadXPathBSTR(request.get(), L"//@slot", slot);
        ReadXPathBSTR(request.get(), L"//@index", index);
        // A record's key is slot and index, such as 3/117.
        const std::wstring record = slot.str() + L'/' + index.str();
        // The byteArray attribute is what tells a write from a read.
        const bool isWrite = SUCCEEDED(ReadXPathBSTR(request.get(), L"//@byteArray", written));
        if (isWrite)
            records[record] = written.str();
        // The index operator creates a record that is not there, so reading an unknown one is
        // answered with empty data rather than an error.
        const Bstr response =
            FormatBSTR(isWrite ? L"<WriteResponse slot='%s' index='%s' communicationReference='R' errorCode='00'/>"
                               : L"<ReadResponse slot='%s' index='%s' communicationReference='R' errorCode='00'>"
                                 L"<fdt:CommunicationData byteArray='%s'/></ReadResponse>",
                       slot, index, records[record]);
        // These entries are also the keys for script: "read 3/117", or "write 3/117 0007" with the
        // data at the end.
        return Take(isWrite ? L"write " + record + L' ' + written.str() : L"read " + record,
                    &IFdtCommunicationEvents::OnTransactionResponse, id, response, sent);
    }

    STDMETHODIMP Abort(BSTR) override
    {
        log.push_back(L"abort");
        return S_OK;
    }

    STDMETHODIMP GetSupportedProtocols(BSTR* protocols) override
    {
        *protocols = Bstr(BusDocument(L"<fdt:BusCategories><fdt:BusCategory busCategory='" + busCategory +
                                      L"'/></fdt:BusCategories>"))
                         .detach();
        return S_OK;
    }

    STDMETHODIMP SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    std::wstring busCategory = L"036d1499-387b-11d4-86e1-00e0987270b9";
    std::map<std::wstring, std::wstring> records{{L"3/117", L"0100"}, {L"0/4", L"0002"}, {L"1/1", L"340005"}};
    std::vector<std::wstring> log;
    ComPtr<IFdtCommunicationEvents> callback;
    // If set, an unscripted answer reaches the callback before the request method has returned,
    // and before sent is set.
    bool answersInsideCall = false;
    // Requests taken but not yet answered. One whose scripted answer is never run stays counted.
    int outstanding = 0;
    int mostOutstanding = 0;

    // Once each, by log entry: gets the action that answers, and tells whether the request is accepted.
    std::map<std::wstring, std::function<bool(const Action& answer)>> script;

    // Once: changes the body of the next response.
    std::function<std::wstring(const std::wstring& body)> rewriteNext;

private:
    // The service becomes part of the element name, so Connect gives a ConnectResponse.
    static Bstr Station(TextView service)
    {
        return FormatBSTR(L"<%sResponse api='0' busAddress='5' errorCode='00' communicationReference='R'/>", service);
    }

    // Written with the type of OnConnectResponse, this pointer also takes the other two response
    // methods, as their signatures are the same.
    HRESULT Take(const std::wstring& entry, decltype(&IFdtCommunicationEvents::OnConnectResponse) respond, TextView id,
                 const Bstr& body, VARIANT_BOOL* sent)
    {
        log.push_back(entry);
        mostOutstanding = std::max(mostOutstanding, ++outstanding);
        // Copies the id, the body and the callback, since the answer may run long after the
        // request has returned. The bus itself is held by a plain pointer and must outlive the
        // answer.
        const Action answer = [this, respond, to = callback, id = Bstr(id), body] {
            // Counted down before the callback, so a request made from inside the response is not
            // added to the one just answered.
            --outstanding;
            // Taken when the answer is delivered, not when the request is made. It is cleared
            // before the callback runs, so an answer nested in it stays unchanged.
            const auto rewrite = std::exchange(rewriteNext, nullptr);
            (to.get()->*respond)(id.get(), Bstr(BusDocument(rewrite ? rewrite(body.str()) : body.str())).get());
        };
        // Takes the entry out of the map, so a repeated request is answered in the ordinary way.
        // The function stays alive in the extracted node while it runs.
        const auto scripted = script.extract(entry);
        if (!scripted)
            answersInsideCall ? answer() : Later(answer);
        *sent = ToVariantBool(!scripted || scripted.mapped()(answer));
        return S_OK;
    }

    MessageResult ProcessWindowMessage(const WindowMessage& message) override
    {
        if (message.id != WM_APP)
            return NotHandled;
        // Removed from the queue before it runs, since the action may add others or dispatch
        // messages and so come back here.
        const Action action = std::move(m_actions.front());
        m_actions.pop_front();
        action();
        return 0;
    }

    std::deque<Action> m_actions;
};

// The client with the real connection component on a scripted bus.
class BusFixture : public ClientFixture
{
protected:
    BusFixture()
    {
        dtm->SetCommunication(bus.get());
        core.state = DtmState::CommunicationSet;
    }

    // Detaches the client while the bus still exists; the bus member is released only after this
    // body.
    ~BusFixture() override { dtm->SetCommunication(nullptr); }

    HRESULT GoOnline()
    {
        // The test sets the state itself, as the client's method is called directly and not
        // through a state change of a whole DTM.
        core.state = DtmState::GoingOnline;
        return dtm->GoOnline(&done);
    }

    HRESULT GoOffline()
    {
        core.state = DtmState::GoingOffline;
        return dtm->PrepareGoOffline(&done);
    }

    LONG ConnectionCount()
    {
        // Starts at -1 so that a call that sets nothing is not taken for zero connections.
        LONG count = -1;
        dtm->GetConnectionCount(&count);
        return count;
    }

    ComPtr<ScriptedBus> bus = MakeObject<ScriptedBus>();
    VARIANT_BOOL done = VARIANT_FALSE;
};

} // namespace client
