// The registered DTM through its FDT interfaces alone: transfers, diagnosis, and every way of ending a transfer early.

#include "parameters/DeviceTable.h"
#include "tests/communication/ScriptedBus.h"
#include "tests/dtm/ScriptedFrame.h"

namespace
{

using namespace scripted;
using client::ScriptedBus;
using Records = std::map<std::wstring, std::wstring>;

// Less than any of the DTM's time-outs but that of a response, and far more than a test needs.
constexpr ULONGLONG NoStall = 9000;

constexpr const DeviceParameter& LineFrequency = *FindDeviceParameter(1069);
constexpr const DeviceParameter& Midway = *FindDeviceParameter(1120);

std::wstring RecordOf(const DeviceParameter& parameter)
{
    return FormatBSTR(L"%u/%u", parameter.Slot(), parameter.Index()).str();
}

// The parameter says whether the relay answers inside the request call.
class OnlineAccess : public ::testing::TestWithParam<bool>, protected Project
{
protected:
    OnlineAccess() : Project(RegisteredDtm())
    {
        bus->answersInsideCall = GetParam();
        bus->records.clear();
        for (const DeviceParameter& parameter : DeviceParameterTable)
        {
            const DeviceValues& values = parameter.values;
            const unsigned last = values.entries.empty() ? values.maximum : values.entries.back().value;
            bus->records[RecordOf(parameter)] = FormatBSTR(L"%04X", last).str();
        }
    }

    void Connect(bool fdt121 = false)
    {
        ASSERT_TRUE(ConfigureNew(fdt121));
        ASSERT_TRUE(Grants(dtm, &IDtm::SetCommunication, bus.get()));
        bus->log.clear();
    }

    void TearDown() override
    {
        if (dtm && State() >= DtmState::CommunicationSet)
        {
            frame->TakeHeard();
            EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
            EXPECT_TRUE(frame->Awaits(L"communication released"));
            Release();
        }
        EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
        EXPECT_EQ(1u, ReferencesTo(AsUnknown(frame.get())));
        EXPECT_LT(GetTickCount64() - m_start, NoStall);
    }

    void Release()
    {
        EXPECT_TRUE(Grants(dtm, &IDtm::ReleaseCommunication));
        EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToRelease));
        bus->callback.reset();
        dtm.reset();
    }

    void Request(decltype(&IDtmOnlineParameter::UploadRequest) request, const wchar_t* invokeId)
    {
        EXPECT_TRUE(Grants(dtm.As<IDtmOnlineParameter>(), request, Bstr(invokeId).get(), Bstr(L"FDT").get()));
    }

    void RequestUpload() { Request(&IDtmOnlineParameter::UploadRequest, L"U"); }
    void RequestDownload() { Request(&IDtmOnlineParameter::DownloadRequest, L"D"); }

    void Cancel(const wchar_t* invokeId)
    {
        EXPECT_TRUE(Grants(dtm.As<IDtmOnlineParameter>(), &IDtmOnlineParameter::CancelAction, Bstr(invokeId).get()));
    }

    // The frame application acts while the upload waits for a response.
    void InMidUpload(std::function<void()> act)
    {
        bus->script[L"read " + RecordOf(Midway)] = [this, act](const ScriptedBus::Action& answer) {
            const auto actAndAnswer = [=] {
                act();
                answer();
            };
            GetParam() ? actAndAnswer() : bus->Later(actAndAnswer);
            return true;
        };
    }

    std::ptrdiff_t Requests(TextView kind) const
    {
        return std::ranges::count_if(bus->log, [&](const std::wstring& entry) { return entry.starts_with(kind); });
    }

    // What ends a request, and the errors.
    Texts Answers() const
    {
        Texts answers = frame->heard;
        std::erase_if(answers, [](const std::wstring& entry) {
            return !entry.starts_with(L"error") && !entry.ends_with(L"loaded") && !entry.ends_with(L"released");
        });
        return answers;
    }

    // What GetParameters shows, in the form of the relay's records.
    Records DataSet() const
    {
        Bstr text;
        EXPECT_OK(dtm.As<IDtmParameter>()->GetParameters(Bstr(L"FDT").get(), text.put()));
        const XmlDocument document = Parsed(text);
        const Texts names = Selected(document, L"//fdt:DtmVariable/@name");
        const Texts values = Selected(document, L"//fdt:DtmVariable/fdt:Value/fdt:Display/@string");
        Records records;
        for (const DeviceParameter& parameter : DeviceParameterTable)
        {
            const std::wstring& value = values.at(std::ranges::find(names, parameter.name) - names.begin());
            records[RecordOf(parameter)] = FormatBSTR(L"%04X", std::stoul(value)).str();
        }
        return records;
    }

    std::wstring Diagnose(decltype(&IDtmOnlineDiagnosis::Compare) question) const
    {
        Bstr text;
        EXPECT_OK((dtm.As<IDtmOnlineDiagnosis>().get()->*question)(text.put()));
        return Selected(Parsed(text), L"FDT/*/@*").at(0);
    }

    std::wstring Compare() const { return Diagnose(&IDtmOnlineDiagnosis::Compare); }
    std::wstring DeviceStatus() const { return Diagnose(&IDtmOnlineDiagnosis::GetDeviceStatus); }
    void LoseConnection() { ComPtr(bus->callback)->OnAbort(Bstr(L"R").get()); }

    ComPtr<ScriptedBus> bus = MakeObject<ScriptedBus>();

private:
    ULONGLONG m_start = GetTickCount64();
};

