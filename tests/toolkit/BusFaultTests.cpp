// Uploads and downloads of the registered DTM, as the frame application sees them, on a bus that fails.

#include "tests/support/Project.h"
#include "tests/support/RelayScript.h"

namespace
{

using Values = std::map<ULONG, USHORT>;

struct Case
{
    // Becomes part of the test's name, so it has to be unique and made of characters that
    // GoogleTest allows there.
    const char* name;
    Fault fault;
    const wchar_t* reason; // a part of the message
    // Differs from the reason for ShortRecord alone, where a read and a write fail with different
    // messages.
    const wchar_t* reasonOfWrite = reason;
};

const Case Cases[] = {
    {"DpV1Error", Fault::DpV1Error, L"Resource busy"},
    {"CommunicationError", Fault::CommunicationError, L"timeout"},
    {"Malformed", Fault::MalformedResponse, L"Invalid response"},
    {"OtherIndex", Fault::WrongIndex, L"another record"},
    {"ShortRecord", Fault::ShortRecord, L"Larger transaction result", L"Write length error"},
    {"Refused", Fault::Refusal, L"refused"},
    {"Abort", Fault::Abort, L"aborted"},
    {"Silence", Fault::Silence, L"No response"},
};

// Keeps the order of the table. ExpectFailureAt relies on it when it takes a position for the
// number of requests that come before the failing one.
std::vector<DeviceParameter> ParametersOf(Transfer transfer)
{
    std::vector parameters(std::begin(DeviceParameterTable), std::end(DeviceParameterTable));
    if (transfer == Transfer::Download)
        std::erase_if(parameters, [](const DeviceParameter& parameter) { return !parameter.writable; });
    return parameters;
}

class BusFaults : public ::testing::TestWithParam<Case>, protected Project
{
protected:
    void SetUp() override
    {
        ASSERT_OK(OpenNew());
        ASSERT_OK(Connect());
    }

    // Answers the error messages.
    Texts Perform(Transfer transfer, HRESULT expected)
    {
        TakeHeard();
        // From here on the log holds the requests of this transfer alone, so the callers can count
        // them.
        Relay().log.clear();
        EXPECT_RESULT(expected, Project::Run(transfer));
        EXPECT_TRUE(Awaits(L"progress  0 hidden"));
        // The end is announced exactly once, after a failure as well as after a success.
        EXPECT_EQ(TimesHeard(transfer == Transfer::Upload ? L"uploaded" : L"downloaded"), 1);

        // Filters a copy, because the callers go on to look for other entries in heard.
        Texts errors = heard;
        std::erase_if(errors, [](const std::wstring& entry) { return !entry.starts_with(L"error "); });
        return errors;
    }

    void ExpectFailureAt(Transfer transfer, std::size_t position)
    {
        const bool upload = transfer == Transfer::Upload;
        const DeviceParameter failing = ParametersOf(transfer)[position];
        SCOPED_TRACE(std::wstring(upload ? L"upload at " : L"download at ") + failing.name);

        // The relay gets valid values that differ from the data set's wherever they can.
        const Values before = DataSet();
        for (const DeviceParameter& parameter : DeviceParameterTable)
        {
            const auto [low, high] = LimitsOf(parameter);
            // With limits 1 and 5, a 1 in the data set puts 5 into the relay, and a 3 or 5 puts 1
            // there. Without this difference, an upload that stored values before it failed could
            // go unnoticed.
            Relay().registers[parameter.id] = before.at(parameter.id) == low ? high : low;
        }
        // A write is named with its value, so the script has to know what the data set will send;
        // a read is named by its id alone.
        script.Fail(upload ? ReadOf(failing.id) : WriteOf(failing.id, before.at(failing.id)), GetParam().fault);

        const Texts errors = Perform(transfer, E_FAIL);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_PRED_FORMAT2(::testing::IsSubstring, failing.name, errors[0]);
        EXPECT_PRED_FORMAT2(::testing::IsSubstring, upload ? GetParam().reason : GetParam().reasonOfWrite, errors[0]);
        // One request for each parameter before the failing one, and that one itself: a failure at
        // position 0 leaves 1 entry. Nothing may follow the fault.
        EXPECT_EQ(Relay().log.size(), position + 1);
        EXPECT_EQ(DataSet(), before);
        EXPECT_EQ(TimesHeard(L"lock"), TimesHeard(L"unlock"));
        EXPECT_FALSE(Frame().locked);
    }

    void ExpectSuccess(Transfer transfer)
    {
        const bool upload = transfer == Transfer::Upload;

        // What silence withheld comes while another request waits for its response.
        script.While(upload ? ReadOf(Bystander) : WriteOf(Bystander, DataSet().at(Bystander)),
                     [&] { Relay().SendLateResponses(); });
        EXPECT_EQ(Perform(transfer, S_OK), Texts{});
        // A transfer may have to connect again first, which is not one of the requests counted
        // next.
        std::erase(Relay().log, L"connect");
        // One request for each parameter. These totals have to follow when parameters are added to
        // the table or change whether they are writable.
        EXPECT_EQ(Relay().log.size(), upload ? 242u : 182u);
        // An upload brings the data set to the relay's values and a download the relay to the data
        // set's, so one comparison serves both.
        const Values dataSet = DataSet();
        for (const DeviceParameter& parameter : ParametersOf(transfer))
            EXPECT_EQ(dataSet.at(parameter.id), Relay().registers[parameter.id]) << parameter.id;

        EXPECT_TRUE(std::ranges::any_of(heard, [&](const std::wstring& entry) {
            return entry.starts_with(upload ? L"progress Upload Parameters" : L"progress Download Parameters");
        }));

        // No batch was left open if the frame application is asked to save.
        EXPECT_TRUE(!upload || Awaits(L"save"));
        Saved();
    }

    // Its request is the one during which late responses arrive. It has to be writable, since
    // downloads use it too.
    static constexpr ULONG Bystander = 1065;
    // The relay belongs to the base class, so it exists before the script and outlives it.
    RelayScript script{Relay()};
};

TEST_P(BusFaults, EndTheTransferWithOneMessageAndTheNextOneWorks)
{
    std::vector<bool> expected;
    for (const Transfer transfer : {Transfer::Download, Transfer::Upload})
    {
        const std::size_t count = ParametersOf(transfer).size();
        // The first, a middle and the last parameter: 0, 121 and 241 of the 242 in an upload. A
        // success follows each failure in the same project, so anything that a fault leaves behind
        // shows there.
        for (const std::size_t position : {std::size_t{0}, count / 2, count - 1})
        {
            ExpectFailureAt(transfer, position);
            ExpectSuccess(transfer);
            expected.insert(expected.end(), {false, true});
        }
    }
    EXPECT_OK(Close());
    // Two directions with three positions each give six pairs of a failed and a successful
    // transfer, in this order.
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(Relay().overlappingRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(, BusFaults, ::testing::ValuesIn(Cases), [](const auto& test) { return test.param.name; });

} // namespace
