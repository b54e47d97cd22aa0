// The registered DTM in a frame application: its documents, its questions, its audit trail, compare, import and export.

#include "dtm/DeviceIdentity.h"
#include "foundation/Streams.h"
#include "interfaces/DtmFunctions.h"
#include "interfaces/FdtCategories.h"
#include "interfaces/Module.h"
#include "parameters/ParameterFlags.h"
#include "platform/Handles.h"
#include "platform/SafeArray.h"
#include "tests/support/Project.h"
#include "tests/support/ScriptedControl.h"

#include <random>

namespace
{

using scripted::Control;
using workbench::FunctionCallDocument;

constexpr ULONG ScanCycleTime = 1000;  // read-only
constexpr ULONG NominalVoltage = 1065; // 0 to 999, 380 by default
constexpr ULONG ServiceFactor = 1068;  // 100 to 150, 115 by default

// A new data set, configured.
struct Motor : Project
{
    // The data set is already open when a test gets the object, so tests can edit it at once.
    explicit Motor(TextView level = L"planningEngineer", FdtVersion version = FdtVersion::Fdt12)
    {
        EXPECT_OK(OpenNew(version, level));
    }

    // Takes a DTM that was created elsewhere, such as one from a copied DLL, and opens it at a
    // level that may still change and import data.
    explicit Motor(ComPtr<IDtm> dtm) : Project(std::move(dtm)) { EXPECT_OK(OpenNew(FdtVersion::Fdt121, L"operator")); }

    XmlDocument Information()
    {
        Bstr text;
        EXPECT_OK(As<IDtmInformation>()->GetInformation(text.put()));
        return Parsed(text);
    }

    std::wstring GetParameters()
    {
        Bstr text;
        EXPECT_OK(As<IDtmParameter>()->GetParameters(nullptr, text.put()));
        return text.str();
    }

    bool SetParameters(TextView document)
    {
        return Grants(As<IDtmParameter>(), &IDtmParameter::SetParameters, nullptr, Bstr(document).get());
    }

    // Exports into a fresh stream each time. The tests compare these bytes as a whole to show that
    // a refused call left the data set as it was.
    Bytes Export()
    {
        const ComPtr<IStream> stream = MakeMemoryStream();
        EXPECT_TRUE(Grants(As<IDtmImportExport>(), &IDtmImportExport::Export, stream.get()));
        return ContentOf(stream.get());
    }

    bool Import(std::span<const BYTE> bytes)
    {
        return Grants(As<IDtmImportExport>(), &IDtmImportExport::Import, MakeMemoryStream(bytes).get());
    }

    // Plays the frame's part: it hands the container an opened control under a key of the test's
    // choice. The same key closes it later.
    HRESULT OpenControl(const wchar_t* key, LONG functionId)
    {
        const auto control = MakeObject<Control>(FunctionCallDocument(functionId));
        return As<IxtFdtActiveXContainer>()->SetFunctionOpen(Bstr(key).get(), AsUnknown(control.get()));
    }

    // No control under the key means that the function has been closed.
    HRESULT CloseControl(const wchar_t* key)
    {
        return As<IxtFdtActiveXContainer>()->SetFunctionOpen(Bstr(key).get(), nullptr);
    }

    // What the DTM asked of the frame application's optional services.
    Texts Requests() const
    {
        // Keeps the order of the calls and drops the methods not named here, so a test can compare
        // the whole sequence. A request to open a control is reduced to the function id in its
        // document; closing requests and partner lookups keep their last argument, as in
        // "GetDtmForSystemTag first".
        Texts requests;
        for (const auto& [method, arguments] : Frame().calls)
        {
            if (method == L"OnStartTransaction" || method == L"OnEndTransaction")
                requests.push_back(method);
            else if (method == L"OpenActiveXControlRequest")
                requests.push_back(method + L' ' + Selected(Parsed(arguments.back()), L"//@func:functionId").at(0));
            else if (method == L"CloseActiveXControlRequest" || method.ends_with(L"DtmForSystemTag"))
                requests.push_back(method + L' ' + arguments.back());
        }
        return requests;
    }