TEST_P(OnlineAccess, UploadEditDownloadAndCompare)
{
    Connect();
    const Records relay = bus->records;
    RequestUpload();
    ASSERT_TRUE(frame->Awaits(L"uploaded"));
    EXPECT_EQ(242u, bus->log.size());
    EXPECT_EQ(relay, DataSet());
    EXPECT_EQ(L"equal", Compare());

    Bstr answer;
    const Bstr item = FormatBSTR(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmItem fdt:id='%u'><fdt:Variant "
                                 L"dataType='unsigned'><fdt:NumberData number='50'/></fdt:Variant></DtmItem></FDT>",
                                 LineFrequency.id);
    EXPECT_OK(dtm.As<IDtmSingleInstanceDataAccess>()->Write(item.get(), answer.put()));
    EXPECT_EQ(L"notEqual", Compare());
    EXPECT_EQ(relay, bus->records);

    bus->log.clear();
    RequestDownload();
    ASSERT_TRUE(frame->Awaits(L"downloaded"));
    EXPECT_EQ(182u, bus->log.size());
    EXPECT_EQ(L"0032", bus->records[RecordOf(LineFrequency)]);
    EXPECT_EQ(DataSet(), bus->records);
    EXPECT_EQ(L"equal", Compare());
    EXPECT_EQ(L"ok", DeviceStatus());

    EXPECT_EQ((Texts{L"uploaded", L"downloaded"}), Answers());
    EXPECT_EQ((std::vector{true, true}), frame->outcomes);
    EXPECT_EQ(1, bus->mostOutstanding);
}

TEST_P(OnlineAccess, DiagnosisConnectsFirstAndTellsOfADeviceThatDoesNotAnswer)
{
    Connect();
    const auto refuse = [](auto&) { return false; };
    LoseConnection();
    bus->script[L"connect"] = refuse;
    EXPECT_EQ(L"dtmSpecific", Compare());
    bus->script[L"connect"] = refuse;
    EXPECT_EQ(L"error", DeviceStatus());
    EXPECT_EQ(L"ok", DeviceStatus());
    bus->script[L"read " + RecordOf(Midway)] = refuse;
    EXPECT_EQ(L"error", DeviceStatus());
}

TEST_P(OnlineAccess, ACancelledUploadEndsAtOnceUnansweredAndChangesNothing)
{
    Connect();
    const Records before = DataSet();
    InMidUpload([&] { Cancel(L"U"); });
    RequestUpload();
    RequestDownload();
    ASSERT_TRUE(frame->Awaits(L"downloaded"));
    EXPECT_EQ(121, Requests(L"read"));
    EXPECT_EQ(before, DataSet());
    EXPECT_EQ(Texts{L"downloaded"}, Answers());
    EXPECT_EQ(std::vector{true}, frame->outcomes);
}

TEST_P(OnlineAccess, CancellingAWaitingDownloadLeavesTheRunningUploadAlone)
{
    Connect();
    InMidUpload([&] {
        RequestDownload();
        Cancel(L"D");
        Cancel(L"unknown");
    });
    RequestUpload();
    ASSERT_TRUE(frame->Awaits(L"uploaded"));
    EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
    ASSERT_TRUE(frame->Awaits(L"communication released"));
    EXPECT_EQ(0, Requests(L"write"));
    EXPECT_EQ((Texts{L"uploaded", L"communication released"}), Answers());
    EXPECT_EQ(std::vector{true}, frame->outcomes);
}

TEST_P(OnlineAccess, ReleasingTheCommunicationEndsTheTransfersFirst)
{
    Connect();
    const Records before = DataSet();
    InMidUpload([&] {
        RequestDownload();
        EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
    });
    frame->on[L"communication released"] = [&] {
        EXPECT_EQ(before, DataSet());
        Release();
    };
    RequestUpload();
    ASSERT_TRUE(frame->Awaits(L"released"));
    EXPECT_EQ(121, Requests(L"read"));
    EXPECT_EQ(0, Requests(L"write"));
    EXPECT_EQ(L"disconnect", bus->log.back());
    EXPECT_EQ((Texts{L"error UploadRequest failed, because DTM is not online!", L"uploaded",
                     L"error DownloadRequest failed, because DTM is not online!", L"downloaded",
                     L"communication released", L"released"}),
              Answers());
    EXPECT_EQ((std::vector{false, false}), frame->outcomes);
}

// The upload is then still on the frame application's stack.
TEST_P(OnlineAccess, TheFrameMayReleaseEverythingWhenItHearsOfAnAbortInMidUpload)
{
    Connect(true);
    InMidUpload([&] { LoseConnection(); });
    frame->on[L"online>communicationSet"] = [&] { Release(); };
    RequestUpload();
    ASSERT_TRUE(frame->Awaits(L"released"));
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
    EXPECT_EQ((Texts{L"error UploadRequest failed, because DTM is not online!", L"uploaded", L"released"}), Answers());
    EXPECT_EQ(std::vector{false}, frame->outcomes);
}

TEST_P(OnlineAccess, TheFrameMayTryAgainFromInsideTheFinishedCallback)
{
    Connect();
    InMidUpload([&] { LoseConnection(); });
    frame->on[L"uploaded"] = [&] { RequestUpload(); };
    RequestUpload();
    ASSERT_TRUE(PumpUntil([&] { return frame->outcomes.size() == 2; }));
    EXPECT_EQ((std::vector{false, true}), frame->outcomes);
    EXPECT_EQ(bus->records, DataSet());
}

INSTANTIATE_TEST_SUITE_P(, OnlineAccess, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "InsideTheCall" : "AfterTheCall"; });

} // namespace
