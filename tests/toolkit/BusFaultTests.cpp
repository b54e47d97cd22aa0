// Uploads and downloads of the registered DTM, as the frame application sees them, on a bus that fails.

#include "parameters/DeviceTable.h"
#include "parameters/ParameterAccess.h"
#include "tests/communication/ScriptedBus.h"
#include "tests/dtm/ScriptedFrame.h"

#include <regex>

namespace
{

using namespace scripted;
using client::ScriptedBus;
using Action = ScriptedBus::Action;

struct Fault
{
    const char* name;
    const wchar_t* reason; // a part of the message
    bool onlyReads;
    bool (*inject)(ScriptedBus& bus, const Action& answer);
};

bool AnswerWith(ScriptedBus& bus, const Action& answer, const wchar_t* what, const wchar_t* replacement)
{
    bus.rewriteNext = [=](const std::wstring& body) {
        return what ? std::regex_replace(body, std::wregex(what), replacement) : replacement;
    };
    bus.Later(answer);
    return true;
}

const Fault Faults[] = {
    {"DpV1Error", L"Access denied", false,
     [](auto& bus, auto& answer) { return AnswerWith(bus, answer, L"errorCode='00'", L"errorCode='0080B600'"); }},
    {"CommunicationError", L"noConnection", false,
     [](auto& bus, auto& answer) {
         return AnswerWith(bus, answer, nullptr,
                           L"<fdt:CommunicationError communicationError='noConnection' tag='t'/>");
     }},
    {"Malformed", L"Invalid response", false,
     [](auto& bus, auto& answer) { return AnswerWith(bus, answer, nullptr, L"<ReadResponse"); }},
    {"OtherIndex", L"another record", false,
     [](auto& bus, auto& answer) { return AnswerWith(bus, answer, L"index='\\d+'", L"index='255'"); }},
    {"ShortRecord", L"Larger transaction result", true,
     [](auto& bus, auto& answer) { return AnswerWith(bus, answer, L"byteArray='..", L"byteArray='"); }},
    {"Refused", L"refused", false, [](auto&, auto&) { return false; }},
    {"Abort", L"aborted", false,
     [](ScriptedBus& bus, const Action&) {
         bus.Later([&] { bus.callback->OnAbort(Bstr(L"R").get()); });
         return true;
     }},
    {"Silence", L"No response", false, [](auto&, auto&) { return true; }},
};

std::wstring RecordOf(const DeviceParameter& parameter)
{
    return FormatBSTR(L"%u/%u", parameter.Slot(), parameter.Index()).str();
}

std::vector<DeviceParameter> ParametersOf(bool upload)
{
    std::vector parameters(std::begin(DeviceParameterTable), std::end(DeviceParameterTable));
    std::erase_if(parameters, [&](const DeviceParameter& parameter) { return !upload && !parameter.writable; });
    return parameters;
}

class BusFaults : public ::testing::TestWithParam<Fault>, protected Project
{
protected:
    BusFaults() : Project(RegisteredDtm()) {}

    void SetUp() override
    {
        ASSERT_TRUE(ConfigureNew());
        ASSERT_TRUE(Grants(dtm, &IDtm::SetCommunication, bus.get()));
    }

    void TearDown() override
    {
        EXPECT_TRUE(Grants(dtm, &IDtm::PrepareToReleaseCommunication));
        EXPECT_TRUE(frame->Awaits(L"communication released"));
        EXPECT_TRUE(Grants(dtm, &IDtm::ReleaseCommunication));
    }

    // Valid values that differ from the data set's wherever they can.
    void ChangeTheDevice()
    {
        for (const DeviceParameter& parameter : DeviceParameterTable)
        {
            const auto& entries = parameter.values.entries;
            const USHORT low = entries.empty() ? parameter.values.minimum : entries.front().value;
            const USHORT high = entries.empty() ? parameter.values.maximum : entries.back().value;
            bus->records[RecordOf(parameter)] = FormatBSTR(L"%04X", ValueOf(parameter) == low ? high : low).str();
        }
    }

