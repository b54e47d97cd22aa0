// Parameters and channels on their ways from one registered DTM to another.

#include "foundation/Streams.h"
#include "parameters/ParameterAccess.h"
#include "tests/dtm/ScriptedFrame.h"

namespace
{

using namespace scripted;

constexpr ULONG ServiceFactor = 1068;

constexpr wchar_t Modules[] = LR"(<Configuration><Module moduleId="7" name="Status &amp; control"><ChannelList>
    <DPChannel dataType="int" signalType="input" tag="Status &lt;1&gt;"><DpAddress bitLength="16"/></DPChannel>
    <DPChannel dataType="int" signalType="output"><DpAddress bitLength="16"/></DPChannel>
    </ChannelList></Module></Configuration>)";

class ListeningFrame : public Frame
{
public:
    STDMETHODIMP OnParameterChanged(BSTR, BSTR document) override
    {
        change = Bstr(document);
        return S_OK;
    }

    Bstr change;
};

struct Instance : Project
{
    Instance() : Project(RegisteredDtm()) { frame = listener; }

    std::vector<BYTE> Save()
    {
        const ComPtr<IStream> stream = MakeMemoryStream();
        Variant bytes;
        EXPECT_OK(dtm.As<IPersistStreamInit>()->Save(stream.get(), TRUE));
        EXPECT_OK(StreamToSafeArray(stream.get(), bytes));
        return {ElementsOf<BYTE>(bytes).begin(), ElementsOf<BYTE>(bytes).end()};
    }

    bool Open(std::span<const BYTE> saved)
    {
        return dtm.As<IPersistStreamInit>()->Load(MakeMemoryStream(saved).get()) == S_OK && Environment() && Config();
    }

    std::wstring ValueOf(ULONG id)
    {
        Variant value;
        EXPECT_OK(ReadParameterAttribute(dtm.get(), id, ParInfoAttribute::Value, value));
        return Describe(value);
    }

    ComPtr<IFdtChannel> Channel(LONG index)
    {
        ComPtr<IFdtChannelCollection> channels;
        ComPtr<IFdtChannel> channel;
        Variant key(index);
        EXPECT_OK(dtm.As<IDtmChannel>()->GetChannels(channels.put()));
        channels->get_Item(&key, channel.put());
        return channel;
    }

    // The path and the tag of each channel, then the module and its channels in the parameter document.
    Texts ChannelsAsTheFrameSeesThem()
    {
        Texts seen;
        Bstr text;
        for (LONG index = 1; const ComPtr<IFdtChannel> channel = Channel(index); ++index)
        {
            EXPECT_OK(channel->GetChannelPath(text.put()));
            seen.push_back(text.str());
            EXPECT_OK(channel->GetChannelParameters(Bstr(L"FDT").get(), nullptr, text.put()));
            seen.push_back(Selected(Parsed(text), L"FDT/FDTChannel/@fdt:tag").at(0));
        }
        EXPECT_OK(dtm.As<IDtmParameter>()->GetParameters(Bstr(L"FDT").get(), text.put()));
        for (const wchar_t* path :
             {L"//Module/fdt:VersionInformation/@name", L"//Module/fdt:ChannelReferences/*/@idref"})
            std::ranges::copy(Selected(Parsed(text), path), std::back_inserter(seen));
        return seen;
    }

    const ComPtr<ListeningFrame> listener = MakeObject<ListeningFrame>();
};

class DataSetJourney : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(first.ConfigureNew()); }

    HRESULT ConfigureModules()
    {
        return first.dtm.As<IxtFdtModuleManagement>()->SetModuleConfiguration(Bstr(Modules).get());
    }

    const Texts moduleChannels{L"Motor1/ChannelId_M0_C0", L"Status <1>",       L"Motor1/ChannelId_M0_C1",
                               L"ChannelTag_M0_C1",       L"Status & control", L"ChannelId_M0_C0",
                               L"ChannelId_M0_C1"};
    Instance first;
    Instance second;
};

TEST_F(DataSetJourney, AParameterIsValidatedChangedDumpedImportedSavedAndLoaded)
{
    std::vector<ULONG> ids;
    EXPECT_OK(ReadParameterIds(first.dtm.get(), ids));
    EXPECT_EQ(251u, ids.size());

    const auto validation = first.dtm.As<IxtFdtParameterValidation>();
    const Variant id(ServiceFactor);
    for (const auto& [value, invalid] : {std::pair{Variant(USHORT{151}), true}, {Variant(USHORT{150}), false}})
    {
        ULONG flags = 0;
        EXPECT_OK(validation->ValidateParameterValue(id, value, &flags));
        EXPECT_EQ(invalid, (flags & ParameterFlags::Invalid) != 0);
    }
    EXPECT_EQ(L"VT_UI2 115", first.ValueOf(ServiceFactor));
    EXPECT_TRUE(Grants(validation, &IxtFdtParameterValidation::ValidateAndChangeValue, id, Variant(USHORT{150})));

    Bstr dump;
    ASSERT_OK(first.dtm.As<IxtFdtParametersImportExport>()->ExportParameters(dump.put()));
    EXPECT_EQ(Texts{L"P406 Service Factor"}, Selected(Parsed(dump), L"PARAMETERS/Parameter[@id='1068']/@name"));
    ASSERT_TRUE(second.ConfigureNew());
    ASSERT_OK(second.dtm.As<IxtFdtParametersImportExport>()->ImportParameters(dump.get()));

    Instance third;
    ASSERT_TRUE(third.Open(second.Save()));
    EXPECT_EQ(L"VT_UI2 150", third.ValueOf(ServiceFactor));
}

