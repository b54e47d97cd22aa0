// The registered DTM through its FDT interfaces alone: transfers, diagnosis, and every way of ending a transfer early.

#include "tests/support/Project.h"
#include "tests/support/RelayScript.h"

namespace
{

using Values = std::map<ULONG, USHORT>;

constexpr ULONG LineFrequency = 1069;
// The parameter at whose read the tests step in. An upload that ends there has made 121 reads,
// while a whole one logs 242 requests.
constexpr ULONG Midway = 1120;

// The parameter says whether the relay answers inside the request call.
class OnlineAccess : public ::testing::TestWithParam<bool>, protected Project
{
protected:
    OnlineAccess()
    {
        Relay().answersInsideCall = GetParam();
        Relay().answersAfterTheEnd = true;
        // Every register starts at its parameter's upper limit, so an upload has known values to
        // bring.
        for (const DeviceParameter& parameter : DeviceParameterTable)
            Relay().registers[parameter.id] = LimitsOf(parameter).second;
    }

    void OpenOnline(FdtVersion version = FdtVersion::Fdt12)
    {
        ASSERT_OK(OpenNew(version));
        ASSERT_OK(Connect());
        // Drops what connecting has logged, so the tests count the requests of their transfers
        // alone.
        Relay().log.clear();
    }

    void TearDown() override
    {
        // The order matters: references can only be counted once the DTM is closed and both DLLs
        // have nothing left alive. The one that remains is the frame's own, so nobody has kept the
        // frame.
        EXPECT_OK(Close());
        EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
        EXPECT_EQ(1u, ReferencesTo(AsUnknown(&Frame())));
        EXPECT_FALSE(HasStalled());
    }

    void Release()
    {
        // Communication is released first, then the DTM itself. Tests call this from inside the
        // frame's callbacks too, with a transfer barely over.
        EXPECT_TRUE(Grants(Dtm(), &IDtm::ReleaseCommunication));
        EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToRelease));
        Detach();
    }

    void RequestUpload() { EXPECT_OK(Start(Transfer::Upload, upload)); }
    void RequestDownload() { EXPECT_OK(Start(Transfer::Download, download)); }

    // The frame application acts while the upload waits for a response.
    void InMidUpload(const RelayScript::Action& act)
    {
        GetParam() ? script.Inside(ReadOf(Midway), act) : script.While(ReadOf(Midway), act);
    }

    // What ends a request, and the errors.
    Texts Answers() const
    {
        // Keeps entries such as "uploaded", "downloaded", "communication released" and those that
        // start with "error"; changes of state such as "online>communicationSet" are left out.
        Texts answers = heard;
        std::erase_if(answers, [](const std::wstring& entry) {
            return !entry.starts_with(L"error") && !entry.ends_with(L"loaded") && !entry.ends_with(L"released");
        });
        return answers;
    }

    std::wstring Diagnose(decltype(&IDtmOnlineDiagnosis::Compare) question) const
    {
        Bstr text;
        EXPECT_OK((*As<IDtmOnlineDiagnosis>().*question)(text.put()));
        // Takes the first attribute of any element directly below FDT, whatever its name, since
        // the two questions answer with different ones. An answer without any makes at() throw.
        return Selected(Parsed(text), L"FDT/*/@*").at(0);
    }

    std::wstring Comparison() const { return Diagnose(&IDtmOnlineDiagnosis::Compare); }
    std::wstring DeviceStatus() const { return Diagnose(&IDtmOnlineDiagnosis::GetDeviceStatus); }

    RelayScript script{Relay()};
    Bstr upload, download; // the last invoke ids
};

TEST_P(OnlineAccess, UploadEditDownloadAndCompare)
{
    OpenOnline();
    const Values relay = Relay().registers;
    RequestUpload();
    ASSERT_TRUE(Awaits(L"uploaded"));
    EXPECT_EQ(242u, Relay().log.size());
    EXPECT_EQ(relay, DataSet());
    EXPECT_EQ(L"equal", Comparison());

    EXPECT_OK(SetValue(LineFrequency, 50));
    EXPECT_EQ(L"notEqual", Comparison());
    // The edit has changed the data set alone; the device gets it only with the download.
    EXPECT_EQ(relay, Relay().registers);

    Relay().log.clear();
    RequestDownload();
    ASSERT_TRUE(Awaits(L"downloaded"));
    EXPECT_EQ(182u, Relay().log.size());
    EXPECT_EQ(50, Relay().registers[LineFrequency]);
    EXPECT_EQ(DataSet(), Relay().registers);
    EXPECT_EQ(L"equal", Comparison());
    EXPECT_EQ(L"ok", DeviceStatus());

    EXPECT_EQ((Texts{L"uploaded", L"downloaded"}), Answers());
    EXPECT_EQ((std::vector{true, true}), outcomes);
    EXPECT_EQ(0, Relay().overlappingRequests);
}

