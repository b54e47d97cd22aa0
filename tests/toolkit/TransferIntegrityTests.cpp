// What an upload or a download leaves in the stored data set and in the relay, and how long a dead bus is waited for.

#include "parameters/ParameterAccess.h"
#include "tests/communication/BusFixture.h"
#include "tests/support/RelayScript.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <algorithm>

namespace
{

using namespace workbench;

constexpr ULONG NominalVoltage = 1065; // 0 to 999, 380 by default
constexpr USHORT ValidValue = 693;
// Lies above the limit of 999 but still fits a USHORT, so it is the range that makes it bad and
// not the type.
constexpr USHORT InvalidValue = 60000;

// Each test gets a fresh, opened device. The tests take a picture of the data set before a
// transfer, as bytes or through DataSet, and compare it with a second one taken afterwards.
class TransferIntegrity : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on an open
    // device.
    void SetUp() override { ASSERT_OK(device.Open()); }

    // Saving is not a pure read: it also clears the marks of an edit. Tests that edit first
    // therefore save once and throw the bytes away, and take the next save as their reference. A
    // failed save is reported but does not stop the test, since the fatal macros need a function
    // that returns void.
    std::vector<BYTE> SavedBytes()
    {
        ComPtr<IStream> stream;
        EXPECT_OK(device.Save(stream));
        return ContentOf(stream.get());
    }

    // Every value and every flag, as Describe and a number give them, by parameter id.
    std::map<ULONG, std::pair<std::wstring, ULONG>> DataSet()
    {
        std::vector<ULONG> ids;
        std::map<ULONG, std::pair<std::wstring, ULONG>> content;
        EXPECT_OK(ReadParameterIds(device.Dtm(), ids));
        for (const ULONG id : ids)
        {
            Variant value;
            ULONG flags = 0;
            EXPECT_OK(ReadParameterAttribute(device.Dtm(), id, ParInfoAttribute::Value, value));
            EXPECT_OK(ReadParameterAttribute(device.Dtm(), id, ParInfoAttribute::Flags, flags));
            content[id] = {Describe(value), flags};
        }
        return content;
    }

    // Leaves the value marked as still to be written to the device.
    void EditOffline(USHORT value)
    {
        ASSERT_OK(Ask(device.As<IxtFdtParameterHandler4>().get(), &IxtFdtParameterHandler4::WriteDeviceParameter,
                      Variant(NominalVoltage), Variant(value)));
    }

    Device device;
};

TEST_F(TransferIntegrity, AFailedOrCancelledUploadLeavesEveryStoredByte)
{
    // Moves the stored voltage from its default of 380 to 693, so that an upload which did store
    // something would not merely write back a default.
    EditOffline(ValidValue);
    ASSERT_OK(device.Connect());
    SavedBytes(); // clears the marks of the edit
    const std::vector<BYTE> before = SavedBytes();
    // One read per register makes a whole upload, so this is also the number of its last
    // transaction.
    const std::size_t last = device.Relay().registers.size();

    // Failing as late as possible means that the other values have been read by then. An upload
    // that stored each value as it arrived would be caught by the comparison of the bytes.
    device.Relay().FailTransaction(last, Fault::DpV1Error);
    EXPECT_RESULT(E_FAIL, device.Run(Transfer::Upload));
    EXPECT_TRUE(SavedBytes() == before);

    // Declared before the hook, which holds it by reference: Start fills it in only after the hook
    // has been set.
    Bstr invokeId;
    device.Relay().onTransaction = [&](const auto&) {
        // The count of reads runs on from the failed upload. With 10 registers the first upload
        // ends at 10, and this one is cancelled at 19, just before its end at 20.
        if (device.Relay().Reads() == 2 * last - 1)
        {
            EXPECT_OK(device.Cancel(invokeId));
        }
        return Fault::None;
    };
    ASSERT_OK(device.Start(Transfer::Upload, invokeId));
    // The count is checked along with the lock, so that an unlocked frame ends the wait only once
    // the point of the cancel has been reached.
    ASSERT_TRUE(PumpUntil([&] { return device.Relay().Reads() >= 2 * last - 1 && !device.Frame().locked; }));
    EXPECT_TRUE(SavedBytes() == before);
}