    // The attribute values of each document that came with such a call.
    std::vector<Texts> DocumentsOf(std::wstring_view method) const
    {
        // The values are listed flat in document order, without element or attribute names, so an
        // expected list depends on the order in which the attributes are written.
        std::vector<Texts> documents;
        for (const workbench::FrameCall& call : Frame().CallsOf(method))
            documents.push_back(Selected(Parsed(call.arguments.back()), L"FDT//*/@*"));
        return documents;
    }
};

// Fails the test when there is nothing to replace.
std::wstring Replaced(const std::wstring& text, std::wstring_view what, std::wstring_view with)
{
    // Without this check a changed document format would let a test for damaged input run on an
    // undamaged document.
    EXPECT_NE(text.find(what), text.npos) << std::wstring(what);
    return ReplaceAll(text, what, with);
}

bool IsExistingFile(const std::wstring& path)
{
    return std::filesystem::is_regular_file(path);
}

TEST(Information, DescribesTheDeviceToEitherKindOfFrame)
{
    for (const bool fdt121 : {false, true})
    {
        // The temporary motor is gone at the end of this statement; the parsed document stands on
        // its own.
        const XmlDocument information =
            Motor(L"observer", fdt121 ? FdtVersion::Fdt121 : FdtVersion::Fdt12).Information();
        // The release number and the data set id belong to the newer interface version and must be
        // absent for an FDT 1.2 frame.
        EXPECT_EQ(Selected(information, L"//FDTVersion/@release"), fdt121 ? Texts{L"1"} : Texts{});
        EXPECT_EQ(Selected(information, L"//fdt:Current/@dataSetID"), fdt121 ? Texts{DataSetGuidText} : Texts{});
        EXPECT_EQ(Selected(information, L"//fdt:SupportedLanguages/fdt:LanguageId/@languageId"), Texts{L"1033"});
        // There is no schema element at all here; the next test provides a schema folder and gets
        // one.
        EXPECT_EQ(Selected(information, L"//DtmSchemaPaths"), Texts{});
        EXPECT_NE(Selected(information, L"//@deviceTypeInformation").at(0).find(L"\r\nIdent_Number = 0x0A5D\r\n"),
                  std::wstring::npos);
        EXPECT_TRUE(IsExistingFile(Selected(information, L"//fdt:DeviceIcon/@path").at(0)));
    }
}

TEST(Information, WorksFromAFolderWhoseNameIsNeitherXmlNorAFormat)
{
    const TemporaryFolder temporary;
    // The ampersand breaks XML that is not escaped, and "%s" breaks a path that is used as a
    // format string.
    const std::filesystem::path folder = temporary.Path() / L"R&D %s";
    const std::string gsd = "Model_Name = \"%s <&>\"\r\n" + std::string(5000, ';');
    // The file ends with the control character 0x1A, which the expected text further down does not
    // have, so the reader has to drop it. The 5000 semicolons make sure that a long file is not
    // cut.
    temporary.Write(folder / L"htm" / DeviceGsdFileName, gsd + "\x1A");
    temporary.Write(folder / L"htm" / DeviceIconFileName, "");
    temporary.Write(folder / L"htm" / DefaultAboutFileName, "");
    const auto schemas = temporary.Write(folder / L"FDT XML Schemas" / ProfibusDpV1ProtocolId / L"a.xml", "");
    std::filesystem::copy(DistFolder() / L"QMR07_R20A.dll", folder);

    // Declared outside the block so that the objects made from this DLL are released before the
    // library is freed.
    const Unique<HMODULE, FreeLibrary> copy(LoadLibraryW((folder / L"QMR07_R20A.dll").c_str()));
    const auto entryPoint = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(copy.get(), name)); };
    {
        ComPtr<IClassFactory> factory;
        ComPtr<IDtm> object;
        // The factory comes straight from the copy's own entry point. Going through the
        // registration would create the DTM from the registered DLL and its folder instead.
        ASSERT_OK(reinterpret_cast<LPFNGETCLASSOBJECT>(entryPoint("DllGetClassObject"))(CLSID_MyDTM, IID_IClassFactory,
                                                                                        factory.put_void()));
        ASSERT_OK(factory->CreateInstance(nullptr, __uuidof(IDtm), object.put_void()));
        Motor motor(object);

        const XmlDocument information = motor.Information();
        // Paths are normalised first, because the DTM may build them with detours such as ".."
        // that name the same place.
        const auto isAt = [](const std::wstring& path, const std::filesystem::path& expected) {
            return std::filesystem::path(path).lexically_normal() == expected;
        };
        EXPECT_EQ(Selected(information, L"//@deviceTypeInformation"), Texts{FromAnsi(gsd)});
        EXPECT_PRED2(isAt, Selected(information, L"//fdt:DeviceIcon/@path").at(0),
                     folder / L"htm" / DeviceIconFileName);
        // The document names the folder of the schemas, not the schema file itself.
        EXPECT_PRED2(isAt, Selected(information, L"//DtmSchemaPath/@fdt:path").at(0), schemas.parent_path());
        // The order of the children is part of the expectation, not just their presence.
        EXPECT_EQ(Selected(information, L"FDT/DtmInfo/*"),
                  (Texts{L"FDTVersion", L"fdt:VersionInformation", L"DtmSchemaPaths", L"DtmDeviceTypes"}));

        Bstr about;
        ASSERT_OK(motor.As<IxtFDT_AboutInformations>()->GetAboutFile(about.put()));
        EXPECT_PRED2(isAt, about.str(), folder / L"htm" / DefaultAboutFileName);
        // The DTM has to accept its own parameter document and its own export even when the paths
        // around it hold special characters.
        EXPECT_TRUE(motor.SetParameters(motor.GetParameters()));
        EXPECT_TRUE(motor.Import(motor.Export()));
    }
    // Asked after the block has released the factory and the DTM; references still held by pending
    // messages get time to go.
    EXPECT_TRUE(PumpUntil([&] { return reinterpret_cast<LPFNCANUNLOADNOW>(entryPoint("DllCanUnloadNow"))() == S_OK; }));
}

