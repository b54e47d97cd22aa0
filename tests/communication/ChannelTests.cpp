/*
 * Tests the channel container together with module management and the parameter handler, all three
 * combined in one small COM object that stands on a fake DTM core and a fake frame application. A
 * test opens channels by name, from a module configuration, from parameters, from a collection
 * text or from a stored stream, then reads back their names, documents, paths or saved bytes. Many
 * tests carry channels from one such object to a second one, so that whatever passes between them
 * must have gone through the stored form. The fake core supplies the state that permits or refuses
 * a call, and counts modifications, messages and open batches.
 */
#include "communication/ChannelProtocol.h"
#include "communication/xtFDT_ModuleManagementImpl.h"
#include "foundation/GuidText.h"
#include "foundation/Streams.h"
#include "foundation/Text.h"
#include "parameters/DeviceParameters.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/ComServer.h"
#include "tests/support/FailingStream.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

#include <set>

namespace
{

using Bytes = std::vector<BYTE>;
using Names = std::vector<std::wstring>;

// The second module has no id, name or configuration, and its middle channel has no DpAddress.
// That channel is left out of the result but still uses up a number, so the tests expect M1_C0 and
// M1_C2 without M1_C1.
constexpr wchar_t TwoModules[] = LR"(<Configuration>
    <Module moduleId="7" name="In &amp; out" config="1&quot;0"><ChannelList>
      <DPChannel dataType="byte" signalType="input" tag=""><DpAddress bitLength="8"/></DPChannel>
      <DPChannel dataType="int" signalType="output" tag="a&quot;&lt;b"><DpAddress bitLength="16"/></DPChannel>
    </ChannelList></Module>
    <Module><ChannelList>
      <DPChannel dataType="byte" signalType="input"><DpAddress bitLength="8"/></DPChannel>
      <DPChannel dataType="byte" signalType="input"/>
      <DPChannel dataType="byte" signalType="Input"><DpAddress bitLength="1"/></DPChannel>
    </ChannelList></Module></Configuration>)";

// A frame application that knows below which channel paths it has put a DTM.
class Topology : public FdtDual<IFdtContainer>, public FdtDual<IFdtTopology>
{
public:
    using Interfaces = InterfaceList<IFdtContainer, IFdtTopology>;

    // Holds whole paths, that is the DTM's own path, a slash and the channel's name, as in
    // Motor1/ChannelId_M0_C1. A bare channel name would never match.
    std::set<std::wstring> occupied;

    // A path that is not occupied still gets a well-formed answer, only with an empty tag list, so
    // the caller has to look for a DtmSystemTag and not just at the result. The caller owns the
    // returned string.
    STDMETHODIMP GetChildNodes(BSTR, BSTR path, BSTR* list) override
    {
        const std::wstring children = occupied.contains(path) ? L"<DtmSystemTag systemTag='child'/>" : L"";
        *list = Bstr(L"<FDT><DtmChildList><DtmSystemTagList>" + children + L"</DtmSystemTagList></DtmChildList></FDT>")
                    .detach();
        return S_OK;
    }

