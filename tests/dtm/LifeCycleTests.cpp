// IDtm and IDtm2 of the registered DTM, with a frame application that does not keep to the rules.

#include "foundation/Streams.h"
#include "interfaces/DtmFunctions.h"
#include "parameters/ParameterAccess.h"
#include "platform/Handles.h"
#include "platform/Thread.h"
#include "tests/support/Project.h"
#include "tests/support/ScreenWindow.h"
#include "tests/support/ScriptedControl.h"
#include "workbench/FunctionControl.h"

#include <tlhelp32.h>

namespace
{

using enum DtmState;

constexpr DWORD OnlineWaitLimit = 60'000; // how long the DTM waits for a connection

Bstr FrameVersion(TextView attributes)
{
    return FormatBSTR(
        L"<FDT xmlns='x-schema:DTMEnvironmentSchema.xml' xmlns:fdtvers='x-schema:DTMInformationSchema.xml'>"
        L"<FrameVersion><fdtvers:FDTVersion %s/></FrameVersion></FDT>",
        attributes);
}

int ThreadCount()
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &thread); more; more = Thread32Next(snapshot.get(), &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    return count;
}

BOOL CALLBACK CountWindow(HWND, LPARAM counter)
{
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

// This thread's top-level and message-only windows, and what is inside the screen window.
int WindowCount()
{
    int count = 0;
    EnumChildWindows(ScreenWindow(), CountWindow, reinterpret_cast<LPARAM>(&count));
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr));)
        count += GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
    return count;
}

// The frame application releases the DTM while its pages are open, and closes them when the DTM asks it to.
void LiveWithPagesAndAConnection(FdtVersion version, FunctionId function)
{
    workbench::Device device({.version = version});
    workbench::FunctionControl pages(device);
    device.Frame().onCloseControl = [&pages](TextView) { return SUCCEEDED(pages.Close()); };
    ASSERT_OK(device.Open());
    ASSERT_OK(device.Connect());
    ASSERT_OK(pages.Open(function, ScreenWindow(), {0, 0, 780, 600}));
    ASSERT_OK(device.Run(workbench::Transfer::Upload));
    ASSERT_OK(device.Close());

    EXPECT_FALSE(pages.Control());
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
    EXPECT_EQ(ReferencesTo(AsUnknown(&device.Frame())), 1u);
    EXPECT_EQ(ReferencesTo(&device.Relay()), 1u);
}

TEST(Leaks, RepeatedLivesWithPagesAndAConnectionLeaveNoObjectThreadOrWindow)
{
    // COM and the window system keep some of their own from the first use on.
    LiveWithPagesAndAConnection(FdtVersion::Fdt121, OfflineParameterizeFunction);
    const int threads = ThreadCount();
    const int windows = WindowCount();

    for (const FdtVersion version : {FdtVersion::Fdt12, FdtVersion::Fdt121})
    {
        LiveWithPagesAndAConnection(version, OfflineParameterizeFunction);
        LiveWithPagesAndAConnection(version, OnlineParameterizeFunction);
    }
    EXPECT_TRUE(PumpUntil([threads] { return ThreadCount() <= threads; })) << ThreadCount() << " > " << threads;
    EXPECT_EQ(WindowCount(), windows);
}

