// QMR07_R20A.dll as COM sees it.

#include "interfaces/Fdt.h"
#include "interfaces/FdtCategories.h"
#include "interfaces/Module.h"
#include "interfaces/Toolkit.h"
#include "platform/ComObject.h"
#include "platform/Registry.h"
#include "platform/Scope.h"
#include "tests/support/Testing.h"

#include <set>

namespace
{

constexpr wchar_t Dll[] = L"QMR07_R20A.dll";

std::wstring Braced(REFGUID guid)
{
    // A GUID in braces takes 38 characters, and the terminating null makes 39.
    wchar_t text[39];
    StringFromGUID2(guid, text, std::size(text));
    return text;
}

// Any failure to open the key counts as absent, a denied access as well as a missing key.
bool ClassesHave(const std::wstring& path)
{
    UniqueKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// A missing value reads as "(none)" and so differs from an empty one: a comparison with L""
// demands that the value is there.
std::wstring ClassesValue(const std::wstring& path, TextView name = L"")
{
    return ReadRegistryString(HKEY_CLASSES_ROOT, path, name, MAX_PATH).value_or(L"(none)");
}

std::wstring CatalogValue(TextView name)
{
    return ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\FDT\\DTMCatalogUpdates", name, 64).value_or(L"(none)");
}

// Everything that says who marshals an FDT interface.
std::wstring FdtMarshalling()
{
    // The result is just compared with an earlier one, so it doesn't matter which values the
    // machine has, as long as registration leaves them alone.
    std::wstring text = ClassesValue(L"TypeLib\\" + Braced(LIBID_FdtLib) + L"\\1.4e84");
    for (const IID& iid : {IID_IDtm, IID_IDtm2, IID_IFdtContainer, IID_IDtmEvents, IID_IFdtChannel})
        for (const wchar_t* subkey : {L"", L"\\ProxyStubClsid32", L"\\TypeLib"})
            text += L'|' + ClassesValue(L"Interface\\" + Braced(iid) + subkey);
    return text;
}

// Works on the real registry of the machine. The second pass registers over an existing
// registration, and the last one removes it.
TEST(Registration, AddsAndRemovesTheDtmAndLeavesANewMarkerEachTime)
{
    // Set up before the first change, so that the DLL is registered again even when an ASSERT
    // leaves the test early; the tests below create the DTM through its registration.
    const ScopeExit registerAgain([] { CallEntryPoint(Dll, "DllRegisterServer"); });
    const std::wstring classKey = L"CLSID\\" + Braced(CLSID_MyDTM);
    // Taken before the first call, as the state that all three passes must preserve.
    const std::wstring marshalling = FdtMarshalling();
    std::set<std::wstring> markers;

    for (const bool registering : {true, true, false})
    {
        SCOPED_TRACE(registering);
        ASSERT_OK(CallEntryPoint(Dll, registering ? "DllRegisterServer" : "DllUnregisterServer"));

        const std::wstring marker = CatalogValue(L"ModificationFlag");
        GUID parsed;
        EXPECT_OK(IIDFromString(marker.c_str(), &parsed));
        // Parsing and formatting again must give the same text, so the marker has to be in the
        // exact form that StringFromGUID2 writes.
        EXPECT_EQ(marker, Braced(parsed));
        // The insertion fails for a marker seen in an earlier pass, so three passes need three
        // different ones, unregistering included.
        EXPECT_TRUE(markers.insert(marker).second);
        EXPECT_EQ(CatalogValue(L"ModificationComment"), L"");

        for (const std::wstring& key :
             {classKey, std::wstring(L"QMR07_R20A.MyDTM"), std::wstring(L"QMR07_R20A.MyDTM.1"),
              L"TypeLib\\" + Braced(LIBID_QMR07_R20ALib) + L"\\1.0"})
            EXPECT_EQ(ClassesHave(key), registering) << key;
        for (const GUID& category : {CATID_FdtDtm, CATID_FdtDeviceDtm, CATID_ProfibusDpV1})
            EXPECT_EQ(ClassesHave(classKey + L"\\Implemented Categories\\" + Braced(category)), registering);
        EXPECT_EQ(FdtMarshalling(), marshalling);
        if (!registering)
            continue;
        EXPECT_EQ(ClassesValue(L"QMR07_R20A.MyDTM\\CLSID"), Braced(CLSID_MyDTM));
        EXPECT_EQ(ClassesValue(classKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        // Compares the files and not the text of the paths, which may differ in case or in short
        // names.
        EXPECT_TRUE(std::filesystem::equivalent(ClassesValue(classKey + L"\\InprocServer32"), DistFolder() / Dll));
    }
}

template <class... Interfaces>
void ExpectAnswers(IUnknown* dtm, bool expected)
{
    for (const IID& iid : {__uuidof(Interfaces)...})
    {
        ComPtr<IUnknown> found;
        EXPECT_RESULT(expected ? S_OK : E_NOINTERFACE, dtm->QueryInterface(iid, found.put_void())) << Braced(iid);
        // Checks COM identity: whichever interface is asked, its IUnknown must be the pointer
        // passed in. So dtm has to be the object's own IUnknown, and for an aggregate that of the
        // outer object. Where nothing was found, the check above decides alone.
        EXPECT_TRUE(!found || found.As<IUnknown>().get() == dtm) << Braced(iid);
    }
}

void ExpectTheDtmsInterfaces(IUnknown* dtm)
{
    ExpectAnswers<
        IMyDTM, IDispatch, IxtFdtBaseDTM, IxtFdtDtmEvents, IDtm, IDtm2, IDtmInformation, IDtmInformation2,
        IDtmParameter, IDtmDiagnosis, IDtmOnlineDiagnosis, IDtmSingleInstanceDataAccess, IFdtEvents,
        IxtFdtParameterHandler4, IxtFdtParameterInfo, IxtFdtParameterValidation, IxtFdtParametersImportExport,
        IxtFdtOnlineParameter, IPersistStreamInit, IPersistPropertyBag, IxtFdtStorageState, IxtFdtExtDocument,
        IxtSdaHandler, IxtFDTParamList, IxtFdtActiveXContainer, IxtFdtActiveXManagement, IDtmActiveXInformation,
        IxtFdtAuditTrail, IDtmChannel, IxtFdtChannelContainer4, IxtFdtChannelManagement, IxtFdtChannelPersist,
        IxtFdtProcessChannelImpl, IDtmOnlineParameter, IxtFdtCommunicationClient4, IxtFdtSyncCommunicationClient,
        IxtFdtCommClientOnlineState, IxtFdtCommClientParameterProtocol, IxtFdtCommClientInfo, IxtFDTGenericCommService,
        IxtFDTCommClientTransferParamList, IxtFDTCommClientTransferParamList2, IxtFdtConnectionManagement,
        IxtFdtConnectionObjectCallback, IxtFdtDirectParameterAccess, IFdtCommunicationEvents, IFdtCommunicationEvents2,
        IxtFdtSubscriptions, IDtmDocumentation, IDtmImportExport, IxtFdtModuleManagement, IxtFdtTranslation,
        IxtFdtTranslationEvent, IxtFdtDtmTranslation, IxtFDT_AboutInformations>(dtm, true);
    // Must be refused. IPersistStream is among them although IPersistStreamInit is answered: the
    // two are separate interfaces, neither derived from the other.
    ExpectAnswers<IDtmApplication, IDtmSingleDeviceDataAccess, IPersistStream>(dtm, false);
}

TEST(DtmObject, AnswersItsInterfacesAndKeepsTheDllLoaded)
{
    ComPtr<IUnknown> dtm;
    ASSERT_OK(CreateInstance(CLSID_MyDTM, dtm));
    ExpectTheDtmsInterfaces(dtm.get());
    EXPECT_RESULT(S_FALSE, CallEntryPoint(Dll, "DllCanUnloadNow"));

    // Proxies on other threads come and go all the time; the libraries they are built from stay for as long as the
    // DLL may have objects, and the DLL gives its one reference to each back once it can unload.
    std::vector<std::pair<ComPtr<ITypeLib>, ULONG>> libraries;
    // Version 1.0 also finds the FDT library registered as 1.4e84, as LoadRegTypeLib accepts a
    // higher minor version.
    for (const GUID* library : {&LIBID_QMR07_R20ALib, &LIBID_FdtLib})
    {
        ComPtr<ITypeLib> loaded;
        ASSERT_OK(LoadRegTypeLib(*library, 1, 0, LOCALE_NEUTRAL, loaded.put()));
        // Counted while the DTM lives and with the test's own reference included. If this gives n,
        // it must still be n after the DTM is gone and n - 1 once DllCanUnloadNow has said S_OK.
        const ULONG references = ReferencesTo(loaded.get());
        libraries.emplace_back(std::move(loaded), references);
    }
    dtm.reset();
    for (const auto& [library, references] : libraries)
        EXPECT_EQ(references, ReferencesTo(library.get()));
    // This call is itself the step that gives the references back, so the counts above have to be
    // compared before it.
    EXPECT_OK(CallEntryPoint(Dll, "DllCanUnloadNow"));
    for (const auto& [library, references] : libraries)
        EXPECT_EQ(references - 1, ReferencesTo(library.get()));
}

// COM frees a library whose DllCanUnloadNow says so, whatever its clients still hold.
TEST(DtmObject, AHeldClassFactoryKeepsEitherDllLoaded)
{
    const std::pair<const wchar_t*, CLSID> classes[] = {{Dll, CLSID_MyDTM}, {L"xtFdtToolkit.dll", CLSID_xtDpChannel}};
    for (const auto& [dll, clsid] : classes)
    {
        SCOPED_TRACE(testing::Message() << dll);
        ComPtr<IClassFactory> factory;
        // Asks for the factory alone and creates no object, so that nothing else can be what keeps
        // the DLL loaded.
        ASSERT_OK(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(factory.put())));
        EXPECT_RESULT(S_FALSE, CallEntryPoint(dll, "DllCanUnloadNow"));
        factory.reset();
        EXPECT_OK(CallEntryPoint(dll, "DllCanUnloadNow"));
    }
}

// Answers for the DTM only once it has been created, as any outer object does.
struct Wrapper : IUnknown
{
    using Interfaces = InterfaceList<IUnknown>;

    HRESULT FinalConstruct()
    {
        // COM lets an outer object ask for nothing but IUnknown here. While the call runs, inner
        // is still null, so a query that the DTM sends to its outer object meanwhile gets
        // E_NOINTERFACE.
        return CoCreateInstance(CLSID_MyDTM, this, CLSCTX_INPROC_SERVER, IID_IUnknown, inner.put_void());
    }

    HRESULT QueryOtherInterface(REFIID iid, void** object)
    {
        return inner ? inner->QueryInterface(iid, object) : E_NOINTERFACE;
    }

    ComPtr<IUnknown> inner;
};

TEST(DtmObject, CanBeAggregatedAndIsThenAsCompleteAsAlone)
{
    auto wrapper = MakeObject<Wrapper>();
    // The identity expected for every interface is now the wrapper's, not the DTM's.
    ExpectTheDtmsInterfaces(wrapper.get());

    LONG languages = 0;
    EXPECT_OK(wrapper.As<IxtFdtTranslation>()->GetLanguageCount(&languages));
    EXPECT_GT(languages, 0);
    EXPECT_OK(wrapper.As<IPersistStreamInit>()->InitNew());

    // Takes the inner DTM with it. The interfaces used above were temporaries and are already
    // released; one still held would keep the DLL loaded.
    wrapper.reset();
    EXPECT_OK(CallEntryPoint(Dll, "DllCanUnloadNow"));
}

} // namespace