TEST(Information, IdentifiesOnlyItsOwnDeviceTypeAndProtocol)
{
    // The protocol id is accepted in lower case, so its case does not matter. A well-formed id of
    // another protocol, differing in one digit, gives E_FAIL, while one in braces or an empty one
    // is an invalid argument.
    const std::tuple<const wchar_t*, const wchar_t*, HRESULT> cases[] = {
        {L"ID_0", L"036d1499-387b-11d4-86e1-00e0987270b9", S_OK},
        {L"ID_1", ProfibusDpV1ProtocolId, E_FAIL},
        {L"x\" or @devTypeId=\"ID_0", ProfibusDpV1ProtocolId, E_FAIL},
        {L"ID_0", L"036D1498-387B-11D4-86E1-00E0987270B9", E_FAIL},
        {L"ID_0", L"{036D1499-387B-11D4-86E1-00E0987270B9}", E_INVALIDARG},
        {L"ID_0", L"", E_INVALIDARG},
    };
    Motor motor(L"observer", FdtVersion::Fdt121);
    for (const auto& [nodeId, protocol, result] : cases)
    {
        // In the cases with ID_0 the replacement changes nothing, so they send the device type as
        // the helper gives it.
        const Bstr request(Replaced(DeviceType().str(), L"ID_0", nodeId));
        Bstr answer;
        EXPECT_RESULT(result, motor.As<IDtmInformation2>()->GetDeviceIdentificationInformation(
                                  request.get(), Bstr(protocol).get(), answer.put()))
            << nodeId << ' ' << protocol;
        if (result == S_OK)
        {
            EXPECT_EQ(Selected(Parsed(answer), L"FDT/*/DeviceIdentification_DP/*"),
                      (Texts{L"IdBusProtocol", L"IdTypeID"}));
        }
    }
}

