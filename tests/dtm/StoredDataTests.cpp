// The data set in the frame application's project: its form, its modified flag, and streams that fail.

#include "dtm/DataSetVersionId.h"
#include "dtm/DeviceIdentity.h"
#include "foundation/GuidText.h"
#include "foundation/Streams.h"
#include "interfaces/DtmEvents.h"
#include "parameters/ParameterAccess.h"
#include "tests/dtm/ScriptedFrame.h"
#include "tests/support/FailingStream.h"

#include <random>

namespace
{

using namespace scripted;
using Bytes = std::vector<BYTE>;

constexpr ULONG NominalCurrent = 1066;

Bytes ContentOf(IStream* memoryStream)
{
    Variant bytes;
    EXPECT_OK(StreamToSafeArray(memoryStream, bytes));
    return {ElementsOf<BYTE>(bytes).begin(), ElementsOf<BYTE>(bytes).end()};
}

struct Stored : Project
{
    Stored() : Project(RegisteredDtm()) {}

    HRESULT Load(std::span<const BYTE> bytes) { return persist->Load(MakeMemoryStream(bytes).get()); }

    Bytes Save()
    {
        const ComPtr<IStream> stream = MakeMemoryStream();
        EXPECT_OK(persist->Save(stream.get(), TRUE));
        return ContentOf(stream.get());
    }

    // All of the data set, in any state.
    Bytes Content()
    {
        const ComPtr<IStream> stream = MakeMemoryStream();
        EXPECT_OK(dtm.As<IxtFdtStorageState>()->SaveToStream(stream.get()));
        return ContentOf(stream.get());
    }

    bool IsModified()
    {
        LONG modified = -1;
        EXPECT_OK(dtm.As<IxtFdtStorageState>()->IsModified(&modified));
        return modified != 0;
    }

    ULONG Attribute(ULONG id, ULONG attribute)
    {
        ULONG number = 0;
        EXPECT_OK(ReadParameterAttribute(dtm.get(), id, attribute, number));
        return number;
    }

    ComPtr<IPersistStreamInit> persist = dtm.As<IPersistStreamInit>();
};

// An edited data set with a channel, and a fresh DTM to load it into.
class StoredData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(source.ConfigureNew());
        ASSERT_OK(source.Edit(NominalCurrent, Variant(USHORT{123})));
        ASSERT_TRUE(Grants(source.dtm.As<IxtFdtChannelManagement>(), &IxtFdtChannelManagement::OpenChannel,
                           Bstr(L"In1").get(), GuidToString(CLSID_xtDpChannel).get()));
    }

    Stored source;
    Stored target;
};

TEST_F(StoredData, HasTheFormThatProjectsDependOn)
{
    ULARGE_INTEGER sizeMax{};
    ASSERT_OK(source.persist->GetSizeMax(&sizeMax));
    EXPECT_TRUE(source.IsModified());
    const Bytes saved = source.Save();
    EXPECT_GE(sizeMax.QuadPart, saved.size());

    const ComPtr<IStream> stream = MakeMemoryStream(saved);
    StreamReader reader(stream.get());
    EXPECT_EQ(Selected(Parsed(reader.ReadString()), L"fdt:DtmDeviceType/*/@name"), Texts{L"QMR07"});
    EXPECT_EQ(reader.ReadString().str(), DataSetGuidText);
    EXPECT_EQ(Describe(reader.ReadVariant()), L"VT_BSTR {00000002-0000-0000-0000-00005D3A97C4}");
    EXPECT_EQ(Describe(reader.ReadVariant()), L"VT_I4 248");
    EXPECT_EQ(Bytes(saved.end() - 10, saved.end()), (Bytes{VT_UI4, 0, 1, 0, 0, 0, 0, 8, 0, 0}));

    const auto bag = MakeObject<Bag>();
    const Bytes again = source.Save();
    ASSERT_OK(source.dtm.As<IPersistPropertyBag>()->Save(bag.get(), TRUE, TRUE));
    EXPECT_TRUE(
        std::ranges::equal(ElementsOf<BYTE>(bag->values[L"DTM_DATA"]), std::span(again).first(again.size() - 4)));

    ASSERT_OK(target.Load(again));
    EXPECT_EQ(target.State(), DtmState::DataSetLoaded);
    ASSERT_TRUE(target.Environment() && target.Config());
    EXPECT_EQ(target.Save(), again);
}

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
    source.Save();
    EXPECT_RESULT(S_FALSE, source.persist->IsDirty());
    EXPECT_FALSE(source.IsModified());
    ASSERT_TRUE(PumpUntil([&] { return source.frame->heard.back().starts_with(L"changed"); }));
    source.frame->heard.clear();

    source.frame->on[L"save"] = [&] { source.Save(); };
    EXPECT_OK(source.Raise(DtmEvent::ModificationBatch, Variant(true)));
    EXPECT_OK(source.Edit(NominalCurrent, Variant(USHORT{200})));
    EXPECT_OK(source.Edit(ParameterId::Tag, Variant(L"Pump")));
    EXPECT_EQ(source.frame->heard, Texts{});
    EXPECT_OK(source.Raise(DtmEvent::ModificationBatch, Variant(false)));
    EXPECT_FALSE(source.IsModified());

    source.Save();
    ASSERT_TRUE(Grants(source.dtm, &IDtm::PrepareToRelease));
    EXPECT_EQ(source.frame->heard, (Texts{L"save", L"changed 1 1066", L"released"}));
}