// Work that a plant repeats all day. Its progress reports and its messages to the controls go through short-lived
// threads, and COM must not make new stubs for them each time: under Wine, each keeps 1 or 2 KB.
TEST(Leaks, RepeatedWorkLeavesNoHeapBehind)
{
    constexpr int Repetitions = 50;
    constexpr std::size_t MostLeftEach = 1600; // 0.25 MB over 160 repetitions: the allocator's noise
    const std::pair<const char*, std::function<HRESULT(workbench::Device&)>> works[] = {
        {"upload", [](workbench::Device& device) { return device.Run(workbench::Transfer::Upload); }},
        {"connection",
         [](workbench::Device& device) {
             RETURN_IF_FAILED(device.Disconnect());
             return device.Connect();
         }},
    };
    for (const auto& [name, work] : works)
    {
        workbench::Device device;
        ASSERT_OK(device.Open());
        ASSERT_OK(device.Connect());
        const auto repeat = [&device, &work] {
            for (int i = 0; i < Repetitions; ++i)
            {
                ASSERT_OK(work(device));
                device.Frame().calls.clear();
                device.Relay().log.clear();
                device.Relay().transactions.clear();
            }
        };
        repeat();
        const std::size_t before = HeapBytesInUse();
        repeat();
        const std::size_t after = HeapBytesInUse();
        EXPECT_LT(after, before + Repetitions * MostLeftEach)
            << after - before << " bytes after " << Repetitions << " more of each " << name;
    }
}

class LifeCycle : public ::testing::Test, protected Project
{
protected:
    void TearDown() override { EXPECT_FALSE(HasStalled()); }

    bool SetCommunication() { return Grants(Dtm(), &IDtm::SetCommunication, &Relay()); }

    void ReleaseEverything()
    {
        EXPECT_TRUE(Grants(Dtm(), &IDtm::ReleaseCommunication));
        EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));
        Detach();
    }

    Texts FunctionIds(TextView phase, HRESULT expected = S_OK)
    {
        Bstr document;
        EXPECT_RESULT(expected,
                      Dtm()->GetFunctions(FormatBSTR(L"<FDT operationPhase='%s'/>", phase).get(), document.put()));
        return document.empty() ? Texts{L"no document"} : Selected(Parsed(document), L"FDT/Functions/*/@functionId");
    }
};

class WholeLife : public LifeCycle, public ::testing::WithParamInterface<std::tuple<FdtVersion, bool>>
{
protected:
    void GoOnlineThenRelease()
    {
        const Texts states = version == FdtVersion::Fdt121
                                 ? Texts{L"communicationSet>goingOnline", L"goingOnline>online", L"online>goingOffline",
                                         L"goingOffline>communicationSet"}
                                 : Texts{L"online", L"offline"};
        ASSERT_TRUE(SetCommunication());
        ASSERT_TRUE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication));
        ASSERT_TRUE(Awaits(L"communication released"));
        ReleaseEverything();

        EXPECT_TRUE(BothDllsCanUnload());
        EXPECT_EQ(ReferencesTo(AsUnknown(&Frame())), 1u);
        EXPECT_EQ(ReferencesTo(&Relay()), 1u);
        EXPECT_FALSE(std::ranges::search(heard, states).empty()) << ::testing::PrintToString(heard);
        EXPECT_EQ(TakeHeard().back(), L"released");
    }

    const FdtVersion version = std::get<0>(GetParam());
    const bool useBag = std::get<1>(GetParam());
    ComPtr<IStream> stream;
    ComPtr<workbench::PropertyBag> bag = MakeObject<workbench::PropertyBag>();
};

TEST_P(WholeLife, OfANewAndOfALoadedDataSetLeavesNothingBehind)
{
    ASSERT_OK(OpenNew(version));
    ASSERT_OK(Edit(ParameterId::Tag, Variant(L"Pump")));
    ASSERT_OK(useBag ? Save(bag.get()) : Save(stream));
    GoOnlineThenRelease();

    // Counted only now: COM keeps threads of its own from the first call between apartments on.
    const int threads = ThreadCount();
    ASSERT_OK(useBag ? Open(bag.get()) : Open(stream.get()));
    EXPECT_GT(ThreadCount(), threads);
    Bstr parameters;
    ASSERT_OK(As<IDtmParameter>()->GetParameters(nullptr, parameters.put()));
    EXPECT_EQ(Selected(Parsed(parameters), L"FDT/DtmDevice/@fdt:tag"), Texts{L"Pump"});
    GoOnlineThenRelease();
    EXPECT_LE(ThreadCount(), threads);
}

