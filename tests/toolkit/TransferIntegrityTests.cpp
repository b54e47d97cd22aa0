// What an upload or a download leaves in the stored data set and in the relay, and how long a dead bus is waited for.

#include "parameters/ParameterAccess.h"
#include "tests/support/RelayScript.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <algorithm>

namespace
{

using namespace workbench;

constexpr ULONG NominalVoltage = 1065; // 0 to 999, 380 by default
constexpr USHORT ValidValue = 693;
constexpr USHORT InvalidValue = 60000;

class TransferIntegrity : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_OK(device.Open()); }

    std::vector<BYTE> SavedBytes()
    {
        ComPtr<IStream> stream;
        EXPECT_OK(device.Save(stream));
        return ContentOf(stream.get());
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
    EditOffline(ValidValue);
    ASSERT_OK(device.Connect());
    SavedBytes(); // clears the marks of the edit
    const std::vector<BYTE> before = SavedBytes();
    const std::size_t last = device.Relay().registers.size();

    device.Relay().FailTransaction(last, Fault::DpV1Error);
    EXPECT_RESULT(E_FAIL, device.Run(Transfer::Upload));
    EXPECT_TRUE(SavedBytes() == before);

    Bstr invokeId;
    device.Relay().onTransaction = [&](const auto&) {
        if (device.Relay().Reads() == 2 * last - 1)
        {
            EXPECT_OK(device.Cancel(invokeId));
        }
        return Fault::None;
    };
    ASSERT_OK(device.Start(Transfer::Upload, invokeId));
    ASSERT_TRUE(PumpUntil([&] { return device.Relay().Reads() >= 2 * last - 1 && !device.Frame().locked; }));
    EXPECT_TRUE(SavedBytes() == before);
}

TEST_F(TransferIntegrity, AFrameThatSavesWhenAskedStoresTheStateAfterTheTransfer)
{
    ASSERT_OK(device.Connect());
    for (const Transfer transfer : {Transfer::Upload, Transfer::Download})
    {
        ASSERT_OK(device.SetValue(NominalVoltage, ValidValue));
        ComPtr<IStream> saved;
        device.Frame().onCall = [&](const FrameCall& call) {
            if (call.method == L"SaveRequest")
                device.Save(saved);
        };
        ASSERT_OK(device.Run(transfer));
        device.Frame().onCall = nullptr;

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
    ASSERT_OK(device.Save(saved));
    device.Frame().onCall = [&](const FrameCall& call) {
        if (call.method == L"SaveRequest")
            device.Save(saved);
    };
    const auto storedValues = [&saved] {
        Device loaded;
        std::map<ULONG, USHORT> values;
        EXPECT_OK(loaded.Open(saved.get()));
        EXPECT_OK(loaded.GetValues(values));
        return values;
    };
    ASSERT_OK(device.SetValue(NominalVoltage, ValidValue));
    EXPECT_EQ(storedValues()[NominalVoltage], ValidValue);

    for (const DeviceParameter& parameter : DeviceParameterTable)
        device.Relay().registers[parameter.id] = LimitsOf(parameter).second;
    ASSERT_OK(device.Connect());
    ASSERT_OK(device.Run(Transfer::Upload));
    EXPECT_EQ(storedValues(), device.Relay().registers);
    EXPECT_FALSE(device.Frame().locked);
}

TEST_F(TransferIntegrity, StoredFlagsNeitherKeepAValueOutOfADownloadNorLetABadOneIn)
{
    using namespace ParameterFlags;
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
        ASSERT_OK(WriteParameterAttribute(device.Dtm(), NominalVoltage, ParInfoAttribute::Flags, Variant(flags)));
        ASSERT_OK(WriteParameterAttribute(device.Dtm(), NominalVoltage, ParInfoAttribute::Value, value));
        ASSERT_OK(device.Save(damaged));

        Device loaded;
        ASSERT_OK(loaded.Open(damaged.get()));
        ASSERT_OK(loaded.Connect());
        EXPECT_RESULT(sent ? S_OK : E_FAIL, loaded.Run(Transfer::Download));
        EXPECT_EQ(loaded.Relay().Writes(), sent ? 182u : 0u);
        EXPECT_EQ(loaded.Relay().registers[NominalVoltage] == ValidValue, sent);
    }
}

TEST_F(TransferIntegrity, ABusThatStaysSilentIsGivenUpAndTheNextRequestConnectsAgain)
{
    ASSERT_OK(device.Connect());
    device.Relay().onTransaction = [](const auto&) { return Fault::Silence; };
    for (ULONG id = NominalVoltage; id < NominalVoltage + 5; ++id)
    {
        EXPECT_RESULT(E_FAIL, Ask(device.As<IxtFdtParameterHandler4>().get(),
                                  &IxtFdtParameterHandler4::ReadDeviceParameterSync, Variant(id)));
    }
    EXPECT_EQ(device.Relay().Reads(), 3u);
    EXPECT_FALSE(device.Relay().IsConnected());
    const auto saysWhy = [](const std::wstring& text) { return text.ends_with(L"so the connection was closed"); };
    EXPECT_TRUE(device.Frame().WaitUntil(
        [&] { return !device.IsOnline() && std::ranges::any_of(device.Frame().ErrorMessages(), saysWhy); }));

    device.Relay().onTransaction = nullptr;
    EXPECT_OK(device.Run(Transfer::Upload));
}

} // namespace
