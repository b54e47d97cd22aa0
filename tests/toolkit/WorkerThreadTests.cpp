// The registered component on a thread of its own, between a DTM and a frame application that the test plays.

#include "communication/OnlineRequests.h"
#include "parameters/ParamUpdateInfo.h"
#include "platform/CooperativeTask.h"
#include "platform/CooperativeWork.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "tests/communication/OnlineFixture.h"
#include "tests/support/ScreenWindow.h"

#include <algorithm>

namespace
{

using namespace online;
using Command = DtmThreadCommand;

// Its connection never reports back.
class HostedDtm : public TestDtm, public ToolkitDual<IxtFdtBaseDTM>, public ToolkitDual<IxtFdtCommClientOnlineState>
{
public:
    using Interfaces = InterfaceList<TestDtm::Interfaces, IxtFdtBaseDTM, IxtFdtCommClientOnlineState>;

    std::vector<LONG> states;
    int reads = 0;

    STDMETHODIMP SetState(LONG state) override
    {
        states.push_back(state);
        core.state = DtmState{state};
        return S_OK;
    }

    STDMETHODIMP GetState(LONG* state) override { return *state = static_cast<LONG>(core.state), S_OK; }
    STDMETHODIMP GetSystemTag(BSTR* tag) override { return *tag = Bstr(L"M1").detach(), S_OK; }
    STDMETHODIMP GetLanguage(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Notify(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP GoOnline(VARIANT_BOOL*) override { return E_FAIL; }
    STDMETHODIMP PrepareGoOffline(VARIANT_BOOL*) override { return E_FAIL; }

    STDMETHODIMP ReadDirect(VARIANT id, VARIANT* value) override
    {
        ++reads;
        return FakeClient::ReadDirect(id, value);
    }
};

// Also the apartment's message filter, for playing a busy frame application.
class EventLog : public FdtDual<IDtmEvents>, public IMessageFilter
{
public:
    using Interfaces = InterfaceList<IDtmEvents, IMessageFilter>;

    Log log;
    int callsToReject = 0;

    STDMETHODIMP OnParameterChanged(BSTR tag, BSTR text) override { return Add(L"changed", tag, text); }
    STDMETHODIMP OnErrorMessage(BSTR tag, BSTR text) override { return Add(L"error", tag, text); }
    STDMETHODIMP OnUploadFinished(BSTR id, VARIANT_BOOL ok) override { return Add(L"uploaded", id, Text(ok)); }
    STDMETHODIMP OnDownloadFinished(BSTR id, VARIANT_BOOL ok) override { return Add(L"downloaded", id, Text(ok)); }
    STDMETHODIMP OnApplicationClosed(BSTR id) override { return Add(L"closed", id); }
    STDMETHODIMP OnFunctionChanged(BSTR tag) override { return Add(L"functions", tag); }
    STDMETHODIMP OnOnlineStateChanged(BSTR tag, VARIANT_BOOL on) override { return Add(L"online", tag, Text(on)); }
    STDMETHODIMP OnPreparedToRelease(BSTR tag) override { return Add(L"released", tag); }
    STDMETHODIMP OnPreparedToReleaseCommunication(BSTR tag) override { return Add(L"disconnected", tag); }
    STDMETHODIMP OnProgress(BSTR, BSTR, SHORT, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnChannelFunctionChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnNavigation(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }

    // INFINITE has the value of -1, with which COM gives up a rejected call: a call that this
    // thread makes is cancelled rather than repeated.
    STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK, DWORD, DWORD) override { return INFINITE; }
    STDMETHODIMP_(DWORD) MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
    STDMETHODIMP_(DWORD) HandleInComingCall(DWORD, HTASK, DWORD, INTERFACEINFO* call) override
    {
        // Only calls to IxtFdtCommandRunner are turned away, and only while the count lasts, so
        // calls to the other interfaces get through. The flag counts as 0 or 1 below: from 3,
        // three calls are rejected and the fourth is handled with the count at 0.
        const bool reject = call->iid == __uuidof(IxtFdtCommandRunner) && callsToReject > 0;
        callsToReject -= reject;
        return reject ? SERVERCALL_REJECTED : SERVERCALL_ISHANDLED;
    }

private:
    static const wchar_t* Text(VARIANT_BOOL flag) { return flag == VARIANT_TRUE ? L"yes" : L"no"; }

    HRESULT Add(std::wstring callback, TextView first, TextView second = {})
    {
        log.push_back(callback + L" " + first.c_str() + (second.empty() ? L"" : L" ") + second.c_str());
        return S_OK;
    }
};

// The test's thread holds the DTM and the frame, the other thread the component. What the
// component calls on these two needs the test's thread to serve calls, which is why the waits here
// run a message loop instead of blocking.
class WorkerThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dtm->core.object = AsUnknown(dtm.get());
        dtm->core.state = DtmState::Online;
        dtm->AddParameter({.origin = ParameterOrigin::Device, .id = Setting, .varType = VT_UI2});

        const CEventHandle started;
        Marshalled marshalled;
        // The event is captured by value but the marshalled pointer by reference, into the stack
        // of SetUp. The thread must not touch it after setting the event, since SetUp then goes on
        // and returns.
        const auto host = [&marshalled, started] {
            ComPtr<IxtFdtWorkerThread> hosted;
            CreateInstance(CLSID_xtWorkerThread, hosted);
            marshalled.Put(hosted.get());
            started.Set();
            // The event is set before this check, so that a failed creation ends the wait in SetUp
            // and shows up there as a missing component.
            if (hosted)
                hosted->Run();
        };
        ASSERT_OK(StartApartmentThread(host, thread));
        WaitWithMessageLoop(started.get(), INFINITE);
        component = marshalled.Take<IxtFdtWorkerThread>();
        ASSERT_TRUE(component);
        Hand(Command::DtmObject, AsUnknown(dtm.get()));
        Hand(Command::SetContainer, AsUnknown(frame.get()));
    }