INSTANTIATE_TEST_SUITE_P(FrameVersionAndStorage, WholeLife,
                         ::testing::Combine(::testing::Values(FdtVersion::Fdt12, FdtVersion::Fdt121),
                                            ::testing::Bool()));

TEST_F(LifeCycle, ACallInTheWrongStateIsRefusedAndChangesNothing)
{
    ASSERT_OK(OpenNew());
    const auto stream = As<IPersistStreamInit>();
    const auto bag = As<IPersistPropertyBag>();
    struct Call
    {
        const char* name;
        std::function<bool()> run;
        std::vector<int> allowedIn;
    };
    const Call calls[] = {
        {"new data set", [&] { return stream->InitNew() != S_FALSE; }, {1, 3}},
        {"load", [&] { return stream->Load(nullptr) != S_FALSE || bag->Load(nullptr, nullptr) != S_FALSE; }, {1, 3}},
        {"save",
         [&] { return stream->Save(nullptr, 1) != S_FALSE || bag->Save(nullptr, 1, 1) != S_FALSE; },
         {8, 9, 10, 11, 12}},
        {"Environment",
         [&] {
             return Grants(Dtm(), &IDtm::Environment, SystemTag(), &Frame()) ||
                    Grants(As<IDtm2>(), &IDtm2::Environment2, SystemTag(), &Frame(),
                           workbench::FrameVersionDocument(1, 2, 1).get());
         },
         {4, 5}},
        {"InitNew", [&] { return Grants(Dtm(), &IDtm::InitNew, DeviceType().get()); }, {6}},
        {"Config",
         [&] { return Grants(Dtm(), &IDtm::Config, workbench::UserInformationDocument(L"operator").get()); },
         {7}},
        {"SetCommunication", [&] { return SetCommunication(); }, {8}},
        {"PrepareToRelease", [&] { return Grants(Dtm(), &IDtm::PrepareToRelease); }, {2, 6, 8}},
        {"PrepareToReleaseCommunication",
         [&] { return Grants(Dtm(), &IDtm::PrepareToReleaseCommunication); },
         {9, 10, 11, 12}},
        {"ReleaseCommunication", [&] { return Grants(Dtm(), &IDtm::ReleaseCommunication); }, {9}},
        {"PrepareToDelete", [&] { return Grants(Dtm(), &IDtm::PrepareToDelete); }, {8}},
        {"SetLanguage", [&] { return Grants(Dtm(), &IDtm::SetLanguage, 1033); }, {7, 8, 9, 10, 11, 12}},
        {"PrivateDialogEnabled",
         [&] { return Grants(Dtm(), &IDtm::PrivateDialogEnabled, VARIANT_TRUE); },
         {8, 9, 10, 11, 12}},
    };
    for (int number = 1; number <= 12; ++number)
    {
        SetState(static_cast<DtmState>(number));
        for (const Call& call : calls)
        {
            if (std::ranges::count(call.allowedIn, number))
                continue;
            EXPECT_FALSE(call.run()) << call.name << " in " << number;
            EXPECT_EQ(static_cast<int>(State()), number) << call.name;
        }
    }
}

TEST_F(LifeCycle, MissingPointersAreErrors)
{
    VARIANT_BOOL result = VARIANT_TRUE;
    for (const HRESULT answer :
         {Dtm()->Environment(SystemTag(), &Frame(), nullptr), Dtm()->Environment(nullptr, &Frame(), &result),
          Dtm()->Environment(SystemTag(), nullptr, &result), Dtm()->Config(nullptr, nullptr),
          Dtm()->SetCommunication(nullptr, nullptr), Dtm()->PrepareToRelease(nullptr),
          Dtm()->PrepareToReleaseCommunication(nullptr), Dtm()->GetFunctions(nullptr, nullptr),
          Dtm()->PrivateDialogEnabled(VARIANT_TRUE, nullptr), As<IDtm2>()->SetSystemGuiLabel(nullptr, &result),
          As<IDtm2>()->Environment2(SystemTag(), &Frame(), nullptr, &result)})
        EXPECT_RESULT(E_INVALIDARG, answer);
    for (const HRESULT answer :
         {Dtm()->InitNew(nullptr, nullptr), Dtm()->ReleaseCommunication(nullptr), Dtm()->PrepareToDelete(nullptr),
          Dtm()->SetLanguage(0, nullptr), Dtm()->InvokeFunctionRequest(nullptr, nullptr, nullptr),
          As<IPersistStreamInit>()->Load(nullptr), As<IPersistStreamInit>()->GetSizeMax(nullptr)})
        EXPECT_RESULT(E_POINTER, answer);
    EXPECT_EQ(result, VARIANT_FALSE);
}