TEST_F(TransferIntegrity, AnUploadWithAValueThatCannotBeStoredChangesNoValueAndNoFlag)
{
    // Upper limits give the upload something to change before it meets the bad value: the voltage
    // is 693 in the data set and 999 in the relay. Without such differences, values that were
    // stored and not put back would go unnoticed.
    for (const DeviceParameter& parameter : DeviceParameterTable)
        device.Relay().registers[parameter.id] = LimitsOf(parameter).second;
    // The last to be stored is read as text, and "OK" is no number.
    const DeviceParameter& last = std::end(DeviceParameterTable)[-1];
    // 0x4F is the letter O and 0x4B the letter K. The register itself can be read without an
    // error, so the failure comes from storing the value and not from the bus.
    device.Relay().registers[last.id] = 0x4F4B;
    // Declares the parameter as text, which makes the upload turn the register into a string
    // before it tries to store it.
    ASSERT_OK(WriteParameterAttribute(device.Dtm(), last.id, ParInfoAttribute::TypeInformation,
                                      Variant(L"<TypeInformation><Simple type=\"VT_BSTR\"/></TypeInformation>")));
    EditOffline(ValidValue);
    ASSERT_OK(device.Connect());
    SavedBytes(); // clears the marks of the edit
    const auto dataSet = DataSet();
    const std::vector<BYTE> bytes = SavedBytes();

    EXPECT_RESULT(E_FAIL, device.Run(Transfer::Upload));
    // Compared before the next save, because saving clears marks and could hide a flag that the
    // failed upload had left behind.
    EXPECT_EQ(DataSet(), dataSet);
    EXPECT_TRUE(SavedBytes() == bytes);
    const Texts errors = device.Frame().ErrorMessages();
    // Has to be fatal, as back() on an empty list is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), L"Reading \"" + std::wstring(last.name) + L"\" failed: The value could not be stored");
}

TEST_F(TransferIntegrity, AFrameThatSavesWhenAskedStoresTheStateAfterTheTransfer)
{
    ASSERT_OK(device.Connect());
    for (const Transfer transfer : {Transfer::Upload, Transfer::Download})
    {
        // The edit comes before the hook is set, so whatever ends up in the stream was saved
        // during the transfer and not because of this edit.
        ASSERT_OK(device.SetValue(NominalVoltage, ValidValue));
        ComPtr<IStream> saved;
        // Saves from inside the frame's callback, at the very moment the DTM asks. A later request
        // replaces the stream, so the last one counts. A request sent before the transfer had
        // updated its state would store the old state.
        device.Frame().onCall = [&](const FrameCall& call) {
            if (call.method == L"SaveRequest")
                device.Save(saved);
        };
        ASSERT_OK(device.Run(transfer));
        // The hook refers to the stream of this pass, which is gone when the pass ends.
        device.Frame().onCall = nullptr;

        // A second device reads the stream, so the state checked is the one that was stored and
        // not the one the first device holds in memory.
        Device loaded;
        Bstr document;
        ASSERT_OK(loaded.Open(saved.get()));
        ASSERT_OK(loaded.As<IDtmParameter>()->GetParameters(nullptr, document.put()));
        EXPECT_NE(document.view().find(L"dataSetState=\"allDataLoaded\""), std::wstring_view::npos);
    }
}

TEST_F(TransferIntegrity, AFrameThatSavesWhenAskedStoresTheValuesOfAnEditAndOfAnUpload)
{
    ComPtr<IStream> saved;
    // Gives the stream a content from the start. If an edit then brought no request to save, the
    // check below would find the old value instead of having nothing to load.
    ASSERT_OK(device.Save(saved));
    device.Frame().onCall = [&](const FrameCall& call) {
        if (call.method == L"SaveRequest")
            device.Save(saved);
    };
    // Loads the latest stream into a new device on each call, so the result follows whatever the
    // hook saved last.
    const auto storedValues = [&saved] {
        Device loaded;
        std::map<ULONG, USHORT> values;
        EXPECT_OK(loaded.Open(saved.get()));
        EXPECT_OK(loaded.GetValues(values));
        return values;
    };
    ASSERT_OK(device.SetValue(NominalVoltage, ValidValue));
    // An id missing from the map would give 0 here, which also differs from 693.
    EXPECT_EQ(storedValues()[NominalVoltage], ValidValue);

    for (const DeviceParameter& parameter : DeviceParameterTable)
        device.Relay().registers[parameter.id] = LimitsOf(parameter).second;
    ASSERT_OK(device.Connect());
    ASSERT_OK(device.Run(Transfer::Upload));
    // Compares the whole map, so a request to save that came before the last value was stored
    // would fail here.
    EXPECT_EQ(storedValues(), device.Relay().registers);
    EXPECT_FALSE(device.Frame().locked);
}