TEST(ParameterDocument, CarriesTheDataSetToAnotherDtmWithOneSave)
{
    Motor source;
    EXPECT_EQ(Selected(Parsed(source.GetParameters()), L"FDT/@fdt:dataSetState"), Texts{L"default"});
    EXPECT_EQ(Selected(Parsed(source.GetParameters()), L"FDT/@fdt:storageState"), Texts{L"persistent"});
    // Markup characters and a quote in the tag show whether the document is escaped properly on
    // the way out and back in.
    ASSERT_OK(source.Edit(ParameterId::Tag, Variant(L"<M&\"1\">")));
    ASSERT_OK(source.Edit(ParameterId::StationAddress, Variant(17)));
    ASSERT_OK(source.Edit(NominalVoltage, Variant(690)));
    ASSERT_OK(source.Edit(ScanCycleTime, Variant(5)));

    const XmlDocument document = Parsed(source.GetParameters());
    // Four edits without a save turn the default data set into a modified one and persistent
    // storage into transient.
    EXPECT_EQ(Selected(document, L"FDT/@fdt:dataSetState"), Texts{L"validModified"});
    EXPECT_EQ(Selected(document, L"FDT/@fdt:storageState"), Texts{L"transient"});
    EXPECT_EQ(Selected(document, L"FDT/*"), (Texts{L"fdt:DtmDeviceType", L"DtmDevice"}));
    EXPECT_EQ(Selected(document, L"FDT/DtmDevice/*"), (Texts{L"BusInformation", L"ExportedVariables"}));
    // 242 variables are exported and 182 values are writable. Both numbers follow the parameter
    // table and have to be adapted when an exported parameter or its access changes.
    EXPECT_EQ(Selected(document, L"//fdt:DtmVariable").size(), 242u);
    EXPECT_EQ(Selected(document, L"//fdt:Value[@writeAccess='1']").size(), 182u);

    Motor target(L"operator");
    // Forgets what was heard while opening, so that the count below covers nothing but
    // SetParameters.
    target.TakeHeard();
    ASSERT_TRUE(target.SetParameters(source.GetParameters()));
    for (const ULONG id : {ULONG{ParameterId::Tag}, ULONG{ParameterId::StationAddress}, NominalVoltage})
        EXPECT_EQ(target.Value(id), source.Value(id));
    // The source exported 5, but the parameter is read-only, so the target keeps its own 0.
    EXPECT_EQ(target.Value(ScanCycleTime), L"VT_UI2 0");
    // The whole document leads to a single save request, not to one for each value.
    EXPECT_EQ(target.TimesHeard(L"save"), 1);
}

TEST(ParameterDocument, ABadOneChangesNothingAndLeavesNoLock)
{
    Motor source;
    ASSERT_OK(source.Edit(ParameterId::Tag, Variant(L"Pump")));
    ASSERT_OK(source.Edit(ParameterId::StationAddress, Variant(17)));
    ASSERT_OK(source.Edit(NominalVoltage, Variant(690)));
    ASSERT_OK(source.Edit(ServiceFactor, Variant(147)));
    const std::wstring good = source.GetParameters();

    Motor target;
    const Bytes before = target.Export();
    // Each pair spoils one thing: 151 exceeds the service factor's limit of 150, the next ones
    // rename or garble an attribute, and the last one drops an end tag so that the text is no
    // longer well-formed.
    const std::pair<const wchar_t*, const wchar_t*> damages[] = {
        {L"string=\"147\"", L"string=\"151\""},
        {L"fdt:tag=", L"fdt:name="},
        {L"busAddress=\"17\"", L"busAddress=\"x\""},
        {L"busMasterConfigurationPart=\"", L"busMasterConfigurationPart=\"xy"},
        {L"busMasterConfigurationPart=", L"other="},
        {L"</DtmDevice>", L""},
    };
    for (const auto& [what, with] : damages)
    {
        EXPECT_FALSE(target.SetParameters(Replaced(good, what, with))) << with;
        // The good parts of the document, such as the voltage of 690, must not have been applied
        // before the bad part was found.
        EXPECT_TRUE(target.Export() == before) << with;
        // Every lock taken for a refused document must have been given back, otherwise the next
        // attempt would start with the data set still locked.
        EXPECT_EQ(target.TimesHeard(L"lock"), target.TimesHeard(L"unlock")) << with;
    }
    EXPECT_TRUE(target.Awaits(L"error An error occurred during IDtmParameter::SetParameters"));

    // From here on the document is good, and the refusal comes from the frame denying the lock.
    target.Frame().grantsLock = false;
    EXPECT_FALSE(target.SetParameters(good));
    EXPECT_TRUE(target.Export() == before);
    // An observer may not change the data set, whatever the document holds.
    EXPECT_FALSE(Motor(L"observer").SetParameters(good));
}

