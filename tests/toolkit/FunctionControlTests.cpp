// The about view, import/export and the Profibus configuration, opened on the registered DTM and worked as a user
// would.

#include "foundation/LocalizedText.h"
#include "foundation/Text.h"
#include "interfaces/DtmFunctions.h"
#include "platform/File.h"
#include "tests/platform/InPlaceReactivation.h"
#include "tests/support/ScreenWindow.h"
#include "tests/support/Testing.h"
#include "toolkit/HtmlText.h"
#include "toolkit/ResourceIds.h"
#include "workbench/FunctionControl.h"

#include <algorithm>

namespace
{

using namespace workbench;

constexpr ULONG NominalCurrent = 1066;

// OneBadFieldChangesNothing makes its bad variants by replacing "16" and "dataType" in this text,
// so both must stay in it.
constexpr wchar_t OneChannel[] =
    LR"(<Configuration><Module moduleId="7"><ChannelList>)"
    LR"(<DPChannel dataType="int" signalType="input"><DpAddress bitLength="16"/></DPChannel>)"
    LR"(</ChannelList></Module></Configuration>)";

std::wstring English(ToolkitMessage message)
{
    return LocalizedMessage(nullptr, message);
}

// A device with one function control open on it, both ready when the constructor returns. A step
// that fails there throws, so no test runs on a half-opened function.
struct OpenFunction
{
    explicit OpenFunction(FunctionId id, DeviceOptions options = {}, bool grantsLock = true)
        : device(std::move(options))
    {
        ThrowIfFailed(device.Open());
        // Set before the control opens, so that a refused lock is already in force when the
        // control first shows itself.
        device.Frame().grantsLock = grantsLock;
        ThrowIfFailed(control.Open(id, ScreenWindow(), {0, 0, 700, 500}));
    }

    HWND Item(int id) const { return GetDlgItem(control.Window(), id); }
    std::wstring Text(int id) const { return WindowText(Item(id)); }
    void Type(int id, TextView text) const { SetWindowTextW(Item(id), text.c_str()); }

    // Answers with the outcome that the control shows.
    std::wstring Press(int id) const
    {
        // The message goes straight to the control's window, so it arrives even when the button is
        // disabled; SayWhyTheyRefuseAnEdit relies on that. SendMessageW returns only after the
        // handler has run, so the outcome can be read at once.
        SendMessageW(control.Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
        return Text(IDC_OUTCOME);
    }

    void Answer(const wchar_t* button) const
    {
        // The answer holds for every later question until it is replaced. Only the pointer is
        // captured, so pass a string literal or something else that outlives the device's use of
        // it.
        device.Frame().onQuestion = [button](const UserQuestion&) { return button; };
    }

    bool IsModified() const
    {
        LONG modified = FALSE;
        ThrowIfFailed(device.As<IxtFdtStorageState>()->IsModified(&modified));
        return modified;
    }

    // Which also clears the modified mark.
    void Save()
    {
        // The saved data is dropped with the stream; callers want only the effects of saving.
        ComPtr<IStream> dataSet;
        ThrowIfFailed(device.Save(dataSet));
    }

    USHORT Value(ULONG id)
    {
        std::map<ULONG, USHORT> values;
        ThrowIfFailed(device.GetValues(values));
        // An id that the device doesn't report throws here, where operator[] would pass it off as
        // a value of 0.
        return values.at(id);
    }

    LONG Channels() const
    {
        ComPtr<IFdtChannelCollection> channels;
        LONG count = 0;
        ThrowIfFailed(device.As<IDtmChannel>()->GetChannels(channels.put()));
        ThrowIfFailed(channels->get_Count(&count));
        return count;
    }

    bool HasHeard(TextView method, TextView text) const
    {
        // Looks only at the last argument of each recorded call, so the method asked about must
        // have at least one.
        return std::ranges::any_of(device.Frame().CallsOf(method), [&](const FrameCall& call) {
            return call.arguments.back().find(text) != std::wstring::npos;
        });
    }

    // Declared before the control, which is constructed from it and, members being destroyed in
    // reverse order, goes first.
    Device device;
    FunctionControl control{device};
};

std::vector<BYTE> ContentOf(const std::filesystem::path& file)
{
    std::vector<BYTE> content;
    ThrowIfFailed(ReadWholeFile(file.native(), content));
    return content;
}

// Wraps the text as StreamWriter stores a string, so that an import gets as far as judging the XML
// itself.
std::vector<BYTE> AsStoredText(const wchar_t* text)
{
    const auto stream = MakeMemoryStream();
    StreamWriter(stream.get()).WriteString(Bstr(text));
    // The qualification is needed: inside this namespace the overload for paths above hides the
    // one for streams.
    return ::ContentOf(stream.get());
}

TEST(AboutView, ShowsThePageWithoutItsMarkup)
{
    const OpenFunction about(GeneralFunction);
    EXPECT_TRUE(about.Text(IDC_ABOUT_TEXT).starts_with(L"QMR07 DTM\r\n\r\nVersion")) << about.Text(IDC_ABOUT_TEXT);

    // The first page loses its byte order mark and the whole STYLE element, is decoded as UTF-8,
    // has its line break and blank folded into one space, turns the br into CR LF, and resolves
    // &amp;lt; once, to &lt; and not to <. The second is no valid UTF-8, so its bytes count as
    // single characters. The third ends inside a tag, which is dropped along with the blank before
    // it.
    const std::pair<std::string_view, const wchar_t*> pages[] = {
        {"\xEF\xBB\xBF<STYLE>p {}</STYLE><P class=a>Gr\xC3\xBC\xC3\x9F <b>you</b>\n too<br/>a &amp;lt; b</P>",
         L"Gr\u00FC\u00DF you too\r\na &lt; b"},
        {"Gr\xFC\xDF", L"Gr\u00FC\u00DF"},
        {"cut <", L"cut"},
    };
    for (const auto& [page, text] : pages)
        EXPECT_EQ(TextOfHtmlPage({reinterpret_cast<const BYTE*>(page.data()), page.size()}), text);
}

class ImportExport : public ::testing::Test, protected OpenFunction
{
protected:
    // The name is typed in the body because the base class is constructed before the members, when
    // file doesn't exist yet.
    ImportExport() : OpenFunction(ImportExportFunction) { Type(IDC_FILE_NAME, file.native()); }

