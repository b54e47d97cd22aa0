// Frame applications that leave the usual path, and documents that cannot be trusted.

#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "foundation/xtFDTXMLHandlerImpl.h"
#include "parameters/DeviceTable.h"
#include "platform/Scope.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <algorithm>

namespace
{

using namespace workbench;

constexpr ULONG UserParameter = 1142; // takes any 16-bit value
// None of the refused texts could turn into 7 by rounding, by dropping characters or by wrapping
// to 16 bits; 70000, for one, would become 4464.
constexpr USHORT OldValue = 7;

// Stops short of Configure, so a test can drop the DTM in this state or go on to configure it.
HRESULT StartNewDataSet(Device& device)
{
    RETURN_IF_FAILED(device.As<IPersistStreamInit>()->InitNew());
    RETURN_IF_FAILED(device.SetEnvironment());
    return device.SetDeviceType();
}

HRESULT Import(Device& device, ULONG id, TextView type, TextView value)
{
    const ComPtr<IStream> stream = MakeMemoryStream();
    StreamWriter(stream.get())
        .WriteString(FormatBSTR(LR"(<PARAMETERS><Parameter id="%u" type="%s" value="%s"/></PARAMETERS>)", id, type,
                                EscapeXMLAttribute(value)));
    // Writing leaves the position at the end, where the import would find nothing to read.
    stream->Seek({}, STREAM_SEEK_SET, nullptr);
    return Ask(device.As<IDtmImportExport>().get(), &IDtmImportExport::Import, stream.get());
}

USHORT ValueOf(Device& device, ULONG id)
{
    std::map<ULONG, USHORT> values;
    EXPECT_OK(device.GetValues(values));
    // An id that the device did not report reads as 0.
    return values[id];
}

// The DTM is closed once from outside, which is refused but still drops it, and once from within
// its own callback, while it is on the call stack.
TEST(UnusualFrame, ADtmThatIsDroppedUnpreparedEndsItsThread)
{
    for (const bool insideCallback : {false, true})
    {
        SCOPED_TRACE(insideCallback);
        Device device;
        ASSERT_OK(device.Create());
        ASSERT_OK(StartNewDataSet(device));
        device.Frame().calls.clear();

        // An unconfigured DTM refuses PrepareToRelease. It has several callbacks queued, which end with it.
        if (insideCallback)
            device.Frame().onCall = [&](const FrameCall&) { device.Close(); };
        else
            EXPECT_RESULT(E_FAIL, device.Close());
        // The DTM's thread ends after Close has returned, so the DLLs become free only while
        // messages are pumped.
        EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
        // Calls were cleared after the start. The one in the second round is the callback that
        // closed the DTM; those queued behind it must not arrive.
        EXPECT_EQ(device.Frame().calls.size(), insideCallback ? 1u : 0u);
    }
}

// One DTM object serves two data sets. The changed user parameter is what would show in the second
// document if anything were left over from the first.
TEST(UnusualFrame, ANewDataSetHasNothingOfTheOneReleasedBeforeIt)
{
    Device device;
    Bstr fresh, reused;
    const Bstr path(L"FDT");
    ASSERT_OK(device.Open());
    ASSERT_OK(device.As<IDtmParameter>()->GetParameters(path.get(), fresh.put()));
    ASSERT_OK(device.SetValue(UserParameter, OldValue));
    ASSERT_OK(Ask(device.Dtm(), &IDtm::PrepareToRelease));

    ASSERT_OK(StartNewDataSet(device));
    ASSERT_OK(device.Configure());
    ASSERT_OK(device.As<IDtmParameter>()->GetParameters(path.get(), reused.put()));
    EXPECT_TRUE(fresh == reused);
    // The lock taken for the first data set must not stay behind either.
    EXPECT_FALSE(device.Frame().locked);
}

TEST(UnusualFrame, HearsTheLastProgressBeforeATransferFinishes)
{
    Device device;
    ASSERT_OK(device.Open());
    ASSERT_OK(device.Connect());
    for (const Transfer transfer : {Transfer::Upload, Transfer::Download})
    {
        device.Frame().calls.clear();
        ASSERT_OK(device.Run(transfer));
        const std::vector<FrameCall>& calls = device.Frame().calls;
        const auto finished =
            std::ranges::find_if(calls, [](auto& call) { return call.method.ends_with(L"Finished"); });
        // Looks only at the calls before the first one that ends in "Finished". A progress report
        // whose last argument is FALSE takes the display down, and coming after the finish it
        // would not count.
        EXPECT_TRUE(std::any_of(calls.begin(), finished, [](const FrameCall& call) {
            return call.method == L"OnProgress" && call.arguments.back() == L"FALSE";
        }));
    }
}

TEST(SchemaFolder, EachSchemaThatItLacksIsReportedAndNoOther)
{
    const std::span names = CxtFDTXMLHandlerImpl::DtmSchemaFileNames;
    const TemporaryFolder folder;
    // Each life uses a new device, so the folder is examined again after a file has been added.
    const auto errorsOfALife = [&folder] {
        Device device({.schemaFolder = folder.Path()});
        EXPECT_OK(device.Open());
        EXPECT_OK(device.Close());
        return device.Frame().ErrorMessages();
    };
    constexpr char schema[] = "<Schema xmlns='urn:schemas-microsoft-com:xml-data'><ElementType name='FDT'/></Schema>";
    // Writes all but the first schema, so exactly one error is due, and it must name that file.
    // Adding the file afterwards must leave no errors.
    for (const wchar_t* name : names.subspan(1))
        folder.Write(name, schema);
    const Texts errors = errorsOfALife();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_PRED_FORMAT2(::testing::IsSubstring, names.front(), errors.front());

    folder.Write(names.front(), schema);
    EXPECT_EQ(errorsOfALife(), Texts{});
}

// Turns every second state document away.
class BusyFilter : public IMessageFilter
{
public:
    using Interfaces = InterfaceList<IMessageFilter>;

