// IDtm and IDtm2 of the registered DTM, with a frame application that does not keep to the rules.

#include "foundation/Streams.h"
#include "parameters/ParameterAccess.h"
#include "platform/Handles.h"
#include "tests/communication/ScriptedBus.h"
#include "tests/dtm/ScriptedFrame.h"

#include <tlhelp32.h>

namespace
{

using namespace scripted;
using enum DtmState;

// Less than any of the DTM's time-outs, and far more than a call needs.
constexpr ULONGLONG NoStall = 8000;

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

class LifeCycle : public ::testing::Test, protected Project
{
protected:
    LifeCycle() : Project(RegisteredDtm()) {}
    void TearDown() override { EXPECT_LT(GetTickCount64() - m_start, NoStall); }

    bool SetCommunication() { return Grants(dtm, &IDtm::SetCommunication, bus.get()); }

    void ReleaseEverything()
    {
        EXPECT_TRUE(Grants(dtm, &IDtm::ReleaseCommunication));
        EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToRelease));
        bus->callback.reset();
        dtm.reset();
    }

    Texts FunctionIds(TextView phase, HRESULT expected = S_OK)
    {
        Bstr document;
        EXPECT_RESULT(expected,
                      dtm->GetFunctions(FormatBSTR(L"<FDT operationPhase='%s'/>", phase).get(), document.put()));
        return document.empty() ? Texts{L"no document"} : Selected(Parsed(document), L"FDT/Functions/*/@functionId");
    }

    ComPtr<client::ScriptedBus> bus = MakeObject<client::ScriptedBus>();

private:
    ULONGLONG m_start = GetTickCount64();
};

class WholeLife : public LifeCycle, public ::testing::WithParamInterface<std::tuple<bool, bool>>
{
protected:
    HRESULT Save()
    {
        return useBag ? dtm.As<IPersistPropertyBag>()->Save(bag.get(), TRUE, TRUE)
                      : dtm.As<IPersistStreamInit>()->Save(stream.get(), TRUE);
    }

    HRESULT Load()
    {
        stream->Seek({}, STREAM_SEEK_SET, nullptr);
        return useBag ? dtm.As<IPersistPropertyBag>()->Load(bag.get(), nullptr)
                      : dtm.As<IPersistStreamInit>()->Load(stream.get());
    }

    void GoOnlineThenRelease()
    {
        const Texts states = fdt121 ? Texts{L"communicationSet>goingOnline", L"goingOnline>online",
                                            L"online>goingOffline", L"goingOffline>communicationSet"}
                                    : Texts{L"online", L"offline"};
        ASSERT_TRUE(SetCommunication());
        ASSERT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
        ASSERT_TRUE(frame->Awaits(L"communication released"));
        ReleaseEverything();

        EXPECT_TRUE(BothDllsCanUnload());
        EXPECT_EQ(ReferencesTo(AsUnknown(frame.get())), 1u);
        EXPECT_EQ(ReferencesTo(bus.get()), 1u);
        EXPECT_FALSE(std::ranges::search(frame->heard, states).empty()) << ::testing::PrintToString(frame->heard);
        EXPECT_EQ(frame->TakeHeard().back(), L"released");
    }

    const bool fdt121 = std::get<0>(GetParam());
    const bool useBag = std::get<1>(GetParam());
    ComPtr<IStream> stream = MakeMemoryStream();
    ComPtr<Bag> bag = MakeObject<Bag>();
};

TEST_P(WholeLife, OfANewAndOfALoadedDataSetLeavesNothingBehind)
{
    ASSERT_TRUE(ConfigureNew(fdt121));
    ASSERT_OK(Edit(ParameterId::Tag, Variant(L"Pump")));
    ASSERT_OK(Save());
    GoOnlineThenRelease();

    // Counted only now: COM keeps threads of its own from the first call between apartments on.
    const int threads = ThreadCount();
    dtm = RegisteredDtm();
    ASSERT_OK(Load());
    ASSERT_TRUE(Environment(fdt121));
    ASSERT_TRUE(Config());
    EXPECT_GT(ThreadCount(), threads);
    Bstr parameters;
    ASSERT_OK(dtm.As<IDtmParameter>()->GetParameters(nullptr, parameters.put()));
    EXPECT_EQ(Selected(Parsed(parameters), L"FDT/DtmDevice/@fdt:tag"), Texts{L"Pump"});
    GoOnlineThenRelease();
    EXPECT_LE(ThreadCount(), threads);
}