TEST_F(LifeCycle, ADocumentThatIsNotOursIsRefusedAndTheFrameCanTryAgain)
{
    SetVersion(FdtVersion::Fdt121);
    ASSERT_OK(As<IPersistStreamInit>()->InitNew());
    for (const Bstr& version : {FrameVersion(L"major='1' minor='2' release='2'"), FrameVersion(L"major='1' minor='2'"),
                                FrameVersion(L"major='1' minor='3' release='0'"), Bstr(L"<FDT"), Bstr(L"")})
        EXPECT_FALSE(Grants(As<IDtm2>(), &IDtm2::Environment2, SystemTag(), &Frame(), version.get()))
            << version.c_str();
    ASSERT_OK(SetEnvironment());
    EXPECT_TRUE(Grants(Dtm(), &IDtm::SetLanguage, 1033)) << "allowed this early for FDT 1.2.1";
    EXPECT_EQ(FunctionIds(L"runtime", S_FALSE), Texts{L"no document"});

    for (const Bstr& type :
         {DeviceType(L"QMR08"), DeviceType(L"x\" or \"1\"=\"1"), Bstr(L"<FDT/>"), Bstr(L"<"), Bstr()})
        EXPECT_FALSE(Grants(Dtm(), &IDtm::InitNew, type.get())) << type.c_str();
    ASSERT_TRUE(Grants(Dtm(), &IDtm::InitNew, DeviceType().get()));
    EXPECT_EQ(FunctionIds(L"runtime"), Texts{});

    for (const Bstr& user : {Bstr(L"<FDT><FDTUserInformation/></FDT>"), Bstr(L"<"), Bstr()})
        EXPECT_FALSE(Grants(Dtm(), &IDtm::Config, user.get())) << user.c_str();
    ASSERT_OK(Configure(L"Operator")) << "an unknown level leaves the observer's";
    EXPECT_EQ(FunctionIds(L"runtime").size(), 3u);
    EXPECT_FALSE(Grants(Dtm(), &IDtm::SetCommunication, nullptr));
}

TEST_F(LifeCycle, TakesTheFramesSettings)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt121, L"operator"));
    EXPECT_EQ(FunctionIds(L"engineering").size(), 5u);
    EXPECT_EQ(FunctionIds(L"service").size(), 3u);
    EXPECT_EQ(FunctionIds(L"unheard of").size(), 3u);

    VARIANT_BOOL taken = VARIANT_TRUE;
    LONG language = 0;
    EXPECT_OK(Dtm()->SetLanguage(1041, &taken));
    EXPECT_OK(As<IxtFdtBaseDTM>()->GetLanguage(&language));
    EXPECT_EQ(taken, VARIANT_FALSE);
    EXPECT_EQ(language, 1033);

    for (const wchar_t* attribute : {L"fdt:systemGuiLabel='Pump &amp; fan'", L""})
    {
        const Bstr document =
            FormatBSTR(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><SystemGuiLabel %s/></FDT>", attribute);
        Bstr label;
        EXPECT_TRUE(Grants(As<IDtm2>(), &IDtm2::SetSystemGuiLabel, document.get()));
        EXPECT_OK(ReadParameterAttribute(Dtm(), ParameterId::SystemLabel, ParInfoAttribute::Value, label));
        EXPECT_EQ(label.str(), L"Pump & fan");
    }
}