TEST_F(StoredData, AnObserversSaveDoesNotLockTheNextUserOut)
{
    const auto isWritable = [](Stored& project, ULONG id) {
        return (project.Attribute(id, ParInfoAttribute::Flags) & ParameterFlags::Writable) != 0;
    };
    Stored observer;
    ASSERT_TRUE(observer.ConfigureNew(false, L"observer"));
    EXPECT_FALSE(isWritable(observer, ParameterId::StationAddress));

    ASSERT_OK(target.Load(observer.Save()));
    ASSERT_TRUE(target.Environment() && target.Config(L"operator"));
    EXPECT_TRUE(isWritable(target, ParameterId::StationAddress));
    EXPECT_FALSE(isWritable(target, ParameterId::FirstDevice)) << "a measured value";
}

TEST_F(StoredData, ConfigMarksAStoredValueThatIsOutOfRange)
{
    ASSERT_OK(source.Edit(NominalCurrent, Variant(USHORT{65535})));
    ASSERT_OK(target.Load(source.Save()));
    ASSERT_TRUE(target.Environment() && target.Config());
    EXPECT_TRUE(target.Attribute(NominalCurrent, ParInfoAttribute::Flags) & ParameterFlags::Invalid);
}

TEST_F(StoredData, CutAtAnyLengthItIsRefusedAndChangesNothing)
{
    const Bytes saved = source.Save();
    const Bytes before = target.Content();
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
    const Bytes saved = source.Save();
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
        ++changed.at(offset);
        EXPECT_RESULT(result, target.Load(changed)) << what;
    }

    const auto bag = MakeObject<Bag>();
    EXPECT_RESULT(E_INVALIDARG, target.dtm.As<IPersistPropertyBag>()->Load(bag.get(), nullptr));
    bag->values[L"DTM_DATA"] = Variant(L"no bytes");
    EXPECT_RESULT(E_FAIL, target.dtm.As<IPersistPropertyBag>()->Load(bag.get(), nullptr));
}

TEST_F(StoredData, RandomDamageIsRefusedOrLeavesADtmThatCanBeUsed)
{
    const Bytes saved = source.Save();
    std::mt19937 random(7);
    int loaded = 0;
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        Bytes damaged = saved;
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
        VARIANT_BOOL configured = VARIANT_FALSE;
        ASSERT_TRUE(target.Environment());
        target.dtm->Config(User().get(), &configured);
        target.dtm.As<IDtmParameter>()->GetParameters(nullptr, document.put());
        target.Save();
        ASSERT_TRUE(Grants(target.dtm, &IDtm::PrepareToRelease));
    }
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 300);
}

TEST_F(StoredData, AFailingWriteFailsTheSaveAndLeavesItModified)
{
    int writes = 0;
    const auto saveFailing = [&](int first, int last) {
        writes = 0;
        const auto stream = MakeObject<FailingStream>([&](ULONG) { return ++writes >= first && writes <= last; });
        return source.persist->Save(stream.get(), first > 0);
    };
    ASSERT_OK(saveFailing(0, 0));
    ASSERT_OK(source.Edit(NominalCurrent, Variant(USHORT{124})));

    for (int write = 1, total = writes; write <= total; ++write)
    {
        ASSERT_RESULT(STG_E_MEDIUMFULL, saveFailing(write, write)) << write;
        ASSERT_RESULT(STG_E_MEDIUMFULL, saveFailing(write, total)) << write;
    }
    const auto bag = MakeObject<Bag>();
    bag->full = true;
    EXPECT_RESULT(STG_E_MEDIUMFULL, source.dtm.As<IPersistPropertyBag>()->Save(bag.get(), TRUE, TRUE));

    EXPECT_TRUE(source.IsModified());
    EXPECT_OK(source.persist->IsDirty());
    EXPECT_TRUE(source.Attribute(NominalCurrent, ParInfoAttribute::Flags) & ParameterFlags::ChangedInDtm);
}

} // namespace
