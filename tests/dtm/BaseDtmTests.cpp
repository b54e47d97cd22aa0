// The base DTM from inside: what it posts, and what it does with events and with the data-set lock.

#include "dtm/MyDTM.h"
#include "parameters/ProgressEvent.h"
#include "tests/support/Project.h"

namespace
{

using enum DtmState;

// Notes its commands in place of posting them.
class RecordingDtm : public CMyDTM
{
public:
    // Notes the command's number, followed by the argument's type and value if there is one, such
    // as "28 VT_I4 1" or just "12". Nothing is carried out, so a test that needs the effect of a
    // command has to bring it about itself.
    HRESULT PostCommand(DtmThreadCommand command, const VARIANT& argument) override
    {
        const std::wstring text = argument.vt == VT_EMPTY ? L"" : L' ' + Describe(argument);

        // Neither schemas nor a translation file lie beside this program.
        if (!text.starts_with(L" VT_BSTR ::InitializeSchemaCache") &&
            !text.starts_with(L" VT_BSTR Invalid translation"))
            posted.push_back(std::to_wstring(static_cast<ULONG>(command)) + text);
        return S_OK;
    }

    STDMETHODIMP GetChannels(IFdtChannelCollection** collection) override
    {
        *collection = ComPtr(channels).detach();
        return S_OK;
    }