TEST_F(LifeCycle, AStateChangeInsideAStateDocumentIsReportedAfterIt)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt121));
    SetState(CommunicationSet);
    on[L"communicationSet>goingOnline"] = [&] {
        SetState(Online);
        SetState(GoingOffline);
        EXPECT_EQ(State(), GoingOffline);
        EXPECT_EQ(heard.size(), 1u);
    };
    SetState(GoingOnline);
    EXPECT_EQ(State(), GoingOffline);
    EXPECT_EQ(heard, (Texts{L"communicationSet>goingOnline", L"goingOnline>online", L"online>goingOffline"}));
}

TEST_F(LifeCycle, TheFrameMayLetGoInsideTheLastCallback)
{
    ASSERT_OK(OpenNew());
    on[L"released"] = [&] { Detach(); };
    EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));
    EXPECT_EQ(heard, Texts{L"released"});
    EXPECT_TRUE(BothDllsCanUnload());
    EXPECT_EQ(ReferencesTo(AsUnknown(&Frame())), 1u);
}

class ReleaseInsideCallback : public LifeCycle, public ::testing::WithParamInterface<const wchar_t*>
{
};

// The DTM thread, or a worker too, is then waiting further down the frame application's stack.
TEST_P(ReleaseInsideCallback, EndsEverythingWithoutAStall)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt121));
    ASSERT_TRUE(SetCommunication());
    ASSERT_EQ(State(), Online);
    on[GetParam()] = [&] { ReleaseEverything(); };
    EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication));

    EXPECT_TRUE(Awaits(L"released"));
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
    EXPECT_EQ(heard.back(), L"released");
    EXPECT_EQ(ReferencesTo(AsUnknown(&Frame())), 1u);
}

INSTANTIATE_TEST_SUITE_P(LifeCycle, ReleaseInsideCallback,
                         ::testing::Values(L"communication released", L"goingOffline>communicationSet"));

TEST_F(LifeCycle, TheFrameMayConnectAndDisconnectFromInsideCallbacks)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt121));
    on[L"functions"] = [&] { EXPECT_TRUE(SetCommunication()); };
    on[L"communicationSet>goingOnline"] = [&] { EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication)); };
    ASSERT_TRUE(Awaits(L"communication released"));
    EXPECT_EQ(State(), CommunicationSet);
    ReleaseEverything();
    EXPECT_TRUE(BothDllsCanUnload());
}

// The frame application drops the DTM without PrepareToRelease right after a connection, while the DTM's messages to
// its controls are still on their way. The workers that carry them must find it gone rather than call into its memory.
// Not a LifeCycle test: that fixture's own project, which hears nothing here, would count as stalled on a slow machine.
TEST(DroppedDtm, IsNotCalledAfterwardsByTheMessagesToItsControls)
{
    const CEventHandle never;
    for (int round = 0; round < 20; ++round)
    {
        Project dropped;
        ASSERT_OK(dropped.OpenNew());
        ASSERT_OK(dropped.Connect());
        ASSERT_OK(dropped.Disconnect());
        dropped.Detach();
        WaitWithMessageLoop(never.get(), 50);
    }
}

TEST_F(LifeCycle, AReleasedDtmCanServeAnotherFrame)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt121));
    ASSERT_TRUE(Grants(Dtm(), &IDtm::PrepareToDelete));
    ASSERT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));

    Project other(Detach());
    ASSERT_OK(other.OpenNew(FdtVersion::Fdt12));
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_OK(other.Connect());
        EXPECT_EQ(other.State(), Online);
        ASSERT_OK(other.Disconnect());
        EXPECT_EQ(other.TakeHeard(), (Texts{L"online", L"offline", L"communication released"}));
    }
}