    STDMETHODIMP SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlSchemaPath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetParentNodes(BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateChild(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteChild(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDtmForSystemTag(BSTR, IDtm**) override { return E_NOTIMPL; }
    STDMETHODIMP GetDtmInfoList(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP MoveChild(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDtmForSystemTag(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// Gives every parameter a channel, whose document is its DP-V1 index.
struct IndexProtocol final : ChannelProtocol
{
    // Reads the index as text, because GetChannelParameters hands the same data back as the
    // document. A parameter whose address has no such attribute gets no channel.
    bool DescribeChannel(IXMLDOMNode* address, Variant& data) override
    {
        return SUCCEEDED(ReadXPathValue(address, L"DpV1Address/@index", data, VT_BSTR));
    }
    HRESULT GetChannelParameters(const Channel& channel, Bstr& document) override
    {
        document = Bstr(TextOf(channel.protocolData));
        return S_OK;
    }
    HRESULT SetChannelParameters(const Channel&, TextView) override { return S_FALSE; }
};

// Channels() returns this same object, so the channels that module management and the parameter
// handler create end up in the container that the tests inspect. Dtm() likewise gives all three
// bases the one fake core.
class ChannelDtm : public CxtFDT_ChannelContainerImpl,
                   public CxtFDT_ModuleManagementImpl,
                   public CxtFDT_ParameterHandlerImpl
{
public:
    using Interfaces = InterfaceList<CxtFDT_ChannelContainerImpl::Interfaces, CxtFDT_ModuleManagementImpl::Interfaces,
                                     CxtFDT_ParameterHandlerImpl::Interfaces>;

    // The core gets its object and its container first, then the parameter table is filled and
    // handed over, and only then are the channels initialised. The result of that last step is the
    // result of the construction.
    HRESULT FinalConstruct()
    {
        core.object = AsUnknown(this);
        core.container = OutsidePtr<IFdtContainer>(frame.get());
        CParamCollection table;
        CreateDeviceParameters(table);
        RestoreCollection(std::move(table));
        VARIANT_BOOL ok = VARIANT_FALSE;
        return InitNewChannels(&ok);
    }

    HRESULT Configure(const wchar_t* text) { return SetModuleConfiguration(Bstr(text).get()); }

    // Opens a channel of the DP class. The VARIANT_BOOL is dropped because the HRESULT tells
    // enough: S_OK for a new channel, S_FALSE for a name that is already there.
    HRESULT Open(TextView name)
    {
        VARIANT_BOOL opened = VARIANT_FALSE;
        return OpenChannel(Bstr(name).get(), GuidToString(CLSID_xtDpChannel).get(), &opened);
    }

    Names NamesOfChannels() const
    {
        Names names;
        for (const Bstr& name : ChannelNames())
            names.push_back(name.str());
        return names;
    }

    // Reports a failure without stopping, since googletest's fatal assertions cannot be used in a
    // function that returns a value. After a failure the text is whatever the document then holds.
    std::wstring DocumentOf(TextView name)
    {
        Bstr document;
        EXPECT_OK(FindChannelObject(name).As<IFdtChannel>()->GetChannelParameters(nullptr, nullptr, document.put()));
        return document.str();
    }

    // Copies the bytes out of the array, which ends with this function, so that a test can shorten
    // or alter them and pass them to Load.
    Bytes Save()
    {
        const auto stream = MakeMemoryStream();
        VARIANT_BOOL ok = VARIANT_FALSE;
        Variant bytes;
        EXPECT_OK(SaveChannels(stream.get(), &ok));
        EXPECT_OK(StreamToSafeArray(stream.get(), bytes));
        return {ElementsOf<BYTE>(bytes).begin(), ElementsOf<BYTE>(bytes).end()};
    }

    HRESULT Load(std::span<const BYTE> bytes)
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        return LoadChannels(MakeMemoryStream(bytes).get(), &ok);
    }

    // Declared before the core, which receives it as its container, and therefore destroyed after
    // it.
    const ComPtr<Topology> frame = MakeObject<Topology>();
    FakeDtmCore core;
    // Empty at first, which makes GetChannelProtocol return null. A test switches the protocol on
    // with emplace, even after channels have been loaded.
    std::optional<IndexProtocol> protocol;

private:
    DtmCore& Dtm() override { return core; }
    CxtFDT_ChannelContainerImpl& Channels() override { return *this; }
    ChannelProtocol* GetChannelProtocol(TextView) override { return protocol ? &*protocol : nullptr; }
};

// A class that the frame application's process may have registered, and that would make a good channel. It counts how
// often it is made: that must be never.
constexpr CLSID CLSID_Intruder{0x3C0A5D21, 0x77E1, 0x4B4C, {0x9D, 0x3F, 0x51, 0x0E, 0x6A, 0x28, 0xC4, 0x17}};

class Intruder : public FdtDual<IFdtChannel>, public IPersistStreamInit
{
public:
    using Interfaces = InterfaceList<IFdtChannel, Via<IDispatch, IFdtChannel>, IPersistStreamInit, IPersist>;

    // One count for the whole process that only goes up, so a test has to reset it after making
    // any intruder of its own.
    static inline int made = 0;
    Intruder() { ++made; }

    STDMETHODIMP GetChannelPath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    STDMETHODIMP GetClassID(CLSID* classId) override
    {
        *classId = CLSID_Intruder;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    // Loading, saving and initialising all succeed, so when a test sees a refusal, it cannot have
    // come from one of these calls failing.
    STDMETHODIMP Load(IStream*) override { return S_OK; }
    STDMETHODIMP Save(IStream*, BOOL) override { return S_OK; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() override { return S_OK; }
};

// While it lives, CoCreateInstance makes intruders in this process.
class RegisteredIntruder
{
public:
    // The factory comes straight from the local server object and is then registered with COM for
    // this process. REGCLS_MULTIPLEUSE lets the one registration serve any number of creations.
    RegisteredIntruder()
    {
        ComPtr<IClassFactory> factory;
        ThrowIfFailed(m_server.GetClassObject(CLSID_Intruder, IID_IClassFactory, factory.put_void()));
        ThrowIfFailed(
            CoRegisterClassObject(CLSID_Intruder, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie));
    }
    // A copy would hold the same cookie and revoke the registration a second time.
    RegisteredIntruder(const RegisteredIntruder&) = delete;
    RegisteredIntruder& operator=(const RegisteredIntruder&) = delete;
    // The body runs before the members are destroyed, so the registration ends while the server
    // still exists.
    ~RegisteredIntruder() { CoRevokeClassObject(m_cookie); }

private:
    ComServer m_server{{{CLSID_Intruder, L"", L"", 0, CreateObject<Intruder>, GUID_NULL}}};
    DWORD m_cookie = 0;
};

// The channel part of a data set with one channel, followed by `body` unless that is empty.
Bytes StoredChannel(TextView name, const CLSID& classId, ULONG value, const VARIANT& body)
{
    // The order of the writes is the stored format: the count of channels, the name, the class id,
    // a further string, the value and then the body. It has to agree with the header that
    // TheStoredHeaderHasItsFixedForm spells out.
    const auto stream = MakeMemoryStream();
    StreamWriter writer(stream.get());
    writer.WriteVariant(Variant(1));
    writer.WriteString(Bstr(name));
    writer.WriteString(GuidToString(classId));
    writer.WriteString(Bstr());
    writer.WriteVariant(Variant(value));
    if (body.vt != VT_EMPTY)
        writer.WriteVariant(body);
    // Asked once after the last write, so a failed write ends the test here instead of producing a
    // short data set that would be refused for the wrong reason.
    ThrowIfFailed(writer.Result());
    return ContentOf(stream.get());
}

// A stream that is full after so many bytes.
ComPtr<IStream> ShortStream(LONG room)
{
    // The room left is kept in the lambda and reduced by each size asked for, even when the answer
    // is a refusal. With room for 10 bytes, a write of 6 leaves 4, and a following write of 8
    // gives -4 and is refused. Filling the stream exactly leaves 0, which is still allowed.
    return MakeObject<FailingStream>([room](ULONG size) mutable { return (room -= size) < 0; });
}

// Each object has a frame and a core of its own, so state or modifications in one do not show in
// the other. The first pointer is not const because a test releases it early.
class Channels : public ::testing::Test
{
protected:
    ComPtr<ChannelDtm> dtm = MakeObject<ChannelDtm>();
    const ComPtr<ChannelDtm> other = MakeObject<ChannelDtm>();
    VARIANT_BOOL ok = VARIANT_FALSE;
};

TEST_F(Channels, AConfigurationNumbersItsChannelsAndLaysThemOut)
{
    ASSERT_OK(dtm->Configure(TwoModules));
    ASSERT_EQ((Names{L"ChannelId_M0_C0", L"ChannelId_M0_C1", L"ChannelId_M1_C0", L"ChannelId_M1_C2"}),
              dtm->NamesOfChannels());

    Names found;
    for (const std::wstring& name : dtm->NamesOfChannels())
    {
        XmlDocument document;
        ASSERT_OK(CreateXMLDocument(dtm->DocumentOf(name), document));
        // The reference stays valid through the inner loop, as nothing is added to the list until
        // the next channel.
        std::wstring& summary = found.emplace_back();
        for (const wchar_t* path : {L"@fdt:tag", L"@number", L"DpAddress/@bitPosition", L"DpAddress/@bitLength"})
        {
            Bstr text;
            ReadXPathBSTR(SelectNode(document.get(), L"FDT/FDTChannel").get(), path, text);
            summary += text.str() + L'|';
        }
    }
    // Numbers run on across modules, and the skipped channel uses up 3. Bit positions are counted
    // apart for inputs and outputs: the inputs lie at 0, 8 and 16, after 8 bits each, while the
    // 16-bit output starts again at 0. The input written with a capital letter counts as an input
    // too. An empty or absent tag is replaced by one made from the module and channel numbers.
    EXPECT_EQ(
        (Names{L"ChannelTag_M0_C0|0|0|8|", L"a\"<b|1|0|16|", L"ChannelTag_M1_C0|2|8|8|", L"ChannelTag_M1_C2|4|16|1|"}),
        found);
    // Every batch that the configuration opened on the core must have been closed again.
    EXPECT_EQ(0, dtm->core.openBatches);
}

TEST_F(Channels, TheTopologyGroupsThemByModule)
{
    Bstr references, topology;
    EXPECT_OK(dtm->GetModuleTopology(references.put(), topology.put()));
    EXPECT_TRUE(!references.get() && !topology.get());

    dtm->Configure(TwoModules);
    // This channel belongs to no module, so it appears among the plain references and not in the
    // module topology. Its name also shows that the ampersand is escaped.
    dtm->Open(L"A&B");
    EXPECT_OK(dtm->GetModuleTopology(references.put(), topology.put()));
    EXPECT_EQ(LR"(<fdt:ChannelReferences> <fdt:ChannelReference idref = "A&amp;B" /> </fdt:ChannelReferences>)",
              references.str());
    // The id 7 from the configuration comes out as moduleTypeId, while moduleId and slot are the
    // module's position. The second module, which has no id, gets type 0 and position 1. Only the
    // beginning is compared, up to the start of that second module.
    EXPECT_TRUE(topology.view().starts_with(
        L"\t<InternalTopology fdt:readAccess=\"1\" fdt:writeAccess=\"0\">\n"
        L"\t<InternalChannel fdt:readAccess=\"1\" fdt:writeAccess=\"0\">\n"
        L"\t\t<Module moduleId=\"0\" moduleTypeId=\"7\" slot=\"0\" configurationData=\"1&quot;0\">\n"
        L"\t\t\t<fdt:VersionInformation\n\t\t\t  name=\"In &amp; out\"\n\t\t\t/>\n\t\t\t\t<fdt:ChannelReferences>\n"
        L"<fdt:ChannelReference idref = \"ChannelId_M0_C0\" />\n<fdt:ChannelReference idref = \"ChannelId_M0_C1\" />"
        L"\t\t\t\t</fdt:ChannelReferences>\n\t\t</Module>\n\t</InternalChannel>\n"
        L"\t<InternalChannel fdt:readAccess=\"1\" fdt:writeAccess=\"0\">\n"
        L"\t\t<Module moduleId=\"1\" moduleTypeId=\"0\" slot=\"1\" configurationData=\"\">\n"))
        << topology.c_str();

    // The internal form gives the same references, but its first module shows type 0 where the
    // other form shows 7.
    Bstr plain, internal;
    dtm->GetInternalTopology(plain, internal);
    EXPECT_EQ(references, plain);
    EXPECT_NE(internal.view().npos, internal.view().find(LR"(moduleId="0" moduleTypeId="0" slot="0")"));
}

TEST_F(Channels, ANewConfigurationSparesOnlyThoseWithDtmsBelow)
{
    dtm->Configure(TwoModules);
    dtm->frame->occupied = {L"Motor1/ChannelId_M0_C1"};
    EXPECT_RESULT(S_FALSE, dtm->Configure(L""));
    EXPECT_EQ(4u, dtm->GetChannelCount());

    // Text that cannot be parsed is reported as a message, not as an error, and still replaces the
    // old configuration: of the four channels only the one with a DTM below it remains.
    EXPECT_OK(dtm->Configure(L"<not well-formed"));
    EXPECT_EQ(1u, dtm->core.messages.size());
    EXPECT_EQ(Names{L"ChannelId_M0_C1"}, dtm->NamesOfChannels());
    Variant state;
    EXPECT_OK(dtm->GetChannelStateValue(Bstr(L"ChannelId_M0_C1").get(), state.put()));
    EXPECT_EQ(L"VT_UI4 3", Describe(state));
}

TEST_F(Channels, OpeningChecksNameClassAndState)
{
    EXPECT_OK(dtm->Open(L"C1"));
    EXPECT_EQ(1, dtm->core.modifications);
    EXPECT_RESULT(S_FALSE, dtm->Open(L"C1"));
    EXPECT_RESULT(E_INVALIDARG, dtm->Open(L""));
    // The collection's class is one of the component's own, yet it is not a channel, so being
    // known is not enough.
    EXPECT_RESULT(E_FAIL, dtm->OpenChannelUnmarked(L"C2", GuidToString(CLSID_xtChannelCollection)));
    EXPECT_TRUE(FAILED(dtm->OpenChannelUnmarked(L"C2", L"no class id")));
    dtm->core.state = DtmState::Created;
    EXPECT_RESULT(E_FAIL, dtm->Open(L"C2"));
    EXPECT_EQ(Names{L"C1"}, dtm->NamesOfChannels());

    // While the data set is new, channels can be removed and opened without being counted as
    // modifications: the count stays at the 1 from the first opening.
    dtm->core.state = DtmState::NewDataSet;
    EXPECT_OK(dtm->RemoveChannel(Bstr(L"C1").get(), &ok));
    EXPECT_OK(dtm->Open(L"C2"));
    EXPECT_EQ(1, dtm->core.modifications);
    ComPtr<IFdtChannelCollection> collection;
    EXPECT_RESULT(S_FALSE, dtm->GetChannels(collection.put()));

    dtm->core.state = DtmState::Configured;
    // Notifying is refused until InitChannels has run. After ResetChannels the collection can no
    // longer be had, and the error differs from the S_FALSE given for a new data set.
    EXPECT_RESULT(E_FAIL, dtm->NotifyChannels());
    EXPECT_OK(dtm->InitChannels(&ok));
    EXPECT_OK(dtm->NotifyChannels());
    EXPECT_OK(dtm->ResetChannels(&ok));
    EXPECT_RESULT(E_UNEXPECTED, dtm->GetChannels(collection.put()));
}

TEST_F(Channels, TheCollectionFindsThemByNameAndIndexAndOutlivesTheDtm)
{
    dtm->Open(L"C1");
    dtm->Open(L"C2");
    ComPtr<IFdtChannelCollection> collection;
    ASSERT_OK(dtm->GetChannels(collection.put()));
    // Tells two failures apart: the collection does not find the key, or it finds a channel that
    // can no longer give its path.
    const auto pathOf = [&](Variant key) {
        ComPtr<IFdtChannel> channel;
        Bstr path;
        if (FAILED(collection->get_Item(&key, channel.put())))
            return std::wstring(L"no channel");
        return SUCCEEDED(channel->GetChannelPath(path.put())) ? path.str() : L"no DTM";
    };
    EXPECT_EQ(L"Motor1/C1", pathOf(Variant(SHORT{1})));
    EXPECT_EQ(L"Motor1/C2", pathOf(Variant(L"C2")));
    // With two channels the valid indices are 1 and 2, so 0 and 3 lie just outside. Names are
    // compared with regard to case, and an empty key finds nothing.
    for (const Variant& key : {Variant(0), Variant(3), Variant(L"c1"), Variant()})
        EXPECT_EQ(L"no channel", pathOf(key));

    // The collection keeps the channel objects alive, so the index still finds one, but the path
    // needs the DTM and its call now fails.
    dtm.reset();
    EXPECT_EQ(L"no DTM", pathOf(Variant(1)));
}

TEST_F(Channels, TheStoredHeaderHasItsFixedForm)
{
    // An empty container still stores its count: type 3, which is VT_I4, in two bytes, and then a
    // four-byte zero.
    EXPECT_EQ((Bytes{3, 0, 0, 0, 0, 0}), dtm->Save());

    dtm->Open(L"C1");
    // Strings are stored with their length in bytes, terminator included: C1 takes 3 characters of
    // 2 bytes, so 6, and the class id takes 37, so 74.
    Bytes header{3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 'C', 0, '1', 0, 0, 0, 74, 0, 0, 0};
    for (const char digit : std::string_view("E2F272CB-4BBA-49E8-8A05-F6C7444FA409"))
        header.insert(header.end(), {static_cast<BYTE>(digit), 0});
    // The first two zeros end the class id, and 19 is VT_UI4, the type of the value that follows.
    header.insert(header.end(), {0, 0, 0, 0, 0, 0, 19, 0, 0, 0, 0, 0});
    Bytes saved = dtm->Save();
    // Cuts off what the channel object stores for itself, which this test does not fix.
    saved.resize(header.size());
    EXPECT_EQ(header, saved);
}

TEST_F(Channels, ProcessChannelsComeFromParametersAndAreStored)
{
    const Variant id(1057u);
    const std::wstring name = L"Channel_P277 Digital Output O1 Funcion";
    dtm->SetAttribute(1057, ParInfoAttribute::PrivateProperties,
                      Variant(LR"(<PrivateProperties><Property name="PrivateProperties">
                          <Property name="varType" value="outputVar"/></Property></PrivateProperties>)"));
    // The parameter is marked as an output variable, but without a protocol no channel is made.
    dtm->CreateChannelsForParameter(id);
    EXPECT_EQ(0u, dtm->GetChannelCount());

    dtm->protocol.emplace();
    // The protocol is now present, but this parameter has not been given the property, so it must
    // add nothing to the list checked below.
    dtm->CreateChannelsForParameter(Variant(1058u));
    dtm->CreateChannelsForParameter(id);
    ASSERT_EQ(Names{name}, dtm->NamesOfChannels());
    EXPECT_RESULT(S_FALSE, dtm->RemoveChannelUnmarked(name));

    // The second object has no protocol while it loads, so its channel first gives the general
    // document. Once the protocol is switched on, the same channel answers 21, the index, which
    // can only have come from the stored data.
    ASSERT_OK(other->Load(dtm->Save()));
    EXPECT_NE(name.npos, other->DocumentOf(name).find(LR"(fdt:tag="P277 Digital Output O1 Funcion" fdt:id=")" + name));
    other->protocol.emplace();
    EXPECT_EQ(L"21", other->DocumentOf(name));
}

TEST_F(Channels, AFailedSaveOrLoadIsAnErrorAndChangesNothing)
{
    dtm->Open(L"C1");
    dtm->CreateChannel(Variant(1000u), L"P", Variant(L"data"));
    const Bytes saved = dtm->Save();
    other->Open(L"Before");

    // Tries every length short of the whole. Saving must report the full medium itself, not some
    // general error, and loading must refuse a data set cut off at any byte, including between two
    // fields.
    for (ULONG size = 0; size < saved.size(); ++size)
    {
        EXPECT_RESULT(STG_E_MEDIUMFULL, dtm->SaveChannels(ShortStream(size).get(), &ok)) << size;
        EXPECT_TRUE(FAILED(other->Load(std::span(saved).first(size)))) << size;
    }
    Bytes hugeCount = saved;
    // Bytes 2 to 5 hold the count, lowest byte first, so this turns 2 into 0x7F000002, over two
    // thousand million channels and still positive. The load has to fail rather than trust that
    // number.
    hugeCount[5] = 0x7F;
    EXPECT_TRUE(FAILED(other->Load(hugeCount)));
    EXPECT_EQ(Names{L"Before"}, other->NamesOfChannels());

    const auto snapshot = other->SnapshotChannels();
    ASSERT_OK(other->Load(saved));
    EXPECT_EQ(saved, other->Save());
    // Loading replaced the earlier channel, and the snapshot brings it back in working order: it
    // can still give its path, so it is connected to the DTM again.
    other->RestoreChannels(snapshot);
    Bstr path;
    EXPECT_OK(other->FindChannelObject(L"Before").As<IFdtChannel>()->GetChannelPath(path.put()));
}

TEST_F(Channels, OnlyOurOwnClassesAreEverMadeChannelsOrStoredObjects)
{
    const RegisteredIntruder registered;
    const Bstr intruder = GuidToString(CLSID_Intruder);
    // Makes a real intruder to be stored inside a process channel, which raises the count before
    // the loop begins.
    const Variant stored(MakeObject<Intruder>().As<IUnknown>().get());
    const Bytes withIntruder = StoredChannel(L"X", CLSID_Intruder, 0, Variant());
    const Bytes withIntruderInside = StoredChannel(L"P", CLSID_xtProcessChannel, 1000,
                                                   MakeList({Variant(L"P"), Variant(1000u), stored, Variant(true)}));
    // The acceptable channel comes first, so the refusal of the second must also take back the one
    // already read.
    const Bstr document = FormatBSTR(LR"(<ChannelCollection><Channel name="New" clsid="%s"/>)"
                                     LR"(<Channel name="X" clsid="%s"/></ChannelCollection>)",
                                     GuidToString(CLSID_xtDpChannel), intruder);

    const std::pair<const char*, std::function<HRESULT(ChannelDtm&)>> ways[] = {
        {"data set", [&](ChannelDtm& target) { return target.Load(withIntruder); }},
        {"stored object of a process channel", [&](ChannelDtm& target) { return target.Load(withIntruderInside); }},
        {"ChannelCollection", [&](ChannelDtm& target) { return target.LoadChannelCollection(document.get()); }},
        {"OpenChannel", [&](ChannelDtm& target) { return target.OpenChannel(Bstr(L"X").get(), intruder.get(), &ok); }},
    };
    for (const auto& [way, use] : ways)
    {
        const auto target = MakeObject<ChannelDtm>();
        target->Open(L"Before");
        // Reset for each way, as making the stored object above has already counted.
        Intruder::made = 0;
        EXPECT_TRUE(FAILED(use(*target))) << way;
        EXPECT_EQ(0, Intruder::made) << way;
        EXPECT_EQ(Names{L"Before"}, target->NamesOfChannels()) << way;
    }
}

TEST_F(Channels, OneOpenedWithTheProcessChannelClassIsStoredAsOne)
{
    const Bstr processClass = GuidToString(CLSID_xtProcessChannel);
    const Bstr document = FormatBSTR(LR"(<ChannelCollection><Channel name="C1" clsid="%s"/>)"
                                     LR"(<Channel name="P" clsid="%s"/></ChannelCollection>)",
                                     GuidToString(CLSID_xtDpChannel), processClass);
    const std::pair<const char*, std::function<HRESULT(ChannelDtm&)>> ways[] = {
        {"OpenChannel",
         [&](ChannelDtm& channels) { return channels.OpenChannel(Bstr(L"P").get(), processClass.get(), &ok); }},
        {"ChannelCollection", [&](ChannelDtm& channels) { return channels.LoadChannelCollection(document.get()); }},
    };
    for (const auto& [way, open] : ways)
    {
        const auto opened = MakeObject<ChannelDtm>();
        const auto loaded = MakeObject<ChannelDtm>();
        opened->core.state = DtmState::NewDataSet;
        opened->Open(L"C1");
        ASSERT_OK(open(*opened)) << way;

        // Comparing the bytes of a second save with the first shows that the class of each channel
        // survives loading, which the names alone would not.
        const Bytes saved = opened->Save();
        EXPECT_OK(loaded->Load(saved)) << way;
        EXPECT_EQ((Names{L"C1", L"P"}), loaded->NamesOfChannels()) << way;
        EXPECT_EQ(saved, loaded->Save()) << way;
    }
}

TEST_F(Channels, TheCollectionTextCarriesAnyNameToAnotherInstance)
{
    // Holds quotation marks, the characters that XML must escape, and text that would change the
    // meaning of a query if the name were pasted into one unquoted.
    const std::wstring awkward = LR"(x" or "1"="1 <&>)";
    Bstr text;
    EXPECT_OK(dtm->SaveChannelCollection(text.put()));
    EXPECT_EQ(nullptr, text.get());

    dtm->Configure(TwoModules);
    dtm->Open(awkward);
    // Almost the same name, which must be gone after loading, since the text replaces the channels
    // and does not add to them.
    other->Open(awkward + L"!");
    const int modifications = other->core.modifications;
    ASSERT_OK(dtm->SaveChannelCollection(text.put()));
    ASSERT_OK(other->LoadChannelCollection(text.get()));
    EXPECT_EQ(dtm->NamesOfChannels(), other->NamesOfChannels());
    EXPECT_EQ(dtm->DocumentOf(L"ChannelId_M0_C1"), other->DocumentOf(L"ChannelId_M0_C1"));
    EXPECT_EQ(modifications, other->core.modifications);

    // Text that is not well-formed is an error here, unlike in a module configuration, whereas a
    // well-formed collection without channels is valid and removes them all.
    EXPECT_RESULT(E_FAIL, other->LoadChannelCollection(Bstr(L"<ChannelCollection>").get()));
    EXPECT_OK(other->LoadChannelCollection(Bstr(L"<ChannelCollection/>").get()));
    EXPECT_EQ(0u, other->GetChannelCount());
}

} // namespace