INSTANTIATE_TEST_SUITE_P(FrameVersionAndStorage, WholeLife, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(LifeCycle, ACallInTheWrongStateIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(ConfigureNew());
    const auto stream = dtm.As<IPersistStreamInit>();
    const auto bag = dtm.As<IPersistPropertyBag>();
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
        {"Environment", [&] { return Environment() || Environment(true); }, {4, 5}},
        {"InitNew", [&] { return Grants(dtm, &IDtm::InitNew, DeviceType().get()); }, {6}},
        {"Config", [&] { return Config(); }, {7}},
        {"SetCommunication", [&] { return SetCommunication(); }, {8}},
        {"PrepareToRelease", [&] { return Grants(dtm, &IDtm::PrepareToRelease); }, {2, 6, 8}},
        {"PrepareToReleaseCommunication",
         [&] { return Grants(dtm, &IDtm::PrepareToReleaseCommunication); },
         {9, 10, 11, 12}},
        {"ReleaseCommunication", [&] { return Grants(dtm, &IDtm::ReleaseCommunication); }, {9}},
        {"PrepareToDelete", [&] { return Grants(dtm, &IDtm::PrepareToDelete); }, {8}},
        {"SetLanguage", [&] { return Grants(dtm, &IDtm::SetLanguage, 1033); }, {7, 8, 9, 10, 11, 12}},
        {"PrivateDialogEnabled",
         [&] { return Grants(dtm, &IDtm::PrivateDialogEnabled, VARIANT_TRUE); },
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
         {dtm->Environment(tag.get(), frame.get(), nullptr), dtm->Environment(nullptr, frame.get(), &result),
          dtm->Environment(tag.get(), nullptr, &result), dtm->Config(nullptr, nullptr),
          dtm->SetCommunication(nullptr, nullptr), dtm->PrepareToRelease(nullptr),
          dtm->PrepareToReleaseCommunication(nullptr), dtm->GetFunctions(nullptr, nullptr),
          dtm->PrivateDialogEnabled(VARIANT_TRUE, nullptr), dtm.As<IDtm2>()->SetSystemGuiLabel(nullptr, &result),
          dtm.As<IDtm2>()->Environment2(tag.get(), frame.get(), nullptr, &result)})
        EXPECT_RESULT(E_INVALIDARG, answer);
    for (const HRESULT answer :
         {dtm->InitNew(nullptr, nullptr), dtm->ReleaseCommunication(nullptr), dtm->PrepareToDelete(nullptr),
          dtm->SetLanguage(0, nullptr), dtm->InvokeFunctionRequest(nullptr, nullptr, nullptr),
          dtm.As<IPersistStreamInit>()->Load(nullptr), dtm.As<IPersistStreamInit>()->GetSizeMax(nullptr)})
        EXPECT_RESULT(E_POINTER, answer);
    EXPECT_EQ(result, VARIANT_FALSE);
}

TEST_F(LifeCycle, ADocumentThatIsNotOursIsRefusedAndTheFrameCanTryAgain)
{
    ASSERT_OK(dtm.As<IPersistStreamInit>()->InitNew());
    for (const Bstr& version : {FrameVersion(L"major='1' minor='2' release='2'"), FrameVersion(L"major='1' minor='2'"),
                                FrameVersion(L"major='1' minor='3' release='0'"), Bstr(L"<FDT"), Bstr(L"")})
        EXPECT_FALSE(Grants(dtm.As<IDtm2>(), &IDtm2::Environment2, tag.get(), frame.get(), version.get()))
            << version.c_str();
    ASSERT_TRUE(Environment(true));
    EXPECT_TRUE(Grants(dtm, &IDtm::SetLanguage, 1033)) << "allowed this early for FDT 1.2.1";
    EXPECT_EQ(FunctionIds(L"runtime", S_FALSE), Texts{L"no document"});

    for (const Bstr& type :
         {DeviceType(L"QMR08"), DeviceType(L"x\" or \"1\"=\"1"), Bstr(L"<FDT/>"), Bstr(L"<"), Bstr()})
        EXPECT_FALSE(Grants(dtm, &IDtm::InitNew, type.get())) << type.c_str();
    ASSERT_TRUE(Grants(dtm, &IDtm::InitNew, DeviceType().get()));
    EXPECT_EQ(FunctionIds(L"runtime"), Texts{});

    for (const Bstr& user : {Bstr(L"<FDT><FDTUserInformation/></FDT>"), Bstr(L"<"), Bstr()})
        EXPECT_FALSE(Grants(dtm, &IDtm::Config, user.get())) << user.c_str();
    ASSERT_TRUE(Config(L"Operator")) << "an unknown level leaves the observer's";
    EXPECT_EQ(FunctionIds(L"runtime").size(), 3u);
    EXPECT_FALSE(Grants(dtm, &IDtm::SetCommunication, nullptr));
}

TEST_F(LifeCycle, TakesTheFramesSettings)
{
    ASSERT_TRUE(ConfigureNew(true, L"operator"));
    EXPECT_EQ(FunctionIds(L"engineering").size(), 5u);
    EXPECT_EQ(FunctionIds(L"service").size(), 3u);
    EXPECT_EQ(FunctionIds(L"unheard of").size(), 3u);

    VARIANT_BOOL taken = VARIANT_TRUE;
    LONG language = 0;
    EXPECT_OK(dtm->SetLanguage(1041, &taken));
    EXPECT_OK(dtm.As<IxtFdtBaseDTM>()->GetLanguage(&language));
    EXPECT_EQ(taken, VARIANT_FALSE);
    EXPECT_EQ(language, 1033);

    for (const wchar_t* attribute : {L"fdt:systemGuiLabel='Pump &amp; fan'", L""})
    {
        const Bstr document =
            FormatBSTR(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><SystemGuiLabel %s/></FDT>", attribute);
        Bstr label;
        EXPECT_TRUE(Grants(dtm.As<IDtm2>(), &IDtm2::SetSystemGuiLabel, document.get()));
        EXPECT_OK(ReadParameterAttribute(dtm.get(), ParameterId::SystemLabel, ParInfoAttribute::Value, label));
        EXPECT_EQ(label.str(), L"Pump & fan");
    }
}

TEST_F(LifeCycle, AStateChangeInsideAStateDocumentIsReportedAfterIt)
{
    ASSERT_TRUE(ConfigureNew(true));
    SetState(CommunicationSet);
    frame->on[L"communicationSet>goingOnline"] = [&] {
        SetState(Online);
        SetState(GoingOffline);
        EXPECT_EQ(State(), GoingOffline);
        EXPECT_EQ(frame->heard.size(), 1u);
    };
    SetState(GoingOnline);
    EXPECT_EQ(State(), GoingOffline);
    EXPECT_EQ(frame->heard, (Texts{L"communicationSet>goingOnline", L"goingOnline>online", L"online>goingOffline"}));
}

TEST_F(LifeCycle, TheFrameMayLetGoInsideTheLastCallback)
{
    ASSERT_TRUE(ConfigureNew());
    frame->on[L"released"] = [&] { dtm.reset(); };
    EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToRelease));
    EXPECT_EQ(frame->heard, Texts{L"released"});
    EXPECT_TRUE(BothDllsCanUnload());
    EXPECT_EQ(ReferencesTo(AsUnknown(frame.get())), 1u);
}