TEST_F(TransferIntegrity, StoredFlagsNeitherKeepAValueOutOfADownloadNorLetABadOneIn)
{
    using namespace ParameterFlags;
    // The flags change from case to case, but the expected outcome follows the value alone: 693
    // goes out even when marked Disabled or Invalid, while 60000 and a text stop the download
    // whatever the flags say.
    const struct
    {
        ULONG flags;
        Variant value;
        bool sent;
    } cases[] = {
        {ReadWrite | Disabled, Variant(ValidValue), true},
        {ReadWrite & ~DeviceWritable, Variant(ValidValue), true},
        {ReadWrite & ~CompleteTransfer, Variant(ValidValue), true},
        {ReadWrite | Invalid, Variant(ValidValue), true},
        {ReadWrite, Variant(InvalidValue), false},
        {ReadWrite | Disabled, Variant(InvalidValue), false},
        {ReadWrite, Variant(L"text"), false},
    };
    for (const auto& [flags, value, sent] : cases)
    {
        SCOPED_TRACE(std::to_wstring(flags) + L' ' + Describe(value));
        ComPtr<IStream> damaged;
        // Writing the attributes directly accepts even 60000 or a text, which is how the damaged
        // data set comes about. Both attributes are written in each pass, so nothing of the case
        // before remains.
        ASSERT_OK(WriteParameterAttribute(device.Dtm(), NominalVoltage, ParInfoAttribute::Flags, Variant(flags)));
        ASSERT_OK(WriteParameterAttribute(device.Dtm(), NominalVoltage, ParInfoAttribute::Value, value));
        ASSERT_OK(device.Save(damaged));

        // A new device has a relay of its own, so its count of writes starts at zero for each
        // case.
        Device loaded;
        ASSERT_OK(loaded.Open(damaged.get()));
        ASSERT_OK(loaded.Connect());
        EXPECT_RESULT(sent ? S_OK : E_FAIL, loaded.Run(Transfer::Download));
        // A valid value left out because of its flags would show as fewer than 182 writes. With a
        // bad value not even the good ones are sent: it is found before the first write.
        EXPECT_EQ(loaded.Relay().Writes(), sent ? 182u : 0u);
        EXPECT_EQ(loaded.Relay().registers[NominalVoltage] == ValidValue, sent);
    }
}

TEST_F(TransferIntegrity, ABusThatStaysSilentIsGivenUpAndTheNextRequestConnectsAgain)
{
    ASSERT_OK(device.Connect());
    device.Relay().onTransaction = [](const auto&) { return Fault::Silence; };
    // Asks for the five ids from 1065 to 1069, one after the other.
    for (ULONG id = NominalVoltage; id < NominalVoltage + 5; ++id)
    {
        EXPECT_RESULT(E_FAIL, Ask(device.As<IxtFdtParameterHandler4>().get(),
                                  &IxtFdtParameterHandler4::ReadDeviceParameterSync, Variant(id)));
    }
    // Five requests failed with three reads, so at least two of them were turned down without
    // another wait for the silent bus.
    EXPECT_EQ(device.Relay().Reads(), 3u);
    EXPECT_FALSE(device.Relay().IsConnected());
    const auto saysWhy = [](const std::wstring& text) { return text.ends_with(L"so the connection was closed"); };
    // The offline state and the message are waited for together, as they need not have arrived
    // when the last request returns.
    EXPECT_TRUE(device.Frame().WaitUntil(
        [&] { return !device.IsOnline() && std::ranges::any_of(device.Frame().ErrorMessages(), saysWhy); }));

    device.Relay().onTransaction = nullptr;
    // Connect is not called again here. The upload can succeed only if the request opens the
    // connection by itself.
    EXPECT_OK(device.Run(Transfer::Upload));
}

// A DTM that refuses one value only when it comes to store it, as the connection component and the DTM's own parameter
// handler see it. It records what the open controls hear.
class RefusingDtm : public ToolkitDual<IxtFdtParameterHandler4>, public ToolkitDual<IxtFdtActiveXContainer>
{
public:
    using Interfaces = InterfaceList<IxtFdtParameterHandler4, IxtFdtActiveXContainer>;

    explicit RefusingDtm(client::TestDtm* dtm)
        : m_dtm(dtm), m_parameters(QueryAs<IxtFdtParameterHandler4>(AsUnknown(dtm)))
    {
    }

    // Interfaces other than the two implemented here come from the real DTM, so a caller can use
    // this object in its place.
    HRESULT QueryOtherInterface(REFIID iid, void** object)
    {
        return AsUnknown(m_dtm.get())->QueryInterface(iid, object);
    }