    const TemporaryFolder folder;
    // Built from folder, so it has to stay declared after it. Nothing is on disk under this name
    // until a test exports or writes it.
    const std::filesystem::path file = folder.Path() / L"motor.par";
};

TEST_F(ImportExport, AnImportIsAnEditThatTheFrameSavesAuditsAndPassesOn)
{
    ASSERT_OK(device.SetValue(NominalCurrent, 125));
    ASSERT_EQ(Press(IDC_EXPORT), English(ToolkitMessage::ExportDone));
    ASSERT_OK(device.SetValue(NominalCurrent, 80));
    Save();
    // The notice of the 80 may come after Save has returned. Waiting for it before the calls are
    // cleared keeps it from turning up among those of the import.
    ASSERT_TRUE(device.Frame().WaitUntil([&] { return HasHeard(L"OnParameterChanged", L"\"80\""); }));
    device.Frame().calls.clear();

    EXPECT_EQ(Press(IDC_IMPORT), English(ToolkitMessage::ImportDone));
    EXPECT_EQ(Value(NominalCurrent), 125);
    EXPECT_TRUE(IsModified());
    // The import asks the frame to save just once; the new value is passed on as changed after the
    // Save below.
    EXPECT_EQ(device.Frame().Count(L"SaveRequest"), 1u);
    EXPECT_TRUE(HasHeard(L"OnAuditTrailEvent", L"Nominal Current 1"));
    Save();
    EXPECT_TRUE(device.Frame().WaitUntil([&] { return HasHeard(L"OnParameterChanged", L"\"125\""); }));
}

TEST_F(ImportExport, ABadFileChangesNothing)
{
    // Clears the modified mark, so that a mark found later could only come from an import.
    Save();
    // The file doesn't exist yet, which is reported differently from a file that can be read but
    // holds no export.
    EXPECT_EQ(Press(IDC_IMPORT), English(ToolkitMessage::ImportUnreadable));
    ASSERT_EQ(Press(IDC_EXPORT), English(ToolkitMessage::ExportDone));
    std::vector<BYTE> cut = ContentOf(file);
    cut.resize(cut.size() / 2);

    // In turn: an empty file, the first half of a real export, bytes that are no text, XML that is
    // never closed, and well-formed XML with another root element.
    for (const auto& content :
         {{}, cut, std::vector<BYTE>(100, 0xFF), AsStoredText(L"<PARAMETERS>"), AsStoredText(L"<Other/>")})
    {
        ASSERT_OK(WriteWholeFile(file.native(), content));
        EXPECT_EQ(Press(IDC_IMPORT), English(ToolkitMessage::ImportNoExport)) << content.size();
        EXPECT_FALSE(IsModified()) << content.size();
    }
}

TEST_F(ImportExport, AValueOutOfRangeIsPointedOut)
{
    // 65000 fits the 16 bits of a VT_UI2 but lies outside the limits of parameter 1066. The import
    // still counts as done, with an outcome of its own to say that a value is invalid.
    const auto content =
        AsStoredText(LR"(<PARAMETERS><Parameter id="1066" type="VT_UI2" value="65000"/></PARAMETERS>)");
    ASSERT_OK(WriteWholeFile(file.native(), content));
    EXPECT_EQ(Press(IDC_IMPORT), English(ToolkitMessage::ImportDoneInvalid));
}

TEST_F(ImportExport, AFileIsReplacedOnlyWithConsentAndOnlyWhole)
{
    folder.Write(file.filename(), "older");
    const std::vector<BYTE> older = ContentOf(file);
    Answer(L"buttonNo");
    Press(IDC_EXPORT);
    EXPECT_EQ(ContentOf(file), older);

    Answer(L"buttonYes");
    {
        // Share mode 0 keeps everyone else from opening or replacing the file while this handle
        // lives, so the export fails despite the consent. The block closes the handle before
        // ContentOf reads the file again.
        const UniqueHandle reader(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_EQ(Press(IDC_EXPORT), English(ToolkitMessage::ExportFailed));
    }
    EXPECT_EQ(ContentOf(file), older);
    // The older file is the only entry, so the failed export has left no partial or temporary file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    EXPECT_EQ(Press(IDC_EXPORT), English(ToolkitMessage::ExportDone));
    EXPECT_NE(ContentOf(file), older);
}

TEST(FunctionControls, SayWhyTheyRefuseAnEdit)
{
    for (const auto& [id, button] :
         {std::pair{ImportExportFunction, IDC_IMPORT}, std::pair{BusConfigurationFunction, IDC_APPLY}})
    {
        // Expects the same reason twice: shown before anything is pressed, and again as the
        // outcome of pressing the disabled button.
        const auto expectRefusal = [button = button](const OpenFunction& function, ToolkitMessage reason) {
            // With a name filled in, an empty field can't be what keeps the button disabled.
            function.Type(IDC_FILE_NAME, L"motor.par");
            EXPECT_EQ(function.Text(IDC_REFUSAL), English(reason));
            EXPECT_FALSE(IsWindowEnabled(function.Item(button)));
            EXPECT_EQ(function.Press(button), English(reason));
        };
        expectRefusal(OpenFunction(id, {.userLevel = L"observer"}), ToolkitMessage::RefusedForObserver);
        expectRefusal(OpenFunction(id, {}, false), ToolkitMessage::RefusedWithoutLock);

        // This function opens with editing allowed, so the refusal has to appear on connecting and
        // vanish on disconnecting while the control stays open.
        OpenFunction function(id);
        ASSERT_OK(function.device.Connect());
        expectRefusal(function, ToolkitMessage::RefusedWhileConnected);
        ASSERT_OK(function.device.Disconnect());
        EXPECT_EQ(function.Text(IDC_REFUSAL), L"");
        EXPECT_TRUE(IsWindowEnabled(function.Item(button)));
    }
}

class BusConfiguration : public ::testing::Test, protected OpenFunction
{
protected:
    // Saving first clears the modified mark, so IsModified in the tests tells of their own edits
    // alone.
    BusConfiguration() : OpenFunction(BusConfigurationFunction) { Save(); }

    std::wstring Apply(TextView address, TextView modules)
    {
        Type(IDC_STATION_ADDRESS, address);
        Type(IDC_MODULES, modules);
        return Press(IDC_APPLY);
    }

    // The relay is given the address when the device connects, so a short connection shows which
    // one is in force.
    LONG AddressOnTheBus()
    {
        ThrowIfFailed(device.Connect());
        ThrowIfFailed(device.Disconnect());
        return device.Relay().busAddress;
    }
};

TEST_F(BusConfiguration, SetsTheAddressAndTheChannels)
{
    // The blank in front is accepted, and 126 is the highest address that is: the next test has
    // 127 refused.
    EXPECT_EQ(Apply(L" 126", OneChannel), English(ToolkitMessage::ConfigurationApplied));
    EXPECT_TRUE(IsModified());
    EXPECT_TRUE(HasHeard(L"OnAuditTrailEvent", L"Station Address"));
    EXPECT_EQ(Channels(), 1);
    EXPECT_EQ(AddressOnTheBus(), 126);

    // An empty modules field is valid and takes the channel away again.
    EXPECT_EQ(Apply(L"126", L""), English(ToolkitMessage::ConfigurationApplied));
    EXPECT_EQ(Channels(), 0);
}

TEST_F(BusConfiguration, OneBadFieldChangesNothing)
{
    // Besides the first value above the limit, these are texts that a lax conversion would let
    // through: 256 becomes 0 in a byte, 1.5 rounds to 2, &H10 reads as hexadecimal 16, and the
    // last overflows 64 bits.
    for (const wchar_t* address : {L"127", L"256", L"-1", L"1.5", L"&H10", L"", L"99999999999999999999"})
        EXPECT_EQ(Apply(address, OneChannel), English(ToolkitMessage::BadStationAddress)) << address;
    // An unclosed element, a length that is no number, and a channel without its dataType. The
    // address 5 is good each time but must not be applied alone, as the checks after the loop
    // show.
    for (const std::wstring& modules : {std::wstring(L"<Configuration>"), ReplaceAll(OneChannel, L"16", L"many"),
                                        ReplaceAll(OneChannel, L"dataType", L"type")})
        EXPECT_EQ(Apply(L"5", modules), English(ToolkitMessage::BadModules)) << modules;
    EXPECT_FALSE(IsModified());
    EXPECT_EQ(Channels(), 0);
}

TEST_F(BusConfiguration, StaysOpenUntilItsEditsAreAppliedOrGivenUp)
{
    Type(IDC_STATION_ADDRESS, L"200");
    // Cancel keeps the function open by itself; Yes tries to apply the 200, which is no valid
    // address, and so fails too.
    for (const wchar_t* button : {L"buttonCancel", L"buttonYes"})
    {
        Answer(button);
        EXPECT_RESULT(E_FAIL, control.Close()) << button;
    }
    // The answer Yes is still in force, so closing now applies the 20 without the button being
    // pressed.
    Type(IDC_STATION_ADDRESS, L"20");
    EXPECT_OK(control.Close());
    EXPECT_EQ(AddressOnTheBus(), 20);
}

TEST(FunctionControls, ShowWhatTheyShowedWhenTheirContainerTakesTheirWindowAway)
{
    const TemporaryFolder folder;
    const std::wstring file = (folder.Path() / L"motor.par").native();
    const struct
    {
        FunctionId id;
        std::function<void(const OpenFunction&)> use;
        std::vector<int> items;
    } cases[] = {
        {GeneralFunction, [](const OpenFunction&) {}, {IDC_ABOUT_TEXT}},
        {ImportExportFunction,
         [&](const OpenFunction& function) {
             function.Type(IDC_FILE_NAME, file);
             function.Press(IDC_EXPORT);
         },
         {IDC_FILE_NAME, IDC_OUTCOME}},
        {BusConfigurationFunction,
         [](const OpenFunction& function) {
             // The 300 is refused and leaves an outcome to be seen. The 17 and the modules typed
             // afterwards are never applied, so they exist only in the control and have to outlive
             // its window.
             function.Type(IDC_STATION_ADDRESS, L"300");
             function.Press(IDC_APPLY);
             function.Type(IDC_STATION_ADDRESS, L"17");
             function.Type(IDC_MODULES, OneChannel);
         },
         {IDC_STATION_ADDRESS, IDC_MODULES, IDC_OUTCOME}},
    };
    for (const auto& [id, use, items] : cases)
    {
        const OpenFunction function(id);
        use(function);
        Texts shown;
        for (const int item : items)
            shown.push_back(function.Text(item));

        // Text looks each item up through the control's current window, so the loop below reads
        // the windows that exist after the reactivation.
        ReactivateInPlace(function.control.Control().get());
        for (std::size_t index = 0; index < items.size(); ++index)
        {
            // Two empty texts would be equal as well and prove nothing.
            EXPECT_NE(shown[index], L"") << id << " " << items[index];
            EXPECT_EQ(function.Text(items[index]), shown[index]) << id << " " << items[index];
        }
    }
}

} // namespace
