// The data set in the frame application's project: its form, its modified flag, and streams that fail.

#include "dtm/DataSetVersionId.h"
#include "dtm/DeviceIdentity.h"
#include "foundation/GuidText.h"
#include "foundation/Streams.h"
#include "interfaces/DtmEvents.h"
#include "parameters/ParameterAccess.h"
#include "tests/support/FailingStream.h"
#include "tests/support/Project.h"

#include <random>

namespace
{

using workbench::PropertyBag;

constexpr ULONG NominalCurrent = 1066;

// Stands for storage without room: every property is refused, so a save into it must report
// STG_E_MEDIUMFULL.
struct FullBag : PropertyBag
{
    STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return STG_E_MEDIUMFULL; }
};

struct Stored : Project
{
    // All of the data set, in any state.
    Bytes Content()
    {
        const ComPtr<IStream> stream = MakeMemoryStream();
        EXPECT_OK(As<IxtFdtStorageState>()->SaveToStream(stream.get()));
        return ContentOf(stream.get());
    }

    bool IsModified()
    {
        // Starts as neither 0 nor 1; a call that succeeds without writing it reads as modified.
        LONG modified = -1;
        EXPECT_OK(As<IxtFdtStorageState>()->IsModified(&modified));
        return modified != 0;
    }

    ULONG Attribute(ULONG id, ULONG attribute)
    {
        ULONG number = 0;
        EXPECT_OK(ReadParameterAttribute(Dtm(), id, attribute, number));
        return number;
    }

    // Initialized after the Project base, whose DTM it queries. It holds a reference for as long
    // as the project lives.
    ComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>();
};

// An edited data set with a channel, and a fresh DTM to load it into.
class StoredData : public ::testing::Test
{
protected:
    // Only source is opened here. Target stays in the Created state, ready for its first load.
    void SetUp() override
    {
        ASSERT_OK(source.OpenNew());
        ASSERT_OK(source.Edit(NominalCurrent, Variant(USHORT{123})));
        ASSERT_TRUE(Grants(source.As<IxtFdtChannelManagement>(), &IxtFdtChannelManagement::OpenChannel,
                           Bstr(L"In1").get(), GuidToString(CLSID_xtDpChannel).get()));
    }

    Stored source;
    Stored target;
};

// Pins the stored layout from front to back. The reads share one stream position, so their order
// is the order of the parts in the file, and changing it here means that existing projects can no
// longer be read.
TEST_F(StoredData, HasTheFormThatProjectsDependOn)
{
    ULARGE_INTEGER sizeMax{};
    // The size and the modified flag are asked before Saved, because saving clears the flag.
    ASSERT_OK(source.persist->GetSizeMax(&sizeMax));
    EXPECT_TRUE(source.IsModified());
    const Bytes saved = source.Saved();
    EXPECT_GE(sizeMax.QuadPart, saved.size());

    const ComPtr<IStream> stream = MakeMemoryStream(saved);
    StreamReader reader(stream.get());
    EXPECT_EQ(Selected(Parsed(reader.ReadString()), L"fdt:DtmDeviceType/*/@name"), Texts{L"QMR07"});
    EXPECT_EQ(reader.ReadString().str(), DataSetGuidText);
    EXPECT_EQ(Describe(reader.ReadVariant()), L"VT_BSTR {00000002-0000-0000-0000-00005D3A97C4}");
    EXPECT_EQ(Describe(reader.ReadVariant()), L"VT_I4 248");
    EXPECT_EQ(Bytes(saved.end() - 10, saved.end()), (Bytes{VT_UI4, 0, 1, 0, 0, 0, 0, 8, 0, 0}));

    const auto bag = MakeObject<PropertyBag>();
    const Bytes again = source.Saved();
    ASSERT_OK(source.As<IPersistPropertyBag>()->Save(bag.get(), TRUE, TRUE));
    // The bag holds the same bytes as the stream except for the last four, which the stream has in
    // addition.
    EXPECT_TRUE(
        std::ranges::equal(ElementsOf<BYTE>(bag->properties[L"DTM_DATA"]), std::span(again).first(again.size() - 4)));

    ASSERT_OK(target.Load(again));
    EXPECT_EQ(target.State(), DtmState::DataSetLoaded);
    ASSERT_OK(target.SetEnvironment());
    ASSERT_OK(target.Configure());
    // Loading, configuring and saving again must give back the same bytes, so opening a project
    // does not alter it.
    EXPECT_EQ(target.Saved(), again);
}