class ReleaseInsideCallback : public LifeCycle, public ::testing::WithParamInterface<const wchar_t*>
{
};

// The DTM thread, or a worker too, is then waiting further down the frame application's stack.
TEST_P(ReleaseInsideCallback, EndsEverythingWithoutAStall)
{
    ASSERT_TRUE(ConfigureNew(true));
    ASSERT_TRUE(SetCommunication());
    ASSERT_EQ(State(), Online);
    frame->on[GetParam()] = [&] { ReleaseEverything(); };
    EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));

    EXPECT_TRUE(frame->Awaits(L"released"));
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
    EXPECT_EQ(frame->heard.back(), L"released");
    EXPECT_EQ(ReferencesTo(AsUnknown(frame.get())), 1u);
}

INSTANTIATE_TEST_SUITE_P(LifeCycle, ReleaseInsideCallback,
                         ::testing::Values(L"communication released", L"goingOffline>communicationSet"));

TEST_F(LifeCycle, TheFrameMayConnectAndDisconnectFromInsideCallbacks)
{
    ASSERT_TRUE(ConfigureNew(true));
    frame->on[L"functions"] = [&] { EXPECT_TRUE(SetCommunication()); };
    frame->on[L"communicationSet>goingOnline"] = [&] {
        EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
    };
    ASSERT_TRUE(frame->Awaits(L"communication released"));
    EXPECT_EQ(State(), CommunicationSet);
    ReleaseEverything();
    EXPECT_TRUE(BothDllsCanUnload());
}

TEST_F(LifeCycle, AReleasedDtmCanServeAnotherFrame)
{
    ASSERT_TRUE(ConfigureNew(true));
    ASSERT_TRUE(Grants(dtm, &IDtm::PrepareToDelete));
    ASSERT_TRUE(Grants(dtm, &IDtm::PrepareToRelease));

    frame = MakeObject<Frame>();
    ASSERT_TRUE(ConfigureNew(false));
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(SetCommunication());
        EXPECT_EQ(State(), Online);
        ASSERT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
        ASSERT_TRUE(frame->Awaits(L"communication released"));
        ASSERT_TRUE(Grants(dtm, &IDtm::ReleaseCommunication));
        EXPECT_EQ(frame->TakeHeard(), (Texts{L"online", L"offline", L"communication released"}));
    }
}

TEST_F(LifeCycle, WithoutItsThreadTheDtmStillWorksOffline)
{
    ASSERT_OK(dtm.As<IPersistStreamInit>()->InitNew());
    ASSERT_OK(CallEntryPoint(L"xtFdtToolkit.dll", "DllUnregisterServer"));
    EXPECT_TRUE(Environment());
    ASSERT_OK(CallEntryPoint(L"xtFdtToolkit.dll", "DllRegisterServer"));

    EXPECT_RESULT(E_FAIL, Raise(DtmEvent::TransferResult));
    ASSERT_TRUE(Grants(dtm, &IDtm::InitNew, DeviceType().get()) && Config());
    EXPECT_TRUE(SetCommunication());
    EXPECT_EQ(State(), CommunicationSet);
    ReleaseEverything();
    EXPECT_TRUE(BothDllsCanUnload());
}

} // namespace