TEST_P(OnlineAccess, DiagnosisConnectsFirstAndTellsOfADeviceThatDoesNotAnswer)
{
    OpenOnline();
    Relay().AbortConnections();
    Relay().connectFault = Fault::Refusal;
    EXPECT_EQ(L"dtmSpecific", Comparison());
    EXPECT_EQ(L"error", DeviceStatus());
    Relay().connectFault = Fault::None;
    // Nothing here connects again after the abort, so the diagnosis has to do it, now that the
    // relay accepts.
    EXPECT_EQ(L"ok", DeviceStatus());
    // Now the connection stands but a single read is refused, which is enough for an error.
    script.Fail(ReadOf(Midway), Fault::Refusal);
    EXPECT_EQ(L"error", DeviceStatus());
}

TEST_P(OnlineAccess, ACancelledUploadEndsAtOnceUnansweredAndChangesNothing)
{
    OpenOnline();
    const Values before = DataSet();
    // Captured by reference, because upload has no id before RequestUpload below.
    InMidUpload([&] { EXPECT_OK(Cancel(upload)); });
    RequestUpload();
    // Its end serves as the sign that the cancelled upload is over: had that one an answer to
    // give, it would be among Answers by then.
    RequestDownload();
    ASSERT_TRUE(Awaits(L"downloaded"));
    EXPECT_EQ(121u, Relay().Reads());
    EXPECT_EQ(before, DataSet());
    EXPECT_EQ(Texts{L"downloaded"}, Answers());
    EXPECT_EQ(std::vector{true}, outcomes);
}

TEST_P(OnlineAccess, CancellingAWaitingDownloadLeavesTheRunningUploadAlone)
{
    OpenOnline();
    InMidUpload([&] {
        RequestDownload();
        EXPECT_OK(Cancel(download));
        // Cancelling an id that belongs to no transfer succeeds and changes nothing.
        EXPECT_OK(Cancel(L"unknown"));
    });
    RequestUpload();
    ASSERT_TRUE(Awaits(L"uploaded"));
    // Goes offline so that the download would have to show itself if it were still waiting. No
    // write and no "downloaded" mean that it never began.
    ASSERT_OK(Disconnect());
    EXPECT_EQ(0u, Relay().Writes());
    EXPECT_EQ((Texts{L"uploaded", L"communication released"}), Answers());
    EXPECT_EQ(std::vector{true}, outcomes);
}

TEST_P(OnlineAccess, ReleasingTheCommunicationEndsTheTransfersFirst)
{
    OpenOnline();
    const Values before = DataSet();
    InMidUpload([&] {
        RequestDownload();
        EXPECT_TRUE(Grants(Dtm(), &IDtm::PrepareToReleaseCommunication));
    });
    // Runs inside the frame's callback, where the DTM is released at once, so its data set has to
    // be checked before that.
    on[L"communication released"] = [&] {
        EXPECT_EQ(before, DataSet());
        Release();
    };
    RequestUpload();
    ASSERT_TRUE(Awaits(L"released"));
    EXPECT_EQ(121u, Relay().Reads());
    EXPECT_EQ(0u, Relay().Writes());
    EXPECT_EQ(L"disconnect", Relay().log.back());
    // Both transfers, the running and the waiting one, report an error and their end before the
    // communication counts as released.
    EXPECT_EQ((Texts{L"error UploadRequest failed, because DTM is not online!", L"uploaded",
                     L"error DownloadRequest failed, because DTM is not online!", L"downloaded",
                     L"communication released", L"released"}),
              Answers());
    EXPECT_EQ((std::vector{false, false}), outcomes);
}

// The upload is then still on the frame application's stack.
TEST_P(OnlineAccess, TheFrameMayReleaseEverythingWhenItHearsOfAnAbortInMidUpload)
{
    OpenOnline(FdtVersion::Fdt121);
    InMidUpload([&] { Relay().AbortConnections(); });
    // The frame hears of the abort as this change of state and releases the DTM before returning
    // from the callback.
    on[L"online>communicationSet"] = [&] { Release(); };
    RequestUpload();
    ASSERT_TRUE(Awaits(L"released"));
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));

    // The upload tells of the abort itself when it gets its turn before the frame releases the DTM, which it does
    // after a response that comes after the call.
    const Texts answers = Answers();
    // Fatal, because the lines below index into the answers.
    ASSERT_EQ(3u, answers.size());
    EXPECT_EQ(GetParam() ? L"error UploadRequest failed, because DTM is not online!"
                         : L"error Reading \"P728 Number of  Words from the Slave to the Master\" failed: "
                           L"The connection was aborted",
              answers[0]);
    EXPECT_EQ((Texts{L"uploaded", L"released"}), Texts(answers.begin() + 1, answers.end()));
    EXPECT_EQ(std::vector{false}, outcomes);
}

TEST_P(OnlineAccess, TheFrameMayTryAgainFromInsideTheFinishedCallback)
{
    OpenOnline();
    InMidUpload([&] { Relay().AbortConnections(); });
    // The first upload has failed through the abort, yet the new one is accepted inside its
    // callback and succeeds, although the test itself never connects again.
    on[L"uploaded"] = [&] { RequestUpload(); };
    RequestUpload();
    ASSERT_TRUE(PumpUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ((std::vector{false, true}), outcomes);
    EXPECT_EQ(Relay().registers, DataSet());
}

// Runs each test twice, once for each setting of answersInsideCall.
INSTANTIATE_TEST_SUITE_P(, OnlineAccess, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "InsideTheCall" : "AfterTheCall"; });

} // namespace