    void TearDown() override
    {
        if (dtm)
            Stop();
    }

    // Gives up the container, the DTM and the reference to the component before the thread, whose
    // message loop ends with WM_QUIT. The DTM is detached here, which tells TearDown not to stop a
    // second time.
    void Stop()
    {
        Hand(Command::SetContainer, nullptr);
        Hand(Command::DtmObject, nullptr);
        component.reset();
        PostThreadMessageW(GetThreadId(thread.get()), WM_QUIT, 0, 0);
        EXPECT_TRUE(WaitWithMessageLoop(thread.get(), 20000));
        // Release gives the count that remains. The fixture's own reference goes here, so 0 means
        // that neither the component nor its thread has kept one.
        EXPECT_EQ(0U, AsUnknown(dtm.detach())->Release());
        EXPECT_RESULT(S_OK, CallEntryPoint(L"xtFdtToolkit.dll", "DllCanUnloadNow"));
    }

    void Post(Command command, const VARIANT& argument = Variant())
    {
        Variant result;
        EXPECT_TRUE(SUCCEEDED(component->Post(Variant(command), argument, result.put())));
    }

    void PostRecord(Command command, CxtVAPacker&& record)
    {
        Variant packed;
        record.Pack(packed);
        Post(command, packed);
    }

    // Hands over an object, or takes it back with null, and waits until the component sets the
    // event passed along as a number. The event is local, so it has to outlive that moment; the
    // wait also serves the calls that the component makes on the object meanwhile.
    void Hand(Command command, IUnknown* object)
    {
        const CEventHandle done;
        Post(command, MakeList({Variant(done.ToNumber()), Variant(object)}));
        EXPECT_TRUE(WaitWithMessageLoop(done.get(), 20000));
    }

    void ExpectLog(const Log& expected)
    {
        // The result is not checked, because a log that stays too short fails the comparison
        // below, which also shows what did arrive. Entries beyond the expected ones fail it too if
        // they are there by then.
        PumpUntil([&] { return frame->log.size() >= expected.size(); });
        EXPECT_EQ(expected, std::exchange(frame->log, {}));
    }