    // COM reads this value as -1, which cancels a rejected outgoing call of this thread instead of
    // retrying it.
    STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK, DWORD, DWORD) override { return INFINITE; }
    STDMETHODIMP_(DWORD) MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
    STDMETHODIMP_(DWORD) HandleInComingCall(DWORD, HTASK, DWORD, INTERFACEINFO* call) override
    {
        // The interface is compared first, so other calls do not move the count. The calls 1, 3
        // and 5 are turned away and 2, 4 and 6 let through, so a repeated call succeeds.
        return call->iid == __uuidof(IDtmEvents2) && ++m_calls % 2 == 1 ? SERVERCALL_REJECTED : SERVERCALL_ISHANDLED;
    }

private:
    int m_calls = 0;
};

TEST(UnusualFrame, ABusyOneStillHearsOfEveryState)
{
    Device device;
    ASSERT_OK(device.Open());
    ASSERT_OK(CoRegisterMessageFilter(MakeObject<BusyFilter>().get(), nullptr));
    // Takes the filter off even if an assertion leaves the test early, and before the device,
    // declared above, is closed.
    const ScopeExit unregister([] { CoRegisterMessageFilter(nullptr, nullptr); });

    ASSERT_OK(device.Connect());
    EXPECT_TRUE(device.IsOnline());
    // A rejected call does not reach the frame, so both states counted here arrived on a later
    // attempt.
    EXPECT_EQ(device.Frame().Count(L"OnStateChanged"), 2u);
}

// The import itself may succeed; what matters is that a file name taken from a document changes
// nothing in the information handed out.
TEST(UntrustedDocument, CannotMakeTheDtmHandOutAnotherFile)
{
    const TemporaryFolder folder;
    Device device;
    Bstr before, after;
    ASSERT_OK(device.Open());
    ASSERT_OK(device.As<IDtmInformation>()->GetInformation(before.put()));
    ASSERT_OK(Import(device, ParameterId::GsdFileName, L"VT_BSTR", folder.Write(L"secret.gsd", "secret").wstring()));
    ASSERT_OK(device.As<IDtmInformation>()->GetInformation(after.put()));
    EXPECT_TRUE(before == after);
}

