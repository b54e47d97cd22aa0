// Parameters and channels on their ways from one registered DTM to another.

#include "parameters/ParameterAccess.h"
#include "tests/support/Project.h"

namespace
{

// The dump query further down spells this id out as text, so both have to change together.
constexpr ULONG ServiceFactor = 1068;

// One module with two channels. The first channel has a tag, the second has none and shows up
// under a generated one, ChannelTag_M0_C1. The escaped characters have to come back decoded, as
// "Status & control" and "Status <1>".
constexpr wchar_t Modules[] = LR"(<Configuration><Module moduleId="7" name="Status &amp; control"><ChannelList>
    <DPChannel dataType="int" signalType="input" tag="Status &lt;1&gt;"><DpAddress bitLength="16"/></DPChannel>
    <DPChannel dataType="int" signalType="output"><DpAddress bitLength="16"/></DPChannel>
    </ChannelList></Module></Configuration>)";

struct Instance : Project
{
    // The index counts from one. The result of get_Item is not checked, because the caller that
    // walks the channels takes an empty pointer as the end of the collection.
    ComPtr<IFdtChannel> Channel(LONG index)
    {
        ComPtr<IFdtChannelCollection> channels;
        ComPtr<IFdtChannel> channel;
        Variant key(index);
        EXPECT_OK(As<IDtmChannel>()->GetChannels(channels.put()));
        channels->get_Item(&key, channel.put());
        return channel;
    }

    // The path and the tag of each channel, then the module and its channels in the parameter document.
    Texts ChannelsAsTheFrameSeesThem()
    {
        Texts seen;
        Bstr text;
        // Stops at the first index without a channel, so a data set without modules runs the body
        // zero times.
        for (LONG index = 1; const ComPtr<IFdtChannel> channel = Channel(index); ++index)
        {
            EXPECT_OK(channel->GetChannelPath(text.put()));
            seen.push_back(text.str());
            EXPECT_OK(channel->GetChannelParameters(Bstr(L"FDT").get(), nullptr, text.put()));
            // Each channel must have a tag attribute; at() throws when the selection is empty.
            seen.push_back(Selected(Parsed(text), L"FDT/FDTChannel/@fdt:tag").at(0));
        }
        EXPECT_OK(As<IDtmParameter>()->GetParameters(Bstr(L"FDT").get(), text.put()));
        for (const wchar_t* path :
             {L"//Module/fdt:VersionInformation/@name", L"//Module/fdt:ChannelReferences/*/@idref"})
            std::ranges::copy(Selected(Parsed(text), path), std::back_inserter(seen));
        return seen;
    }
};

class DataSetJourney : public ::testing::Test
{
protected:
    // Opens just the first instance. Each test opens the second one itself, either new or from
    // saved bytes.
    void SetUp() override { ASSERT_OK(first.OpenNew()); }

    HRESULT ConfigureModules()
    {
        return first.As<IxtFdtModuleManagement>()->SetModuleConfiguration(Bstr(Modules).get());
    }

    // Path and tag of each channel come first, then the module name and the two channel
    // references. The paths carry the prefix Motor1/, the references do not.
    const Texts moduleChannels{L"Motor1/ChannelId_M0_C0", L"Status <1>",       L"Motor1/ChannelId_M0_C1",
                               L"ChannelTag_M0_C1",       L"Status & control", L"ChannelId_M0_C0",
                               L"ChannelId_M0_C1"};
    Instance first;
    Instance second;
};

TEST_F(DataSetJourney, AParameterIsValidatedChangedDumpedImportedSavedAndLoaded)
{
    std::vector<ULONG> ids;
    EXPECT_OK(ReadParameterIds(first.Dtm(), ids));
    EXPECT_EQ(251u, ids.size());

    const auto validation = first.As<IxtFdtParameterValidation>();
    const Variant id(ServiceFactor);
    // 151 lies one above the upper limit of the service factor and 150 is the limit itself, so the
    // flag must change exactly between them.
    for (const auto& [value, invalid] : {std::pair{Variant(USHORT{151}), true}, {Variant(USHORT{150}), false}})
    {
        ULONG flags = 0;
        EXPECT_OK(validation->ValidateParameterValue(id, value, &flags));
        EXPECT_EQ(invalid, (flags & ParameterFlags::Invalid) != 0);
    }
    // The default is still there, so validating alone has not stored either value.
    EXPECT_EQ(L"VT_UI2 115", first.Value(ServiceFactor));
    EXPECT_TRUE(Grants(validation, &IxtFdtParameterValidation::ValidateAndChangeValue, id, Variant(USHORT{150})));

    Bstr dump;
    ASSERT_OK(first.As<IxtFdtParametersImportExport>()->ExportParameters(dump.put()));
    EXPECT_EQ(Texts{L"P406 Service Factor"}, Selected(Parsed(dump), L"PARAMETERS/Parameter[@id='1068']/@name"));
    ASSERT_OK(second.OpenNew());
    ASSERT_OK(second.As<IxtFdtParametersImportExport>()->ImportParameters(dump.get()));

    Instance third;
    // The third instance sees nothing but the bytes the second one saved, so 150 has to survive
    // both the dump and the stream.
    ASSERT_OK(third.OpenSaved(second.Saved()));
    EXPECT_EQ(L"VT_UI2 150", third.Value(ServiceFactor));
}