    ULONG ValueOf(const DeviceParameter& parameter) const
    {
        ULONG value = MAXULONG32;
        ReadParameterAttribute(dtm.get(), parameter.id, ParInfoAttribute::Value, value);
        return value;
    }

    std::map<std::wstring, std::wstring> DataSet() const
    {
        std::map<std::wstring, std::wstring> records;
        for (const DeviceParameter& parameter : DeviceParameterTable)
            records[RecordOf(parameter)] = FormatBSTR(L"%04X", ValueOf(parameter)).str();
        return records;
    }

    // Answers the error messages.
    Texts Transfer(bool upload, bool succeeds)
    {
        frame->TakeHeard();
        frame->outcomes.clear();
        bus->log.clear();
        const auto request = upload ? &IDtmOnlineParameter::UploadRequest : &IDtmOnlineParameter::DownloadRequest;
        EXPECT_TRUE(Grants(dtm.As<IDtmOnlineParameter>(), request, Bstr(L"id").get(), Bstr(L"FDT").get()));
        EXPECT_TRUE(frame->Awaits(upload ? L"uploaded" : L"downloaded"));
        EXPECT_TRUE(frame->Awaits(L"progress  0 hidden"));
        EXPECT_EQ(frame->outcomes, std::vector{succeeds});

        Texts errors = frame->heard;
        std::erase_if(errors, [](const std::wstring& entry) { return !entry.starts_with(L"error "); });
        return errors;
    }

    void ExpectFailureAt(bool upload, std::size_t position)
    {
        const DeviceParameter parameter = ParametersOf(upload)[position];
        SCOPED_TRACE(std::wstring(upload ? L"upload at " : L"download at ") + parameter.name);
        ChangeTheDevice();
        const auto before = DataSet();
        const std::wstring record = RecordOf(parameter);
        bus->script[upload ? L"read " + record : L"write " + record + L' ' + before.at(record)] =
            [&](const Action& answer) { return GetParam().inject(*bus, answer); };

        const Texts errors = Transfer(upload, false);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].find(parameter.name) != std::wstring::npos) << errors[0];
        EXPECT_TRUE(errors[0].find(GetParam().reason) != std::wstring::npos) << errors[0];
        EXPECT_EQ(bus->log.size(), position + 1);
        EXPECT_EQ(DataSet(), before);
        EXPECT_EQ(std::ranges::count(frame->heard, L"lock"), std::ranges::count(frame->heard, L"unlock"));
    }

    void ExpectSuccess(bool upload)
    {
        EXPECT_EQ(Transfer(upload, true), Texts{});
        std::erase(bus->log, L"connect");
        EXPECT_EQ(bus->log.size(), upload ? 242u : 182u);
        const auto dataSet = DataSet();
        for (const DeviceParameter& parameter : ParametersOf(upload))
            EXPECT_EQ(dataSet.at(RecordOf(parameter)), bus->records[RecordOf(parameter)]) << parameter.id;

        EXPECT_TRUE(std::ranges::any_of(frame->heard, [&](const std::wstring& entry) {
            return entry.starts_with(upload ? L"progress Upload Parameters" : L"progress Download Parameters");
        }));

        // No batch was left open if the frame application is asked to save.
        EXPECT_TRUE(!upload || frame->Awaits(L"save"));
        ComPtr<IStream> stream;
        ASSERT_OK(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
        ASSERT_OK(dtm.As<IPersistStreamInit>()->Save(stream.get(), TRUE));
    }

    ComPtr<ScriptedBus> bus = MakeObject<ScriptedBus>();
};

TEST_P(BusFaults, EndTheTransferWithOneMessageAndTheNextOneWorks)
{
    for (const bool upload : {false, true})
    {
        if (!upload && GetParam().onlyReads)
            continue;
        const std::size_t count = ParametersOf(upload).size();
        for (const std::size_t position : {std::size_t{0}, count / 2, count - 1})
        {
            ExpectFailureAt(upload, position);
            ExpectSuccess(upload);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, BusFaults, ::testing::ValuesIn(Faults), [](const auto& test) { return test.param.name; });

} // namespace