TEST(UntrustedDocument, CannotHaveAnObjectCreatedInPlaceOfAValue)
{
    ComPtr<IUnknown> object;
    ASSERT_OK(CreateInstance(CLSID_xtDpChannel, object));
    const ComPtr<IStream> stream = MakeMemoryStream();
    ASSERT_OK(WriteVariantToStream(stream.get(), Variant(object.get())));

    // Rewinds first, so the same stored object is read under each policy: without a list, with a
    // list that lacks its class, and with one that has it. Only the last may create it.
    const auto readType = [&](auto... policy) {
        stream->Seek({}, STREAM_SEEK_SET, nullptr);
        return StreamReader(stream.get(), policy...).ReadVariant().vt;
    };
    const CLSID otherClasses[] = {CLSID_xtProcessChannel};
    const CLSID itsClass[] = {CLSID_xtProcessChannel, CLSID_xtDpChannel};
    EXPECT_EQ(readType(), VT_EMPTY);
    EXPECT_EQ(readType(StoredObjects{otherClasses}), VT_EMPTY);
    EXPECT_EQ(readType(StoredObjects{itsClass}), VT_UNKNOWN);
}

TEST(UntrustedDocument, SetsAParameterOnlyToTheNumberThatItSays)
{
    Device device;
    ASSERT_OK(device.Open());
    // A number that is easy to find: its text in the parameter document is replaced by each value
    // under test.
    ASSERT_OK(device.SetValue(UserParameter, 54321));
    Bstr parameters;
    ASSERT_OK(device.As<IDtmParameter>()->GetParameters(Bstr(L"FDT").get(), parameters.put()));

    const auto writeItem = [&](TextView dataType, TextView text) {
        const Bstr items = FormatBSTR(LR"(<FDT xmlns:fdt="x-schema:FDTDataTypesSchema.xml"><DtmItem fdt:id="%u">)"
                                      LR"(<fdt:Variant dataType="%s"><fdt:NumberData number="%s"/></fdt:Variant>)"
                                      LR"(</DtmItem></FDT>)",
                                      UserParameter, dataType, text);
        // The answer is not looked at. The parameter's value afterwards decides, as it does for
        // the other ways.
        Bstr answer;
        device.As<IDtmSingleInstanceDataAccess>()->Write(items.get(), answer.put());
    };
    const std::pair<const char*, std::function<void(TextView)>> ways[] = {
        {"import", [&](TextView text) { Import(device, UserParameter, L"VT_UI2", text); }},
        {"parameter document",
         [&](TextView text) {
             const Bstr document(ReplaceAll(parameters, L"54321", text));
             Ask(device.As<IDtmParameter>().get(), &IDtmParameter::SetParameters, Bstr(L"FDT").get(), document.get());
         }},
        {"integer item", [&](TextView text) { writeItem(L"int", text); }},
        {"floating-point item", [&](TextView text) { writeItem(L"double", text); }},
    };
    for (const auto& [way, set] : ways)
    {
        SCOPED_TRACE(way);
        ASSERT_OK(device.SetValue(UserParameter, OldValue));
        // A fraction, a decimal comma, a negative number, no text and a number above 16 bits must
        // leave the old value, even where the item's own type is double and 1.5 is valid for it.
        for (const std::wstring text : {L"1.5", L"1,5", L"-1", L"", L"70000"})
        {
            set(text);
            EXPECT_EQ(ValueOf(device, UserParameter), OldValue) << text;
        }
        set(L"65535");
        // The highest 16-bit value has to get through, or a way that sets nothing at all would
        // pass the loop above.
        EXPECT_EQ(ValueOf(device, UserParameter), 65535);
    }
}

} // namespace