TEST(ParameterDocument, AnotherInstancesChangesAreTakenOver)
{
    Motor motor;
    // Wraps the content as a frame would pass it on and sends it to the motor under its own system
    // tag.
    const auto hear = [&](const std::wstring& content) {
        const Bstr document(L"<OnParameterChangedDocument>" + content + L"</OnParameterChangedDocument>");
        return motor.As<IFdtEvents>()->OnParameterChanged(motor.SystemTag(), document.get());
    };
    const std::wstring change = L"<PARAMETERS><Parameter id='1065' type='VT_UI2' value='400'/></PARAMETERS>";
    EXPECT_OK(hear(L""));
    // The trailing "<" makes the text malformed after a complete and valid change. The value must
    // stay at 380, so nothing may be applied before the whole document has been parsed.
    EXPECT_RESULT(S_FALSE, hear(change + L"<"));
    EXPECT_EQ(motor.Value(NominalVoltage), L"VT_UI2 380");
    EXPECT_OK(hear(change));
    EXPECT_EQ(motor.Value(NominalVoltage), L"VT_UI2 400");
}

TEST(ImportExport, RestoresValuesAndModuleChannelsWhileOfflineAndAuthorised)
{
    Motor source;
    ASSERT_OK(source.Edit(NominalVoltage, Variant(690)));
    // One module with a single channel, which has to appear as exactly one channel reference after
    // the import.
    ASSERT_OK(source.Edit(ParameterId::ModuleConfig,
                          Variant(L"<Modules><Module name='M'><ChannelList><DPChannel dataType='byte' "
                                  L"signalType='input'><DpAddress bitLength='8'/></DPChannel></ChannelList>"
                                  L"</Module></Modules>")));
    const Bytes exported = source.Export();

    EXPECT_FALSE(Motor(L"observer").Import(exported));
    Motor target(L"operator");
    // The rights are sufficient for this target; the import is refused because of the state alone,
    // and the same bytes are accepted once it is back to configured.
    target.SetState(DtmState::CommunicationSet);
    EXPECT_FALSE(target.Import(exported));
    target.SetState(DtmState::Configured);

    ASSERT_TRUE(target.Import(exported));
    EXPECT_EQ(target.Value(NominalVoltage), L"VT_UI2 690");
    // Equal bytes show more than the one voltage: the entire exported content was restored.
    EXPECT_TRUE(target.Export() == exported);
    EXPECT_EQ(Selected(Parsed(target.GetParameters()), L"//InternalTopology//fdt:ChannelReference").size(), 1u);
}

TEST(ImportExport, ADamagedExportIsRefusedWholeOrImported)
{
    Motor source;
    ASSERT_OK(source.Edit(ScanCycleTime, Variant(5)));
    const Bytes exported = source.Export();
    Motor target;
    const Bytes fresh = target.Export();

    // No bytes at all, four zero bytes, a copy whose leading count is spoilt below, and an export
    // that lacks its last two bytes.
    std::vector<Bytes> damaged{{}, {0, 0, 0, 0}, exported, {exported.begin(), exported.end() - 2}};
    std::fill_n(damaged[2].begin() + 1, 3, 0xFF); // a count of almost 4 GB
    for (const auto& bytes : damaged)
        EXPECT_FALSE(target.Import(bytes)) << bytes.size();
    // All four refusals together must leave no trace in the data set.
    EXPECT_TRUE(target.Export() == fresh);

    // The fixed seed gives the same damages in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round)
    {
        Bytes bytes = exported;
        for (int count = 0; count < 3; ++count)
            bytes[random() % bytes.size()] = static_cast<BYTE>(random());
        // A random change may hit a mere value and still make a valid export. In that case the
        // fresh content is restored for the next round. When the import is refused, the cycle time
        // has to be 0 and not the 5 of the export, which would show that a part had been applied.
        if (target.Import(bytes))
            ASSERT_TRUE(target.Import(fresh));
        else
            ASSERT_EQ(target.Value(ScanCycleTime), L"VT_UI2 0") << round;
    }
}