// The first group carries the layout: 00000001 means extra values without private properties. The
// next two groups, ABCD and 0102, make the version 0xABCD0102. The FFFF groups are ignored on
// reading and written as zeros. A different tail, 6D3A97C4 for 5D3A97C4, or a text that is too
// short gives no id.
TEST(DataSetVersionId, CarriesLayoutAndVersionAndIsKnownByItsTail)
{
    const auto id = ParseDataSetVersionId(L"{00000001-ABCD-0102-FFFF-FFFF5D3A97C4}");
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->layout.extraValues && !id->layout.privateProperties);
    EXPECT_EQ(id->version, 0xABCD0102);
    EXPECT_EQ(FormatDataSetVersionId(*id).str(), L"{00000001-ABCD-0102-0000-00005D3A97C4}");
    EXPECT_FALSE(ParseDataSetVersionId(L"{00000002-0000-0000-0000-00006D3A97C4}"));
    EXPECT_FALSE(ParseDataSetVersionId(L"5D3A97C4}"));
}

TEST_F(StoredData, ChangesAskForOneSaveWhichTellsOfThemOnce)
{
    EXPECT_OK(source.persist->IsDirty());
    source.Saved();
    EXPECT_RESULT(S_FALSE, source.persist->IsDirty());
    EXPECT_FALSE(source.IsModified());
    // The report of the changes arrives through the message queue after the save. It must be
    // waited for and cleared, or it would turn up in the exact comparison below.
    ASSERT_TRUE(PumpUntil([&] { return source.heard.back().starts_with(L"changed"); }));
    source.heard.clear();

    // Saves while the DTM is still inside its own request, which is the case that could ask or
    // report twice.
    source.on[L"save"] = [&] { source.Saved(); };
    EXPECT_OK(source.Raise(DtmEvent::ModificationBatch, Variant(true)));
    EXPECT_OK(source.Edit(NominalCurrent, Variant(USHORT{200})));
    EXPECT_OK(source.Edit(ParameterId::Tag, Variant(L"Pump")));
    // Two edits within the batch stay silent. The request to save comes when the batch ends.
    EXPECT_EQ(source.heard, Texts{});
    EXPECT_OK(source.Raise(DtmEvent::ModificationBatch, Variant(false)));
    EXPECT_FALSE(source.IsModified());

    source.Saved();
    ASSERT_TRUE(Grants(source.Dtm(), &IDtm::PrepareToRelease));
    // The ids come in ascending order, although 1066 was edited before the tag. The second save
    // had nothing new, so it adds no entry.
    EXPECT_EQ(source.heard, (Texts{L"save", L"changed 1 1066", L"released"}));
}

// Whether a parameter is writable must follow the user who loads the data set, not the one who
// saved it. The measured value shows that the operator is not simply granted everything.
TEST_F(StoredData, AnObserversSaveDoesNotLockTheNextUserOut)
{
    const auto isWritable = [](Stored& project, ULONG id) {
        return (project.Attribute(id, ParInfoAttribute::Flags) & ParameterFlags::Writable) != 0;
    };
    Stored observer;
    ASSERT_OK(observer.OpenNew(FdtVersion::Fdt12, L"observer"));
    EXPECT_FALSE(isWritable(observer, ParameterId::StationAddress));

    ASSERT_OK(target.OpenSaved(observer.Saved(), L"operator"));
    EXPECT_TRUE(isWritable(target, ParameterId::StationAddress));
    EXPECT_FALSE(isWritable(target, ParameterId::FirstDevice)) << "a measured value";
}

TEST_F(StoredData, ConfigMarksAStoredValueThatIsOutOfRange)
{
    // The edit accepts 65535; the mark is looked for in the DTM that loads the value and
    // configures itself.
    ASSERT_OK(source.Edit(NominalCurrent, Variant(USHORT{65535})));
    ASSERT_OK(target.OpenSaved(source.Saved()));
    EXPECT_TRUE(target.Attribute(NominalCurrent, ParInfoAttribute::Flags) & ParameterFlags::Invalid);
}

TEST_F(StoredData, CutAtAnyLengthItIsRefusedAndChangesNothing)
{
    const Bytes saved = source.Saved();
    const Bytes before = target.Content();
    // Covers every cut from no bytes to all but the last one. The whole data set loads at the end,
    // which shows that the many refusals did not wear out the target.
    for (std::size_t length = 0; length < saved.size(); ++length)
    {
        ASSERT_TRUE(FAILED(target.Load(std::span(saved).first(length)))) << length;
        ASSERT_TRUE(target.Content() == before) << length;
    }
    EXPECT_EQ(target.State(), DtmState::Created);
    EXPECT_OK(target.Load(saved));
}