TEST_F(DataSetJourney, ModuleChannelsAreInWhatTheFrameSavesWhenAsked)
{
    EXPECT_EQ(Texts{}, first.ChannelsAsTheFrameSeesThem());
    first.Saved();
    Bytes saved;
    // The bytes are taken while the save request is being handled. The channels must therefore be
    // in the data set by then, not merely when the configuring call returns.
    first.on[L"save"] = [&] { saved = first.Saved(); };
    ASSERT_OK(ConfigureModules());

    EXPECT_EQ(moduleChannels, first.ChannelsAsTheFrameSeesThem());
    ASSERT_OK(second.OpenSaved(saved));
    EXPECT_EQ(moduleChannels, second.ChannelsAsTheFrameSeesThem());
}

TEST_F(DataSetJourney, ModuleChannelsReachAnotherInstanceThroughTheChangeDocument)
{
    ASSERT_OK(second.OpenNew());
    ASSERT_OK(ConfigureModules());
    first.Saved();
    // The notification is awaited while messages are pumped; its last argument is the change
    // document.
    ASSERT_TRUE(PumpUntil([&] { return first.Frame().Count(L"OnParameterChanged") > 0; }));

    const Bstr change(first.Frame().CallsOf(L"OnParameterChanged").back().arguments.back());
    ASSERT_OK(second.As<IFdtEvents>()->OnParameterChanged(second.SystemTag(), change.get()));
    EXPECT_EQ(moduleChannels, second.ChannelsAsTheFrameSeesThem());
}

TEST_F(DataSetJourney, AChannelDocumentFromTheFrameIsSaved)
{
    ASSERT_OK(ConfigureModules());
    first.Saved();
    Bytes saved;
    first.on[L"save"] = [&] { saved = first.Saved(); };

    // Channel 1 is the tagged one. Replacing the word in the raw document text leaves the escaped
    // "<1>" beside it as it was.
    const ComPtr<IFdtChannel> channel = first.Channel(1);
    Bstr document;
    channel->GetChannelParameters(nullptr, nullptr, document.put());
    document = Bstr(ReplaceAll(document, L"Status", L"Assigned"));
    EXPECT_FALSE(Grants(channel, &IFdtChannel::SetChannelParameters, nullptr, nullptr, Bstr(L"<FDT/>").get()));
    EXPECT_TRUE(Grants(channel, &IFdtChannel::SetChannelParameters, nullptr, nullptr, document.get()));

    ASSERT_OK(second.OpenSaved(saved));
    // Element 0 is the path of the first channel, element 1 its tag.
    EXPECT_EQ(L"Assigned <1>", second.ChannelsAsTheFrameSeesThem().at(1));
}

TEST_F(DataSetJourney, ADamagedChannelBlockIsRefusedAndTheWholeOneStillLoads)
{
    ASSERT_OK(ConfigureModules());
    const Bytes saved = first.Saved();
    // The literal's terminating null belongs to the span: 16 characters of two bytes make 32, and
    // the search has to match all of them.
    const auto name = std::as_bytes(std::span(L"ChannelId_M0_C0"));
    const std::size_t firstName =
        std::ranges::search(std::as_bytes(std::span(saved)), name).begin() - std::as_bytes(std::span(saved)).begin();

    // Offsets are relative to the first channel name. The byte just before it is the highest of
    // the little-endian length, and the one four bytes earlier the highest of the channel count,
    // so 0x7F there turns the count 2 into 0x7F000002.
    const std::pair<const char*, std::size_t> places[] = {
        {"channel count", firstName - sizeof(ULONG) - 1},
        {"name length", firstName - 1},
        {"class id", firstName + name.size() + sizeof(ULONG)},
    };
    for (const auto& [what, offset] : places)
    {
        // Every round starts from the whole bytes, so exactly one byte is wrong at a time.
        Bytes damaged = saved;
        damaged.at(offset) = 0x7F;
        EXPECT_TRUE(FAILED(second.Load(damaged))) << what;
    }
    // The same instance that refused the three damaged blocks must still load the whole one.
    ASSERT_OK(second.OpenSaved(saved));
    EXPECT_EQ(moduleChannels, second.ChannelsAsTheFrameSeesThem());
}

TEST(ModuleChannels, KeepNeitherTheDtmNorTheirDllAlive)
{
    ComPtr<IFdtChannel> channel;
    {
        Instance instance;
        ASSERT_OK(instance.OpenNew());
        ASSERT_OK(instance.As<IxtFdtModuleManagement>()->SetModuleConfiguration(Bstr(Modules).get()));
        channel = instance.Channel(1);
    }
    // The channel is still held here, yet the DTM's DLL must report that it can be unloaded.
    EXPECT_TRUE(PumpUntil([] { return CallEntryPoint(L"QMR07_R20A.dll", "DllCanUnloadNow") == S_OK; }));
    Bstr path;
    // With its DTM gone, the channel has to answer with an error instead of reaching for the
    // destroyed object.
    EXPECT_RESULT(E_UNEXPECTED, channel->GetChannelPath(path.put()));
    channel.reset();
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
}

} // namespace