// The answer of a method that must succeed.
template <class... Parameters>
bool Answers(const ComPtr<IDtmDiagnosis>& diagnosis, HRESULT (STDMETHODCALLTYPE IDtmDiagnosis::*method)(Parameters...),
             auto... arguments)
{
    // The methods used with this helper return their answer through a last parameter, which is
    // added here. It starts as false, so a method that leaves it untouched counts as a no.
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_OK((diagnosis.get()->*method)(arguments..., &answer));
    return answer != VARIANT_FALSE;
}

TEST(Diagnosis, ComparesPersistentValuesWithThePartnerItWasGivenFirst)
{
    Motor neighbour, motor;
    const auto diagnosis = motor.As<IDtmDiagnosis>();
    // Both names lead to the same DTM, so the second one can only be refused because a partner is
    // already set.
    motor.Frame().dtms = {{L"first", neighbour.Dtm()}, {L"second", neighbour.Dtm()}};
    // Without a partner the comparison answers no but still succeeds as a call.
    EXPECT_FALSE(Answers(diagnosis, &IDtmDiagnosis::Compare));
    EXPECT_TRUE(Answers(diagnosis, &IDtmDiagnosis::InitCompare, Bstr(L"first").get()));
    EXPECT_FALSE(Answers(diagnosis, &IDtmDiagnosis::InitCompare, Bstr(L"second").get()));

    // The label differs from here on, yet the comparison still finds both equal because this value
    // is not persistent. One volt more in a persistent value, 381 against 380, is enough for a
    // difference.
    ASSERT_OK(neighbour.Edit(ParameterId::SystemLabel, Variant(L"unsaved")));
    EXPECT_TRUE(Answers(diagnosis, &IDtmDiagnosis::Compare));
    ASSERT_OK(neighbour.Edit(NominalVoltage, Variant(381)));
    EXPECT_FALSE(Answers(diagnosis, &IDtmDiagnosis::Compare));

    // Counted while the partner is still held; releasing it must give back exactly one reference.
    const ULONG references = ReferencesTo(neighbour.Dtm());
    EXPECT_TRUE(Answers(diagnosis, &IDtmDiagnosis::ReleaseCompare));
    EXPECT_FALSE(Answers(diagnosis, &IDtmDiagnosis::ReleaseCompare));
    EXPECT_EQ(ReferencesTo(neighbour.Dtm()), references - 1);
    // Neither the refused second partner nor the repeated release has reached the frame.
    EXPECT_EQ(motor.Requests(), (Texts{L"GetDtmForSystemTag first", L"ReleaseDtmForSystemTag first"}));
}

TEST(Diagnosis, VerifyFindsAValueOutOfRange)
{
    Motor motor(L"observer");
    EXPECT_TRUE(Answers(motor.As<IDtmDiagnosis>(), &IDtmDiagnosis::Verify));
    // 99 is one below the lower limit. Editing accepts it, so finding it is left to Verify, which
    // an observer may call too.
    ASSERT_OK(motor.Edit(ServiceFactor, Variant(99)));
    EXPECT_FALSE(Answers(motor.As<IDtmDiagnosis>(), &IDtmDiagnosis::Verify));
    EXPECT_TRUE(motor.Awaits(L"error There are invalid parameters in the data set"));
}

TEST(Functions, AreNamedInEnglishAndLeadToTheirControls)
{
    Motor motor;
    Bstr text;
    ASSERT_OK(motor.Dtm()->GetFunctions(Bstr(L"<FDT operationPhase='engineering'/>").get(), text.put()));
    // Just the enabled functions are selected. The names are expected in English.
    EXPECT_EQ(Selected(Parsed(text), L"//StandardFunction[Status/@enabled='1']/@fdt:name"),
              (Texts{L"Configuration Profibus", L"Offline Parameterization"}));

    const auto information = motor.As<IDtmActiveXInformation>();
    EXPECT_OK(information->GetActiveXProgId(FunctionCallDocument(OnlineParameterizeFunction).get(), text.put()));
    EXPECT_EQ(text.str(), L"QMR07_R20A.TreePPFrame");
    // An unknown function id, a document without an id and no document at all get the same answer,
    // S_FALSE instead of an error.
    for (const Bstr& call : {FunctionCallDocument(3), Bstr(L"<FDT/>"), Bstr()})
        EXPECT_RESULT(S_FALSE, information->GetActiveXGuid(call.get(), text.put()));
}