TEST_F(StoredData, OneThatIsNotOursIsRefused)
{
    const Bytes saved = source.Saved();
    // Strings are stored as wide characters, so the text is sought as raw bytes. If it is not
    // found, the offset equals the size and at() below throws, so a case cannot pass without
    // changing a byte.
    const auto offsetOf = [&](std::wstring_view text) {
        const std::span pattern(reinterpret_cast<const BYTE*>(text.data()), text.size() * sizeof(wchar_t));
        return static_cast<std::size_t>(std::ranges::search(saved, pattern).begin() - saved.begin());
    };
    const std::tuple<const char*, std::size_t, HRESULT> cases[] = {
        {"format id", offsetOf(DataSetGuidText), E_FAIL},
        {"version id", offsetOf(L"5D3A97C4}"), E_INVALIDARG},
        {"data-set state", saved.size() - 7, E_FAIL},
        {"newer stamp", saved.size() - 4, E_FAIL},
    };
    for (const auto& [what, offset, result] : cases)
    {
        Bytes changed = saved;
        // Adds one to a single byte of a new copy. For the version id, the 5 in 5D3A97C4 becomes a
        // 6, which is the tail that ParseDataSetVersionId refuses.
        ++changed.at(offset);
        EXPECT_RESULT(result, target.Load(changed)) << what;
    }

    // A bag without the property and one with a property of the wrong type fail with different
    // codes.
    const auto bag = MakeObject<PropertyBag>();
    EXPECT_RESULT(E_INVALIDARG, target.As<IPersistPropertyBag>()->Load(bag.get(), nullptr));
    bag->properties[L"DTM_DATA"] = Variant(L"no bytes");
    EXPECT_RESULT(E_FAIL, target.As<IPersistPropertyBag>()->Load(bag.get(), nullptr));
}

TEST_F(StoredData, RandomDamageIsRefusedOrLeavesADtmThatCanBeUsed)
{
    const Bytes saved = source.Saved();
    // The fixed seed gives the same damage in every run, so a round that fails can be repeated.
    std::mt19937 random(7);
    int loaded = 0;
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        Bytes damaged = saved;
        // Overwrites one to three bytes, with 0xFF in odd rounds and with random values in even
        // ones. Positions may coincide and a byte may get the value it already had.
        for (unsigned count = 1 + random() % 3; count > 0; --count)
            damaged[random() % damaged.size()] = round % 2 ? 0xFF : static_cast<BYTE>(random());

        const Bytes before = target.Content();
        if (FAILED(target.Load(damaged)))
        {
            ASSERT_TRUE(target.Content() == before);
            continue;
        }
        ++loaded;
        Bstr document;
        ASSERT_OK(target.SetEnvironment());
        // Configuring, reading and saving damaged data may fail, so their results are not checked.
        // They have to return, and the DTM has to let itself be released, since the next round
        // loads into the same one.
        target.Configure();
        target.As<IDtmParameter>()->GetParameters(nullptr, document.put());
        target.Saved();
        ASSERT_TRUE(Grants(target.Dtm(), &IDtm::PrepareToRelease));
    }
    // Both bounds together prove that some rounds loaded and others were refused, so both branches
    // were tested.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 300);
}

TEST_F(StoredData, AFailingWriteFailsTheSaveAndLeavesItModified)
{
    int writes = 0;
    const auto saveFailing = [&](int first, int last) {
        writes = 0;
        // The count goes up before the range is checked, so writes that succeed are counted too.
        // With (0, 0) nothing fails and writes ends as the number of writes in a full save.
        const auto stream = MakeObject<FailingStream>([&](ULONG) { return ++writes >= first && writes <= last; });
        // The counting save leaves the modified flag alone. The failing ones ask for it to be
        // cleared, which must not happen.
        return source.persist->Save(stream.get(), first > 0);
    };
    ASSERT_OK(saveFailing(0, 0));
    ASSERT_OK(source.Edit(NominalCurrent, Variant(USHORT{124})));

    // The total is copied here because saveFailing resets writes. For each position, first that
    // write alone fails and the later ones succeed, so an error that is overwritten by a later
    // success would show; then all from there on fail.
    for (int write = 1, total = writes; write <= total; ++write)
    {
        ASSERT_RESULT(STG_E_MEDIUMFULL, saveFailing(write, write)) << write;
        ASSERT_RESULT(STG_E_MEDIUMFULL, saveFailing(write, total)) << write;
    }
    const auto bag = MakeObject<FullBag>();
    EXPECT_RESULT(STG_E_MEDIUMFULL, source.As<IPersistPropertyBag>()->Save(bag.get(), TRUE, TRUE));

    EXPECT_TRUE(source.IsModified());
    EXPECT_OK(source.persist->IsDirty());
    EXPECT_TRUE(source.Attribute(NominalCurrent, ParInfoAttribute::Flags) & ParameterFlags::ChangedInDtm);
}

} // namespace