// The frame application may keep the DTM for another use, and with it whatever the DTM still holds.
TEST_F(LifeCycle, AReleasedDtmHoldsNothingOfTheFrameApplication)
{
    Project partner;
    ASSERT_OK(partner.OpenNew());
    ASSERT_OK(OpenNew(FdtVersion::Fdt121));
    Frame().dtms = {{L"partner", partner.Dtm()}};
    const ULONG partnerReferences = ReferencesTo(partner.Dtm());
    ASSERT_TRUE(Grants(As<IDtmDiagnosis>(), &IDtmDiagnosis::InitCompare, Bstr(L"partner").get()));
    const auto control = MakeObject<scripted::Control>(workbench::FunctionCallDocument(OfflineParameterizeFunction));
    ASSERT_OK(As<IxtFdtActiveXContainer>()->SetFunctionOpen(Bstr(L"pages").get(), AsUnknown(control.get())));
    ASSERT_OK(Connect());
    ASSERT_OK(Device::Run(Transfer::Upload));
    ASSERT_OK(Disconnect());
    ASSERT_OK(Raise(DtmEvent::AuditTransaction, Variant(true)));
    const std::size_t transactionsEnded = Frame().Count(L"OnEndTransaction");

    // The frame agrees to close the control, but the control does not go by itself.
    EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));
    EXPECT_EQ(heard.back(), L"released");
    EXPECT_EQ(ReferencesTo(AsUnknown(&Frame())), 1u);
    EXPECT_EQ(ReferencesTo(&Relay()), 1u);
    EXPECT_EQ(ReferencesTo(AsUnknown(control.get())), 1u);
    EXPECT_EQ(ReferencesTo(partner.Dtm()), partnerReferences);
    EXPECT_EQ(Frame().Count(L"ReleaseDtmForSystemTag"), 1u);
    EXPECT_EQ(Frame().Count(L"OnEndTransaction"), transactionsEnded + 1);

    Project other(Detach());
    ASSERT_OK(other.OpenNew(FdtVersion::Fdt12));
    ASSERT_OK(other.Connect());
    EXPECT_EQ(other.State(), Online);
    EXPECT_EQ(other.Frame().Count(L"OnStartTransaction"), 0u);
}

TEST_F(LifeCycle, AReleasedDtmGivesTheNextUserNoneOfTheLastOnesRights)
{
    ASSERT_OK(OpenNew(FdtVersion::Fdt121, L"planningEngineer"));
    ASSERT_TRUE(Grants(Dtm(), &IDtm::PrivateDialogEnabled, VARIANT_FALSE));
    ASSERT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));

    Project other(Detach());
    ASSERT_OK(other.OpenNew(FdtVersion::Fdt12, L"Observer")); // a level that the DTM does not know
    ULONG flags = 0;
    ASSERT_OK(ReadParameterAttribute(other.Dtm(), ParameterId::StationAddress, ParInfoAttribute::Flags, flags));
    EXPECT_FALSE(flags & ParameterFlags::Writable);

    const auto control = MakeObject<scripted::Control>(workbench::FunctionCallDocument(OfflineParameterizeFunction));
    const Bstr key(L"opened");
    ASSERT_OK(other.As<IxtFdtActiveXContainer>()->SetFunctionOpen(key.get(), AsUnknown(control.get())));
    for (const wchar_t* message : {L"9988 VT_UI4 1", L"9998 VT_BOOL True"}) // the user level, the private-dialog flag
        EXPECT_EQ(std::ranges::count(control->received, message), 1) << message;
    ASSERT_OK(other.As<IxtFdtActiveXContainer>()->SetFunctionOpen(key.get(), nullptr));
}