    ComPtr<HostedDtm> dtm = MakeObject<HostedDtm>();
    ComPtr<EventLog> frame = MakeObject<EventLog>();
    ComPtr<IxtFdtWorkerThread> component;
    UniqueHandle thread;
};

TEST_F(WorkerThread, PostingReturnsAtOnceAndAllIsDeliveredInOrderBeforeTheStop)
{
    Post(Command::FunctionsChanged);
    Post(Command::ParameterChanged, Variant(L"<FDT/>"));
    Post(Command::StateOnline, Variant(9));
    Post(Command::OnlineStateChanged, Variant(1U));
    Post(Command::Message, Variant(L"100 %s"));
    Post(Command::ControlClosed, Variant(L"key"));
    Post(Command::PrepareToRelease);
    EXPECT_EQ(Log{}, frame->log);

    Stop();
    // Seven commands give six entries, as StateOnline leaves none in the log. The %s comes through
    // as it was posted, so the text is not used as a format.
    EXPECT_EQ((Log{L"functions M1", L"changed M1 <FDT/>", L"online M1 yes", L"error M1 100 %s", L"closed key",
                   L"released M1"}),
              frame->log);
}

TEST_F(WorkerThread, ABusyFrameApplicationLosesNoCallback)
{
    frame->callsToReject = 3;
    ASSERT_OK(CoRegisterMessageFilter(frame.get(), nullptr));
    Post(Command::FunctionsChanged);
    ExpectLog({L"functions M1"});
    // At 0 the three rejections did take place, so the single entry came from a repeated call.
    EXPECT_EQ(0, frame->callsToReject);
    CoRegisterMessageFilter(nullptr, nullptr);
}

// While the frame application's code lies on the stack of work, as in a request into another apartment whose wait
// serves the calls that come, the callbacks wait for the turn that the end of that code wakes. The work here is the
// registered component's own, as that of the DTM, which takes part in it, would be.
TEST_F(WorkerThread, CallbacksWaitForTheEndOfTheCallsOfWork)
{
    ComPtr<ICooperativeWork> toolkit;
    ASSERT_OK(CoGetClassObject(CLSID_xtWorkerThread, CLSCTX_INPROC_SERVER, nullptr, __uuidof(ICooperativeWork),
                               toolkit.put_void()));
    ASSERT_EQ(toolkit->Version(), CooperativeWorkVersion);
    const std::function<void()> request = [&] {
        void* const entered = toolkit->EnterOutsideCode();
        Post(Command::FunctionsChanged);
        // Nothing sets this event, so the wait serves messages for its full 50 milliseconds. The
        // callback has time to come in, and the empty log shows that it was held back.
        const CEventHandle never;
        WaitWithMessageLoop(never.get(), 50);
        EXPECT_EQ(Log{}, frame->log);
        toolkit->LeaveOutsideCode(entered);
    };
    const auto run = [](void* context) STDMETHODCALLTYPE { (*static_cast<const std::function<void()>*>(context))(); };
    EXPECT_EQ(toolkit->RunAsWork(run, const_cast<std::function<void()>*>(&request)), S_OK);
    ExpectLog({L"functions M1"});
}

TEST_F(WorkerThread, TheDtmIsNotLeftBetweenStatesWhenTheConnectionSaysNothing)
{
    Post(Command::PrepareToReleaseCommunication);
    ExpectLog({L"disconnected M1"});

    const CEventHandle attemptEnded;
    Post(Command::GoOnline, Variant(CEventHandle(attemptEnded).ToNumber()));
    PostRecord(Command::Upload, SOnlineParamData(L"U", L""));
    PostRecord(Command::Download, SOnlineParamData(L"D", L""));
    ExpectLog({L"error M1 UploadRequest failed, because DTM is not online!", L"uploaded U no",
               L"error M1 DownloadRequest failed, because DTM is not online!", L"downloaded D no"});
    EXPECT_TRUE(attemptEnded.IsSet());
    // The whole path counts: after 10 the DTM returns to 9, the state it had just before, so the
    // failed attempt does not leave it at 10.
    EXPECT_EQ((std::vector<LONG>{11, 9, 10, 9}), dtm->states);
}

TEST_F(WorkerThread, AFailedTransferHasOneMessageAheadOfItsAnswer)
{
    dtm->onStep = [&] {
        // Only the first step of the two transfers posts a message. The upload thus has its own
        // text before its answer, while the download, which has none, gets the general one.
        if (dtm->steps.size() == 1)
            Post(Command::Message, Variant(L"P100: timeout"));
        return S_FALSE;
    };
    PostRecord(Command::Upload, SOnlineParamData(L"U", L""));
    PostRecord(Command::Download, SOnlineParamData(L"D", L""));
    ExpectLog({L"error M1 P100: timeout", L"uploaded U no", L"error M1 DownloadRequest failed!", L"downloaded D no"});
}

TEST_F(WorkerThread, CyclicReadsRunOnlyOnlineAndBetweenTransfers)
{
    int& reads = dtm->reads;
    // The condition is never true, so the messages are served for the whole time and the count
    // covers just that span.
    const auto readsWithin = [&](DWORD milliseconds) {
        reads = 0;
        PumpUntil([] { return false; }, milliseconds);
        return reads;
    };
    PostRecord(Command::SubscriptionAdded, SParamUpdateInfo(Setting, 50));
    EXPECT_EQ(0, readsWithin(200));

    // The DTM's own state has been online since SetUp, yet nothing was read above: the reads wait
    // for the component's online mode.
    component->SetOnlineMode(Variant(ThreadOnlineMode::Online));
    EXPECT_TRUE(PumpUntil([&] { return reads >= 3; }));
    EXPECT_EQ(L"VT_UI2 5", Describe(dtm->FindParameter(Setting)->deviceValue));

    SetCapture(ScreenWindow()); // as a menu or a scroll bar does
    EXPECT_EQ(0, readsWithin(200));
    ReleaseCapture();
    EXPECT_TRUE(PumpUntil([&] { return reads > 0; }));

    // Serves messages in the middle of the transfer, when a cyclic read could slip in. One read is
    // enough to fail the step, so the successful answer below also proves that there was none.
    dtm->onStep = [&] { return readsWithin(200) == 0 ? S_OK : E_FAIL; };
    PostRecord(Command::Upload, SOnlineParamData(L"U", L""));
    ExpectLog({L"uploaded U yes"});
    EXPECT_TRUE(PumpUntil([&] { return reads >= 2; }));

    PostRecord(Command::SubscriptionRemoved, SParamUpdateInfo(Setting, 50));
    EXPECT_EQ(0, readsWithin(200));
}

} // namespace