TEST_F(DataSetJourney, ModuleChannelsAreInWhatTheFrameSavesWhenAsked)
{
    EXPECT_EQ(Texts{}, first.ChannelsAsTheFrameSeesThem());
    first.Save();
    std::vector<BYTE> saved;
    first.frame->on[L"save"] = [&] { saved = first.Save(); };
    ASSERT_OK(ConfigureModules());

    EXPECT_EQ(moduleChannels, first.ChannelsAsTheFrameSeesThem());
    ASSERT_TRUE(second.Open(saved));
    EXPECT_EQ(moduleChannels, second.ChannelsAsTheFrameSeesThem());
}

TEST_F(DataSetJourney, ModuleChannelsReachAnotherInstanceThroughTheChangeDocument)
{
    ASSERT_TRUE(second.ConfigureNew());
    ASSERT_OK(ConfigureModules());
    first.Save();
    ASSERT_TRUE(PumpUntil([&] { return !first.listener->change.empty(); }));

    ASSERT_OK(second.dtm.As<IFdtEvents>()->OnParameterChanged(second.tag.get(), first.listener->change.get()));
    EXPECT_EQ(moduleChannels, second.ChannelsAsTheFrameSeesThem());
}

TEST_F(DataSetJourney, AChannelDocumentFromTheFrameIsSaved)
{
    ASSERT_OK(ConfigureModules());
    first.Save();
    std::vector<BYTE> saved;
    first.frame->on[L"save"] = [&] { saved = first.Save(); };

    const ComPtr<IFdtChannel> channel = first.Channel(1);
    Bstr document;
    channel->GetChannelParameters(nullptr, nullptr, document.put());
    document = Bstr(ReplaceAll(document, L"Status", L"Assigned"));
    EXPECT_FALSE(Grants(channel, &IFdtChannel::SetChannelParameters, nullptr, nullptr, Bstr(L"<FDT/>").get()));
    EXPECT_TRUE(Grants(channel, &IFdtChannel::SetChannelParameters, nullptr, nullptr, document.get()));

    ASSERT_TRUE(second.Open(saved));
    EXPECT_EQ(L"Assigned <1>", second.ChannelsAsTheFrameSeesThem().at(1));
}

TEST_F(DataSetJourney, ADamagedChannelBlockIsRefusedAndTheWholeOneStillLoads)
{
    ASSERT_OK(ConfigureModules());
    const std::vector<BYTE> saved = first.Save();
    const auto name = std::as_bytes(std::span(L"ChannelId_M0_C0"));
    const std::size_t firstName =
        std::ranges::search(std::as_bytes(std::span(saved)), name).begin() - std::as_bytes(std::span(saved)).begin();

    const std::pair<const char*, std::size_t> places[] = {
        {"channel count", firstName - sizeof(ULONG) - 1},
        {"name length", firstName - 1},
        {"class id", firstName + name.size() + sizeof(ULONG)},
    };
    for (const auto& [what, offset] : places)
    {
        std::vector<BYTE> damaged = saved;
        damaged.at(offset) = 0x7F;
        EXPECT_TRUE(FAILED(second.dtm.As<IPersistStreamInit>()->Load(MakeMemoryStream(damaged).get()))) << what;
    }
    ASSERT_TRUE(second.Open(saved));
    EXPECT_EQ(moduleChannels, second.ChannelsAsTheFrameSeesThem());
}

TEST(ModuleChannels, KeepNeitherTheDtmNorTheirDllAlive)
{
    ComPtr<IFdtChannel> channel;
    {
        Instance instance;
        ASSERT_TRUE(instance.ConfigureNew());
        ASSERT_OK(instance.dtm.As<IxtFdtModuleManagement>()->SetModuleConfiguration(Bstr(Modules).get()));
        channel = instance.Channel(1);
    }
    EXPECT_TRUE(PumpUntil([] { return CallEntryPoint(L"QMR07_R20A.dll", "DllCanUnloadNow") == S_OK; }));
    Bstr path;
    EXPECT_RESULT(E_UNEXPECTED, channel->GetChannelPath(path.put()));
    channel.reset();
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
}

} // namespace