    STDMETHODIMP ChangeParameterValue(VARIANT id, VARIANT value) override
    {
        // The refusal comes before the real handler is called, so the refused value itself changes
        // nothing in the DTM.
        return id.ulVal == refused ? E_FAIL : m_parameters->ChangeParameterValue(id, value);
    }

    // As a control does, this reads back from the DTM what a message concerns, and the state with it.
    STDMETHODIMP SendActiveXMessage(VARIANT message, VARIANT data) override
    {
        using namespace ParInfoAttribute;
        // Messages about a parameter carry two elements, the first being its id. Others are
        // accepted and not recorded.
        const auto pair = ElementsOf<VARIANT>(data);
        if (pair.size() != 2)
            return S_OK;
        const ULONG id = pair[0].ulVal;
        const ULONG concerned = message.ulVal == AXMSG_PARAMETER_CHANGED      ? Value
                                : message.ulVal == AXMSG_DEVICE_VALUE_CHANGED ? DeviceValue
                                                                              : Flags;
        // A later message for the same parameter and attribute overwrites the earlier text, as on
        // a screen. If a value is put back without a message, the text of the undone value stays
        // here and the test finds it.
        for (const ULONG attribute : {concerned, ULONG{Flags}})
            shown[{id, attribute}] = Read(id, attribute);
        return S_OK;
    }
    STDMETHODIMP SendMessageToControls(VARIANT, BSTR, VARIANT) override { return S_OK; }

    // Used both for recording and for the later comparison, so the two texts differ only if the
    // DTM's content does.
    std::wstring Read(ULONG id, ULONG attribute) const
    {
        Variant value;
        m_dtm->GetAttribute(id, attribute, value);
        return Describe(value);
    }

    // None refuses no parameter, and setting it again lifts a refusal.
    ULONG refused = ParameterId::None;
    std::map<std::pair<ULONG, ULONG>, std::wstring> shown; // by parameter id and attribute

    // This and the handler methods after it pass arguments and result on unchanged, so that the
    // refusal remains the one difference from the real DTM.
    STDMETHODIMP ReadDeviceParameter(VARIANT id, VARIANT_BOOL* done) override
    {
        return m_parameters->ReadDeviceParameter(id, done);
    }
    STDMETHODIMP WriteDeviceParameter(VARIANT id, VARIANT value, VARIANT_BOOL* done) override
    {
        return m_parameters->WriteDeviceParameter(id, value, done);
    }
    STDMETHODIMP GetParameterInfo(VARIANT id, VARIANT* value, BSTR* name, VARTYPE* type, VARIANT* minimum,
                                  VARIANT* maximum, VARIANT* defaultValue, VARIANT* flags) override
    {
        return m_parameters->GetParameterInfo(id, value, name, type, minimum, maximum, defaultValue, flags);
    }
    STDMETHODIMP SetTransferResult(VARIANT_BOOL success, VARIANT id, VARIANT value, BSTR text) override
    {
        return m_parameters->SetTransferResult(success, id, value, text);
    }
    STDMETHODIMP GetParameterAddress(VARIANT id, VARIANT* address) override
    {
        return m_parameters->GetParameterAddress(id, address);
    }
    STDMETHODIMP SetParameterValue(VARIANT id, VARIANT* value, VARIANT* flags) override
    {
        return m_parameters->SetParameterValue(id, value, flags);
    }
    STDMETHODIMP GetParameterValue(VARIANT id, VARIANT* value) override
    {
        return m_parameters->GetParameterValue(id, value);
    }
    STDMETHODIMP SetParameterAddress(VARIANT id, VARIANT address) override
    {
        return m_parameters->SetParameterAddress(id, address);
    }
    STDMETHODIMP GetParameterOrigin(VARIANT id, VARIANT* origin) override
    {
        return m_parameters->GetParameterOrigin(id, origin);
    }
    STDMETHODIMP IsAvailable(VARIANT_BOOL* result) override { return m_parameters->IsAvailable(result); }
    STDMETHODIMP LoadFromStream(IUnknown* stream, VARIANT_BOOL* ok) override
    {
        return m_parameters->LoadFromStream(stream, ok);
    }
    STDMETHODIMP SaveToStream(IUnknown* stream, VARIANT_BOOL* ok) override
    {
        return m_parameters->SaveToStream(stream, ok);
    }
    STDMETHODIMP UploadParameters(LONG reserved, VARIANT_BOOL* done) override
    {
        return m_parameters->UploadParameters(reserved, done);
    }
    STDMETHODIMP DownloadParameters(LONG reserved, VARIANT_BOOL* done) override
    {
        return m_parameters->DownloadParameters(reserved, done);
    }
    STDMETHODIMP CancelTransfer(VARIANT_BOOL* done) override { return m_parameters->CancelTransfer(done); }
    STDMETHODIMP ReadDeviceParameterSync(VARIANT id, VARIANT_BOOL* done) override
    {
        return m_parameters->ReadDeviceParameterSync(id, done);
    }
    STDMETHODIMP WriteDeviceParameterSync(VARIANT id, VARIANT value, VARIANT_BOOL* done) override
    {
        return m_parameters->WriteDeviceParameterSync(id, value, done);
    }