TEST_F(LifeCycle, WithoutItsThreadTheDtmStillWorksOffline)
{
    ASSERT_OK(As<IPersistStreamInit>()->InitNew());
    ASSERT_OK(CallEntryPoint(L"xtFdtToolkit.dll", "DllUnregisterServer"));
    EXPECT_OK(SetEnvironment());
    ASSERT_OK(CallEntryPoint(L"xtFdtToolkit.dll", "DllRegisterServer"));

    EXPECT_RESULT(E_FAIL, Raise(DtmEvent::TransferResult));
    ASSERT_OK(SetDeviceType());
    ASSERT_OK(Configure());
    EXPECT_TRUE(SetCommunication());
    EXPECT_EQ(State(), CommunicationSet);

    // The frame application waits for these as it would with the thread.
    EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication));
    EXPECT_EQ(heard, Texts{L"communication released"});
    on[L"released"] = [&] { EXPECT_EQ(State(), PreparedToRelease); };
    ReleaseEverything();
    EXPECT_EQ(heard, (Texts{L"communication released", L"released"}));
    EXPECT_EQ(ReferencesTo(AsUnknown(&Frame())), 1u);
    EXPECT_TRUE(BothDllsCanUnload());
}

struct OnlineCall
{
    const char* name;
    std::function<HRESULT(IUnknown& dtm)> run;
};

void PrintTo(const OnlineCall& call, std::ostream* out)
{
    *out << call.name;
}

class CallFromAnotherThread : public LifeCycle, public ::testing::WithParamInterface<OnlineCall>
{
};

// The DTM lives on the frame application's first thread. A call from its second arrives while the connect step is
// waiting for the relay further down that thread's stack, and the step cannot go on before the call returns.
TEST_P(CallFromAnotherThread, WhileTheDtmConnectsIsNotKeptWaitingForIt)
{
    constexpr ULONGLONG Bound = 30'000; // well below the DTM's wait for a connection, also on a slow machine
    ASSERT_OK(OpenNew());
    Relay().delay = 2000; // for the connect only
    Relay().onTransaction = [this](const auto&) {
        Relay().delay = 0;
        return Fault::None;
    };
    Marshalled marshalled;
    ASSERT_OK(marshalled.Put(AsUnknown(Dtm())));
    ULONGLONG took = 0;
    HRESULT answer = E_PENDING;
    UniqueHandle thread;
    ASSERT_OK(StartApartmentThread(
        [&, marshalled = std::make_shared<Marshalled>(std::move(marshalled))] {
            const auto dtm = marshalled->Take<IUnknown>();
            const auto base = dtm.As<IxtFdtBaseDTM>();
            const ULONGLONG giveUp = GetTickCount64() + Bound;
            LONG state = 0;
            while (base && SUCCEEDED(base->GetState(&state)) && state != static_cast<LONG>(GoingOnline) &&
                   GetTickCount64() < giveUp)
                Sleep(10);
            if (state != static_cast<LONG>(GoingOnline))
                return;
            const ULONGLONG start = GetTickCount64();
            answer = GetParam().run(*dtm);
            took = GetTickCount64() - start;
        },
        thread));

    EXPECT_TRUE(SetCommunication());
    EXPECT_TRUE(WaitWithMessageLoop(thread.get(), 2 * OnlineWaitLimit));
    EXPECT_OK(answer);
    EXPECT_LT(took, Bound);
    EXPECT_TRUE(Awaits(L"online"));
}

const OnlineCall OnlineCalls[] = {
    {"PrepareToReleaseCommunication",
     [](IUnknown& dtm) {
         VARIANT_BOOL granted = VARIANT_FALSE;
         return QueryAs<IDtm>(&dtm)->PrepareToReleaseCommunication(&granted);
     }},
    {"UploadRequest",
     [](IUnknown& dtm) {
         VARIANT_BOOL granted = VARIANT_FALSE;
         return QueryAs<IDtmOnlineParameter>(&dtm)->UploadRequest(Bstr(L"1").get(), nullptr, &granted);
     }},
};

INSTANTIATE_TEST_SUITE_P(LifeCycle, CallFromAnotherThread, ::testing::ValuesIn(OnlineCalls));

} // namespace