    Texts posted;
    ComPtr<IFdtChannelCollection> channels;
};

// A channel through which another DTM is connected, and the collection of only itself.
class BusyChannel : public FdtDual<IFdtChannelCollection>,
                    public FdtDual<IFdtChannel>,
                    public ToolkitDual<IxtFdtChannelObject>
{
public:
    using Interfaces = InterfaceList<IFdtChannelCollection, IFdtChannel, IxtFdtChannelObject>;

    STDMETHODIMP get_Count(LONG* count) override
    {
        *count = 1;
        return S_OK;
    }
    // Counts from 1. Any other index gives a null channel with S_OK.
    STDMETHODIMP get_Item(VARIANT* index, IFdtChannel** item) override
    {
        *item = ComPtr<IFdtChannel>(index->lVal == 1 ? this : nullptr).detach();
        return S_OK;
    }
    STDMETHODIMP GetActiveConnections(VARIANT* count) override
    {
        *count = Variant(connections).detach();
        return S_OK;
    }
    STDMETHODIMP OnChannelEvent(VARIANT code, VARIANT event) override
    {
        // The count has to be updated before the event is set, because the party that waits for
        // the event may read it right away.
        connections = code.ulVal == AXMSG_END_CONNECTIONS ? 0 : connections;
        CEventHandle::FromNumber(event.ulVal).Set();
        return S_OK;
    }
    STDMETHODIMP NewEnum(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP GetChannelPath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDtm(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContainer(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP SetName(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP CanRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP CheckReady() override { return E_NOTIMPL; }
    STDMETHODIMP Notify(VARIANT, VARIANT) override { return E_NOTIMPL; }

    int connections = 1;
};

class Control : public ToolkitDual<IxtFdtActiveX4>, public ToolkitDual<IxtFdtActiveXInfo>
{
public:
    using Interfaces = InterfaceList<IxtFdtActiveX4, IxtFdtActiveXInfo>;

    STDMETHODIMP OnActiveXMessage(VARIANT message, VARIANT data) override
    {
        // Adds up what arrives under each message number, so two events give "VT_UI4 65;VT_UI4
        // 67;" and their order can be checked.
        received[message.ulVal] += Describe(data) + L';';
        return S_OK;
    }
    STDMETHODIMP GetInformation(VARIANT request, VARIANT* answer) override
    {
        // The function document is the answer to requests other than the one for cyclic updates,
        // which gets the list as it is at that moment.
        Variant value(CMyDTM::BuildFunctionCallDocument(OfflineParameterizeFunction));
        if (request.ulVal == static_cast<ULONG>(ControlInfoRequest::CyclicUpdates))
            PackParamUpdateInfoList(cyclic, value);
        *answer = value.detach();
        return S_OK;
    }
    STDMETHODIMP SetDtmState(LONG) override { return S_OK; }
    STDMETHODIMP OutputMessage(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnDtmMessage(VARIANT, BSTR, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP Init(IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SetInformation(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP AttachContainer(IUnknown*) override { return E_NOTIMPL; }

    std::vector<SParamUpdateInfo> cyclic;
    std::map<ULONG, std::wstring> received;
};

class BaseDtm : public ::testing::Test, protected Project
{
protected:
    // Delegates so that the new object is held by a reference until both the base and inside have
    // been set up.
    BaseDtm() : BaseDtm(MakeObject<RecordingDtm>()) {}
    // inside is a plain reference to the concrete class and relies on Project to keep the object
    // alive.
    explicit BaseDtm(const ComPtr<RecordingDtm>& object) : Project(object.As<IDtm>()), inside(*object) {}
    // Runs while control and key still exist. The result is ignored, as the control may never have
    // been opened or may already be closed.
    ~BaseDtm() override { CloseControl(); }

    // This program lacks the DLL's information document, against which IDtm::InitNew would check the device type.
    void Prepare()
    {
        // Leads the DTM to Configured in the order a frame application would: storage,
        // environment, state, configuration. The commands posted on the way are dropped, so a test
        // sees only its own.
        ASSERT_OK(As<IPersistStreamInit>()->InitNew());
        ASSERT_OK(SetEnvironment());
        SetState(Initialized);
        ASSERT_OK(Configure());
        inside.posted.clear();
    }

    void OpenControl() { ASSERT_OK(inside.RegisterControl(key.get(), AsUnknown(control.get()), ControlIsFunction)); }
    void CloseControl() { inside.UnregisterControl(key.get()); }
    // Empties the record, so each check covers just what was posted since the last one.
    Texts TakePosted() { return std::exchange(inside.posted, {}); }
    bool IsEnabled(FunctionId id) { return inside.FindFunction(id)->status & FunctionEnabled; }

    RecordingDtm& inside;
    ComPtr<Control> control = MakeObject<Control>();
    Bstr key{L"key"};
};

TEST_F(BaseDtm, EachStateChangePostsItsCommands)
{
    // The rows build on each other, since the commands depend on the state being left as well as
    // on the new one. CommunicationSet posts one command when it follows Configured but two when
    // it follows Online, and a second Online posts only a message.
    const std::pair<DtmState, Texts> steps[] = {
        {Initialized, {L"28 VT_I4 1"}},
        {Configured, {L"12", L"29 VT_I4 7"}},
        {CommunicationSet, {L"30 VT_I4 8"}},
        {GoingOnline, {}},
        {Online, {L"21 VT_UI4 1", L"31 VT_I4 10"}},
        {Online, {L"31 VT_I4 12"}},
        {CommunicationSet, {L"21 VT_UI4 0", L"30 VT_I4 12"}},
        {Configured, {L"29 VT_I4 9"}},
        {PreparedToDelete, {L"32 VT_I4 8"}},
    };
    for (const auto& [state, commands] : steps)
    {
        SetState(state);
        EXPECT_EQ(TakePosted(), commands) << static_cast<int>(state);
    }
}

TEST_F(BaseDtm, DeviceValuesAreForgottenOnlyWithANewCommunication)
{
    const auto deviceValue = [&] { return Describe(inside.FindParameter(ParameterId::FirstDevice)->deviceValue); };
    SetState(Online);
    ASSERT_OK(inside.ForwardTransferResult(true, ParameterId::FirstDevice, Variant(USHORT{7}), nullptr));
    // Going offline alone keeps the value that was read from the device.
    SetState(CommunicationSet);
    EXPECT_EQ(deviceValue(), L"VT_UI2 7");
    // Passing through Configured gives up the communication; the value is gone once a new one is
    // set.
    SetState(Configured);
    SetState(CommunicationSet);
    EXPECT_EQ(deviceValue(), L"VT_EMPTY");
}

TEST_F(BaseDtm, TextsWaitUntilTheDtmIsInitializedAndAreNeverFormats)
{
    // Would come out changed if the text were used as a format.
    EXPECT_OK(Raise(DtmEvent::ToolkitMessage, Variant(L"100%s %n")));
    // An empty text is dropped, while the number below is turned into text.
    EXPECT_OK(Raise(DtmEvent::Message, Variant(L"")));
    EXPECT_OK(Raise(DtmEvent::Message, Variant(42)));
    EXPECT_EQ(TakePosted(), Texts{});

    SetState(Initialized);
    // The texts held back are posted first and in their order, before the command of the state
    // change itself.
    EXPECT_EQ(TakePosted(), (Texts{L"17 VT_BSTR 100%s %n", L"17 VT_BSTR 42", L"28 VT_I4 1"}));
    // Longer than a message may be: 5000 characters are cut to 4095.
    inside.ReportMessage(std::wstring(5000, L'x'));
    EXPECT_EQ(TakePosted(), Texts{L"17 VT_BSTR " + std::wstring(4095, L'x')});
}

TEST_F(BaseDtm, EventsAnswerAndPostAsTheirNumberSays)
{
    Prepare();
    const Variant object(AsUnknown(control.get()));
    // The number of an event need not be that of the command it posts: 9 posts 9, but 17 posts 22
    // and 19 posts 18. The other rows post nothing, whether the argument has a wrong type or value
    // or the event just answers S_FALSE.
    const std::tuple<ULONG, Variant, HRESULT, Texts> cases[] = {
        {9, Variant(1000u), S_OK, {L"9 VT_UI4 1000"}},
        {17, Variant(L"key"), S_OK, {L"22 VT_BSTR key"}},
        {19, Variant(5), S_OK, {L"18 VT_I4 5"}},
        {17, object, DISP_E_TYPEMISMATCH, {}},
        {3, Variant(L"not open"), E_FAIL, {}},
        {18, Variant(1), E_FAIL, {}},
        {10005, MakeList({Variant(1), Variant(L"text"), Variant(true)}), E_UNEXPECTED, {}},
        {10004, Variant(1), E_UNEXPECTED, {}},
        {10008, Variant(1000u), E_FAIL, {}},
        {10009, Variant(5u), E_INVALIDARG, {}},
        {65559, object, E_FAIL, {}},
        {63, Variant(), S_FALSE, {}},
        {69, Variant(), S_FALSE, {}},
    };
    for (const auto& [event, argument, result, commands] : cases)
    {
        EXPECT_RESULT(result, Raise(event, argument)) << event;
        EXPECT_EQ(TakePosted(), commands) << event;
    }
    // The event itself has to be a number; a text is refused as a type mismatch.
    EXPECT_RESULT(DISP_E_TYPEMISMATCH, Raise(L"no number"));

    EXPECT_OK(Raise(DtmEvent::Cancel, Variant(1)));
    EXPECT_TRUE(inside.IsCancelled());

    SetState(Online);
    // Drops what going online has posted, so that the upload is entry 0 and the download entry 1.
    TakePosted();
    EXPECT_OK(Raise(DtmEvent::Upload, Variant(L"a")));
    EXPECT_OK(Raise(DtmEvent::Download, Variant(L"b")));
    // Only the beginning is compared: the given id, then a path that starts with /FDT.
    EXPECT_TRUE(inside.posted.at(0).starts_with(L"3 VT_VARIANT | VT_ARRAY [VT_BSTR a, VT_BSTR /FDT"));
    EXPECT_TRUE(inside.posted.at(1).starts_with(L"4 VT_VARIANT | VT_ARRAY [VT_BSTR b, VT_BSTR /FDT"));
}

TEST_F(BaseDtm, AControlsSubscriptionsFollowItsListAndEndWithIt)
{
    Prepare();
    // A subscription is a parameter id and an interval, here 1000 at 5000. The DTM asks the
    // control for this list.
    control->cyclic = {{1000, 5000}};
    OpenControl();
    EXPECT_EQ(control->received[AXMSG_DATA_COUNTER], L"VT_UI2 0;");
    control->cyclic = {{1000, 100}};
    // The control is asked again: the id is the same and only the interval differs, so the
    // subscription is changed by command 8, not ended and begun anew.
    EXPECT_OK(Raise(DtmEvent::RefreshSubscriptions, Variant(key)));
    CloseControl();
    // The closing control ends its subscription with the changed interval 100, not the first one.
    EXPECT_EQ(TakePosted(), (Texts{L"6 VT_VARIANT | VT_ARRAY [VT_UI4 1000, VT_UI4 5000]",
                                   L"8 VT_VARIANT | VT_ARRAY [VT_UI4 1000, VT_UI4 100]",
                                   L"7 VT_VARIANT | VT_ARRAY [VT_UI4 1000, VT_UI4 100]", L"22 VT_BSTR key"}));
}

TEST_F(BaseDtm, FunctionsAndControlsFollowTheConnection)
{
    Prepare();
    OpenControl();
    EXPECT_FALSE(IsEnabled(OnlineParameterizeFunction));
    EXPECT_OK(Raise(DtmEvent::Connecting));
    SetState(Online);
    EXPECT_OK(Raise(DtmEvent::Connected));
    EXPECT_TRUE(IsEnabled(OnlineParameterizeFunction));
    // The two functions exclude each other here: import and export is off while online and is back
    // as soon as GoingOffline begins, before the connection has ended.
    EXPECT_FALSE(IsEnabled(ImportExportFunction));
    // The events reach the control through the message queue, so the test has to dispatch messages
    // until both are there.
    EXPECT_TRUE(PumpUntil([&] { return control->received[AXMSG_DTM_EVENT] == L"VT_UI4 65;VT_UI4 67;"; }));

    SetState(GoingOffline);
    EXPECT_FALSE(IsEnabled(OnlineParameterizeFunction));
    EXPECT_TRUE(IsEnabled(ImportExportFunction));
}

TEST_F(BaseDtm, TheLockIsTakenOnceAndKeptUntilTheChangesAreSaved)
{
    // Without an environment there is no frame to ask for a lock.
    EXPECT_RESULT(E_POINTER, inside.LockDataSet(true));
    Prepare();
    EXPECT_RESULT(E_UNEXPECTED, inside.UnlockDataSet());

    EXPECT_OK(inside.LockDataSet(true));
    // Nested locks are counted: the frame hears of the first only, and the first unlock below does
    // not reach it.
    EXPECT_OK(inside.LockDataSet(true));
    EXPECT_OK(inside.UnlockDataSet());
    EXPECT_OK(inside.MarkModified());
    // The last unlock would release the data set, but unsaved changes keep it locked.
    EXPECT_OK(inside.UnlockDataSet());
    EXPECT_EQ(TakeHeard(), (Texts{L"lock", L"save"}));
    // Clearing the modified flag is what lets the postponed unlock go out.
    EXPECT_OK(inside.SetModified(FALSE));
    EXPECT_EQ(TakeHeard(), Texts{L"unlock"});

    EXPECT_OK(inside.LockDataSet(true));
    // If the frame refuses, the DTM still gives up its own claim and reports the error, so it does
    // not go on as if it held the lock.
    Frame().grantsUnlock = false;
    EXPECT_RESULT(E_FAIL, inside.UnlockDataSet());
    EXPECT_FALSE(inside.HoldsDataSetLock());
    EXPECT_EQ(heard.back(), L"error UnlockDataSet failed. Please clean up the database!");
}

TEST_F(BaseDtm, ControlsCannotEditWhileAnotherPartyHasTheLock)
{
    Prepare();
    const auto events = As<IFdtEvents>();
    // Tells the DTM that another party has locked the data set. It then does not even ask the
    // frame for the lock, so nothing is heard.
    EXPECT_OK(events->OnLockDataSet(nullptr, nullptr));
    OpenControl();
    EXPECT_OK(Raise(DtmEvent::DataSetLockQuery));
    EXPECT_EQ(TakeHeard(), Texts{});

    EXPECT_TRUE(Grants(events, &IFdtEvents::OnUnlockDataSet, nullptr, nullptr));
    // Now the query takes the lock for the open control, and closing the control releases it.
    EXPECT_OK(Raise(DtmEvent::DataSetLockQuery));
    CloseControl();
    EXPECT_EQ(TakeHeard(), (Texts{L"lock", L"unlock"}));
    const std::wstring no = Describe(Variant(false)) + L';';
    // Two refusals from the time of the foreign lock, then the permission that follows its end.
    EXPECT_EQ(control->received[AXMSG_ALLOW_EDIT], no + no + Describe(Variant(true)) + L';');
}

TEST_F(BaseDtm, AnOpenControlNeedsTheUsersWordForARelease)
{
    Prepare();
    OpenControl();
    userAnswer = L"buttonNo";
    // With an open control neither deletion nor release is granted after a No, and the state
    // remains Configured.
    EXPECT_FALSE(Grants(Dtm(), &IDtm::PrepareToDelete));
    EXPECT_FALSE(Grants(Dtm(), &IDtm::PrepareToRelease));
    EXPECT_EQ(State(), Configured);
    EXPECT_EQ(heard.back(), L"asked Release DTM");

    userAnswer = L"buttonYes";
    EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));
    EXPECT_EQ(inside.posted.back(), L"14");
}

TEST_F(BaseDtm, ConnectionsThroughAChannelEndOnlyOnTheUsersWord)
{
    Prepare();
    const auto channel = MakeObject<BusyChannel>();
    // Gives the DTM a channel that reports one connection until it is told to end its connections.
    inside.channels = channel;
    SetState(Online);
    // Removes the commands of the change to Online, so that only those of the release are compared
    // at the end.
    TakePosted();

    userAnswer = L"buttonNo";
    EXPECT_FALSE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication));
    EXPECT_EQ(heard, Texts{L"asked DTM Warning"});
    // A No must leave the connection of the other DTM untouched.
    EXPECT_EQ(channel->connections, 1);

    userAnswer = L"buttonYes";
    EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication));
    EXPECT_EQ(channel->connections, 0);
    EXPECT_EQ(TakePosted(), (Texts{L"11", L"15"}));
}

TEST_F(BaseDtm, OnlyAFunctionWithAHandlerCanBeInvoked)
{
    Prepare();
    const Bstr call = CMyDTM::BuildFunctionCallDocument(GeneralFunction);
    // The function exists but has no handler yet, so the call is refused.
    EXPECT_FALSE(Grants(Dtm(), &IDtm::InvokeFunctionRequest, key.get(), call.get()));
    inside.FindFunction(GeneralFunction)->handler = [](DtmCore&) { return true; };
    EXPECT_TRUE(Grants(Dtm(), &IDtm::InvokeFunctionRequest, key.get(), call.get()));
    // Only the second call has reached the frame, and it carries the key it was invoked with.
    EXPECT_EQ(heard, Texts{L"ran key"});
}

TEST_F(BaseDtm, ProgressIsThinnedOutButAFinalReportArrivesInItsTurn)
{
    // There is no frame to show progress before the DTM is prepared.
    EXPECT_RESULT(E_FAIL, inside.ReportProgress(L"a", 0, false));
    Prepare();

    // A frame application that dispatches messages while it shows progress: the DTM must not wait for it from there.
    on[L"progress a 10"] = [&] {
        // Arrives while the frame is still showing the first report. It is dropped, yet the caller
        // gets S_OK.
        EXPECT_OK(inside.ReportProgress(L"dropped", 20, true));
        // The false marks the final report, which must not be dropped; it has to wait until the
        // frame has returned.
        EXPECT_OK(Raise(DtmEvent::ProgressArray, MakeList({Variant(SHORT{100}), Variant(L"b"), Variant(false)})));
        // Dispatches messages for a while from inside the frame's call to show that the final
        // report does not come in between.
        EXPECT_FALSE(PumpUntil([&] { return heard.size() > 1; }, 200));
    };
    Variant packed;
    ASSERT_TRUE(SProgressEvent(L"a", 10, true).Pack(packed));
    EXPECT_OK(Raise(DtmEvent::Progress, packed));
    // The waiting report is shown only now, after the frame's first call has ended.
    ASSERT_TRUE(Awaits(L"progress b 100 hidden"));
    EXPECT_EQ(heard, (Texts{L"progress a 10", L"progress b 100 hidden"}));
}

} // namespace