TEST(Functions, TheFrameOpensAndClosesThemAndGetsItsLockBack)
{
    Motor motor;
    const auto container = motor.As<IxtFdtActiveXContainer>();
    VARIANT_BOOL answer;
    EXPECT_OK(container->RequestOpenFunction(OfflineParameterizeFunction, &answer));
    // Refused without asking the frame: the list of requests below holds just the one opening
    // request, for function 5.
    EXPECT_RESULT(S_FALSE, container->RequestOpenFunction(OnlineParameterizeFunction, &answer));
    ASSERT_OK(motor.OpenControl(L"a", OfflineParameterizeFunction));
    ASSERT_OK(motor.OpenControl(L"b", BusConfigurationFunction));

    // The frame declines to close the control. The call itself succeeds, and the refusal comes
    // back in the answer.
    motor.Frame().onCloseControl = [](TextView) { return false; };
    EXPECT_OK(container->RequestCloseControl(Bstr(L"b").get(), &answer));
    EXPECT_FALSE(answer);
    EXPECT_EQ(motor.Requests(), (Texts{L"OpenActiveXControlRequest 5", L"CloseActiveXControlRequest b"}));

    ASSERT_OK(motor.CloseControl(L"a"));
    // Control b is still open, so the lock has to stay. It was taken once for both controls and
    // goes back when the last of them closes.
    EXPECT_EQ(motor.TimesHeard(L"unlock"), 0);
    ASSERT_OK(motor.CloseControl(L"b"));
    EXPECT_EQ(motor.TimesHeard(L"lock"), 1);
    EXPECT_EQ(motor.TimesHeard(L"unlock"), 1);
}

TEST(Documentation, ListsTheValuesAsTheUserKnowsThem)
{
    Motor motor;
    const auto documentation = motor.As<IDtmDocumentation>();
    Bstr text;
    ASSERT_OK(documentation->GetDocumentation(FunctionCallDocument(OfflineParameterizeFunction).get(), text.put()));
    // Reads the current text by reference, so it has to be used before the calls below write to
    // the same string again.
    const auto displayOf = [&](const wchar_t* name) {
        return Selected(Parsed(text), FormatBSTR(L"//DocumentVariable[@fdt:name='%s']/@fdt:display", name));
    };
    EXPECT_EQ(displayOf(L"P400 Motor Nominal Voltage (VT_UI2)"), Texts{L"380"});
    // The value is stored as a number, but the document shows the name the user selects it by.
    EXPECT_EQ(displayOf(L"P229 Local Command Selection (VT_UI2)"), Texts{L"Ix"});

    EXPECT_RESULT(S_FALSE, documentation->GetDocumentation(FunctionCallDocument(3).get(), text.put()));
    EXPECT_RESULT(S_FALSE, Motor(L"observer")
                               .As<IDtmDocumentation>()
                               ->GetDocumentation(FunctionCallDocument(GeneralFunction).get(), text.put()));
}