    // The container methods that the upload does not need. A caller that did use one would get an
    // error and not a false success.
    STDMETHODIMP GetFunctionList(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetFunctionOpen(BSTR, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP SetControlsState(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP RequestCloseControl(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP RequestOpenFunction(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP EnableFunction(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP ShowUserMessage(BSTR, BSTR, VARIANT, LONG*) override { return E_NOTIMPL; }

private:
    ComPtr<client::TestDtm> m_dtm;
    ComPtr<IxtFdtParameterHandler4> m_parameters;
};

// What the connection component and the DTM's parameter handler do, without the rest of the DTM: relations run during
// the upload.
class UploadRefusal : public client::BusFixture
{
protected:
    // The member refusing is already built when this body runs, and the DTM it wraps comes from
    // the base class. From here on the connection component reaches the DTM through the wrapper.
    UploadRefusal() { core.object = AsUnknown(refusing.get()); }
    // Puts the real DTM back while the wrapper still exists. The base class is torn down after the
    // wrapper is gone and must not find it in core.
    ~UploadRefusal() override { core.object = AsUnknown(dtm.get()); }

    // Value, flags and device value of every parameter.
    std::map<ULONG, std::wstring> DataSet() const
    {
        std::map<ULONG, std::wstring> content;
        for (const ParInfo& parameter : dtm->Collection())
            content[parameter.id] = Describe(parameter.value) + L", " + std::to_wstring(parameter.flags) + L", " +
                                    Describe(parameter.deviceValue);
        return content;
    }

    ComPtr<RefusingDtm> refusing = MakeObject<RefusingDtm>(dtm.get());
};

TEST_F(UploadRefusal, AValueThatTheDtmRefusesAfterOthersPutsBackWhatTheyAndTheirRelationsChanged)
{
    using namespace client;
    using namespace ParameterFlags;
    dtm->SetAttribute(Word, ParInfoAttribute::Directives, Variant(L"relation(5,1005)")); // Foreign takes its value
    // Gives Word marks that an upload could remove, so that putting back the value without the
    // flags would not be enough.
    dtm->SetAttribute(Word, ParInfoAttribute::Flags, Variant(ReadWrite | Changed | NoDeviceValue));
    ASSERT_OK(GoOnline());
    // Taken after going online, so a difference later on can come only from the transfer.
    const auto before = DataSet();

    // Its value is one of its type; it is the last to be stored.
    refusing->refused = Tail;
    EXPECT_RESULT(E_FAIL,
                  dtm->TransferParameters(MakeListOf({Word, Measured, High, Low, Tail}), TransferFromDevice, &done));
    EXPECT_EQ(DataSet(), before);
    EXPECT_EQ(core.messages, Texts{L"Reading \"P1004\" failed: The value could not be stored"});

    // Without this, the loop below would pass with nothing to compare if no message had been sent
    // at all.
    ASSERT_NE(refusing->shown.size(), 0u);
    for (const auto& [shown, text] : refusing->shown)
        EXPECT_EQ(text, refusing->Read(shown.first, shown.second)) << shown.first << " shows an old " << shown.second;

    // The same list goes through once the refusal is lifted, which shows that nothing else stopped
    // it and that the undone upload left the DTM usable.
    refusing->refused = ParameterId::None;
    ASSERT_OK(dtm->TransferParameters(MakeListOf({Word, Measured, High, Low, Tail}), TransferFromDevice, &done));
    EXPECT_EQ(Value(Word), L"VT_UI2 256");
    // Foreign is not in the list of the transfer, so its 256 comes from Word. This also shows that
    // the relation does run during an upload and gave the first one something to undo.
    EXPECT_EQ(Value(Foreign), L"VT_UI2 256") << "by the relation";
}

} // namespace