TEST(UserMessage, GoesToTheFrameAndFallsBackOnTheDefaultButton)
{
    const struct
    {
        int style;
        Texts attributes;
        // The default button counts within the set shown. The second of Yes and No is No; a third
        // does not exist there, so the answer falls back on Yes. A button set without a
        // counterpart in the dialog document becomes a plain OK message, and its fourth button
        // falls back on OK.
        LONG defaultAnswer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {L"messageQuestion", L"buttonsYesNo", L"buttonNo"}, IDNO},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON3, {L"messageExclamation", L"buttonsYesNo", L"buttonYes"}, IDYES},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON3,
         {L"messageStop", L"buttonsAbortRetryIgnore", L"buttonIgnore"},
         IDIGNORE},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON4, {L"messageInformation", L"buttonsOk", L"buttonOk"}, IDOK},
    };
    Motor motor;
    const Bstr text(L"one\n<two>"), caption(L"\"R&D\"");
    const auto container = motor.As<IxtFdtActiveXContainer>();
    LONG answer = 0;
    // With no answer from the frame the method returns S_FALSE and has to supply the default
    // button itself.
    motor.userAnswer.clear();
    for (auto [style, attributes, defaultAnswer] : cases)
    {
        EXPECT_RESULT(S_FALSE, container->ShowUserMessage(text.get(), caption.get(), Variant(style), &answer));
        EXPECT_EQ(answer, defaultAnswer);
        // Caption and text are expected after the style attributes and unchanged by parsing,
        // including the line break, the quotes and the markup characters.
        attributes.insert(attributes.end(), {caption.str(), text.str()});
        EXPECT_EQ(motor.DocumentsOf(L"UserDialog").back(), attributes);
    }
    // Button names are case-sensitive: "ButtonCancel" is not recognised and gives 0, though the
    // call still succeeds.
    for (const auto& [button, id] : {std::pair{L"buttonCancel", IDCANCEL}, {L"ButtonCancel", 0}})
    {
        motor.userAnswer = button;
        EXPECT_OK(container->ShowUserMessage(text.get(), caption.get(), Variant(MB_OKCANCEL), &answer));
        EXPECT_EQ(answer, id);
    }
}

TEST(AuditTrail, ReportsEventsEscapedOnceAndOnlyInsideATransaction)
{
    Motor motor;
    const auto auditTrail = motor.As<IxtFdtAuditTrail>();
    const Bstr odd(L"<\"&\">");
    // The frame refuses the transaction, so the edit that follows must not be reported.
    motor.Frame().grantsAuditTransaction = false;
    ASSERT_OK(motor.Raise(DtmEvent::AuditTransaction, Variant(true)));
    ASSERT_OK(motor.Edit(ParameterId::Tag, Variant(L"A&B")));
    motor.Frame().grantsAuditTransaction = true;

    ASSERT_OK(motor.Raise(DtmEvent::AuditTransaction, Variant(true)));
    // A transaction is already open, so this one does not reach the frame. Three attempts to start
    // therefore show up as two requests, the refused one and the granted one.
    ASSERT_OK(motor.Raise(DtmEvent::AuditTransaction, Variant(true)));
    // Reported with the old and the new value. The old one, A&B, comes from the edit that was
    // itself not reported.
    ASSERT_OK(motor.Edit(ParameterId::Tag, Variant(odd)));
    ASSERT_OK(motor.OpenControl(L"a", GeneralFunction));
    ASSERT_OK(motor.CloseControl(L"a"));
    EXPECT_OK(auditTrail->FunctionEvent(nullptr, odd.get()));
    EXPECT_OK(auditTrail->StatusEvent(odd.get(), Variant(1), Variant(7), odd.get(), odd.get()));
    // Missing texts and an empty status add no attributes, which leaves "error" as the sole value
    // of this event.
    EXPECT_OK(auditTrail->StatusEvent(nullptr, Variant(2), Variant(), nullptr, nullptr));
    // 1 and 2 stand for a warning and an error in the documents below; 4 is refused and leaves no
    // event behind.
    EXPECT_RESULT(E_FAIL, auditTrail->StatusEvent(nullptr, Variant(4), Variant(), nullptr, nullptr));
    ASSERT_OK(motor.Raise(DtmEvent::AuditTransaction, Variant(false)));
    // The transaction has ended, so this edit is missing from the events below.
    ASSERT_OK(motor.Edit(NominalVoltage, Variant(400)));

    EXPECT_EQ(motor.Requests(), (Texts{L"OnStartTransaction", L"OnStartTransaction", L"OnEndTransaction"}));
    // The texts are compared after one parse. Had they been escaped twice, the entities would
    // still be visible here.
    EXPECT_EQ(motor.DocumentsOf(L"OnAuditTrailEvent"),
              (std::vector<Texts>{{L"Tag (VT_BSTR)", L"A&B", odd.str()},
                                  {L"Function started", L"General"},
                                  {L"Function finished", L"General"},
                                  {odd.str()},
                                  {odd.str(), L"warning", L"1", L"0", L"7", odd.str(), odd.str()},
                                  {L"error"}}));
}

} // namespace
