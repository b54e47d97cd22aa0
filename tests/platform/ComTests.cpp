/*
 * Exercises COM objects, class factories, marshalling and registry scripts through two small test
 * objects. Listener stores the thread and the language of its calls, so that tests can read back
 * what arrived and where; Outer aggregates a Listener to check identity and lifetime. Three of the
 * tests end by asking whether the module is still locked, so a reference leaked earlier in the
 * process can fail a later test. The registry test works on a real key below HKEY_CURRENT_USER and
 * deletes it on exit.
 */
#include "platform/ComServer.h"
#include "platform/Dispatch.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "platform/RegistryScript.h"
#include "platform/Scope.h"
#include "platform/Thread.h"
#include "tests/support/Testing.h"

#include <stdexcept>

namespace
{

constexpr CLSID CLSID_Listener{0x5E1F0C11, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

// Both bases bring an IDispatch of their own. The Via entry settles which one a client gets, the
// translation event's, and so OnLanguageChanged can be found by name.
class Listener : public ToolkitDual<IxtFdtDtmEvents>, public ToolkitDual<IxtFdtTranslationEvent>
{
public:
    using Interfaces = InterfaceList<IxtFdtDtmEvents, Via<IDispatch, IxtFdtTranslationEvent>, IxtFdtTranslationEvent>;

    // A reference that comes and goes during destruction.
    void FinalRelease() { ComPtr<Listener> self(this); }

    STDMETHODIMP OnEvent(VARIANT, VARIANT argument) override
    try
    {
        // A string argument makes the call throw. CATCH_RETURN keeps the exception from crossing
        // the COM boundary and turns it into E_UNEXPECTED.
        if (argument.vt == VT_BSTR)
            throw std::out_of_range("not a COM error");
        thread = GetCurrentThreadId();
        return S_OK;
    }
    CATCH_RETURN()

    STDMETHODIMP OnLanguageChanged(ULONG lcid) override
    {
        language = lcid;
        return S_OK;
    }

    DWORD thread = 0;
    ULONG language = 0;
};

class Outer : public ToolkitDual<IxtFDT_AboutInformations>
{
public:
    using Interfaces = InterfaceList<IxtFDT_AboutInformations>;

    HRESULT FinalConstruct() { return CreateObject<Listener>(this, m_inner); }
    // This must ask the inner object's own IUnknown: its other interfaces delegate to Outer, and
    // the request would come straight back.
    HRESULT QueryOtherInterface(REFIID iid, void** object) { return m_inner->QueryInterface(iid, object); }
    void FinalRelease() { m_inner.reset(); }
    STDMETHODIMP GetAboutFile(BSTR*) override { return E_NOTIMPL; }

private:
    ComPtr<IUnknown> m_inner;
};

TEST(ComObject, AFactoryMakesObjectsThatLockTheModule)
{
    ComServer server({{CLSID_Listener, L"", L"", 0, CreateObject<Listener>, GUID_NULL}});
    ComPtr<IClassFactory> factory;
    EXPECT_RESULT(CLASS_E_CLASSNOTAVAILABLE, server.GetClassObject(CLSID_NULL, IID_IClassFactory, factory.put_void()));
    ASSERT_OK(server.GetClassObject(CLSID_Listener, IID_IClassFactory, factory.put_void()));

    ComPtr<IUnknown> object;
    EXPECT_RESULT(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IStream, object.put_void()));
    // The factory serves here merely as a non-null outer object.
    EXPECT_RESULT(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory.get(), IID_IDispatch, object.put_void()));
    EXPECT_RESULT(S_FALSE, server.CanUnloadNow()); // the factory is held, although nobody called LockServer
    ComPtr<IClassFactory> second;
    ASSERT_OK(server.GetClassObject(CLSID_Listener, IID_IUnknown, second.put_void()));
    factory.reset();
    EXPECT_RESULT(S_FALSE, server.CanUnloadNow());
    // Once the second factory is released, this lock alone holds the module. A fresh factory can
    // undo it, because the count belongs to the module and not to one factory.
    ASSERT_OK(second->LockServer(TRUE));
    second.reset();
    EXPECT_RESULT(S_FALSE, server.CanUnloadNow());
    ASSERT_OK(server.GetClassObject(CLSID_Listener, IID_IClassFactory, factory.put_void()));
    ASSERT_OK(factory->LockServer(FALSE));

    ASSERT_OK(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()));
    factory.reset();
    EXPECT_TRUE(object.As<IxtFdtTranslationEvent>().As<IUnknown>() == object);
    EXPECT_RESULT(E_UNEXPECTED, object.As<IxtFdtDtmEvents>()->OnEvent(Variant(), Variant(L"throw")));
    EXPECT_RESULT(S_FALSE, server.CanUnloadNow());
    object.reset();
    EXPECT_OK(server.CanUnloadNow());
}

TEST(ComObject, AnAggregateHasOneIdentityAndOneLife)
{
    // The temporary Outer pointer is gone after this line, so an interface of the inner object
    // alone keeps both objects alive.
    auto inner = MakeObject<Outer>().As<IxtFdtDtmEvents>();
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner.As<IUnknown>() == inner.As<IxtFDT_AboutInformations>().As<IUnknown>());
    inner.reset();
    EXPECT_FALSE(IsModuleLocked());
}

TEST(ComObject, IsCalledByNameThroughItsTypeLibrary)
{
    const auto listener = MakeObject<Listener>();
    const auto dispatch = listener.As<IDispatch>();
    Bstr name(L"OnLanguageChanged");
    LPOLESTR names = name.get();
    DISPID id = 0;
    ASSERT_OK(dispatch->GetIDsOfNames(IID_NULL, &names, 1, 0, &id));

    // The method takes a ULONG, so Invoke has to convert the string "1031" to the number 1031.
    Variant argument(L"1031");
    DISPPARAMS arguments{&argument, nullptr, 1, 0};
    EXPECT_OK(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &arguments, nullptr, nullptr, nullptr));
    EXPECT_EQ(listener->language, 1031u);
}

TEST(Thread, CallsBackIntoTheWaitingApartmentAndLeavesItsQuitMessage)
{
    auto listener = MakeObject<Listener>();
    auto marshalled = std::make_shared<Marshalled>();
    ASSERT_OK(marshalled->Put<IxtFdtDtmEvents>(listener.get()));
    UniqueHandle thread;
    ASSERT_OK(StartApartmentThread([marshalled] { marshalled->Take<IxtFdtDtmEvents>()->OnEvent(Variant(), Variant()); },
                                   thread));

    // The quit message is pending during both waits: it must neither end them early nor get lost.
    PostQuitMessage(7);
    EXPECT_FALSE(WaitWithMessageLoop(CEventHandle().get(), 20));
    EXPECT_TRUE(WaitWithMessageLoop(thread.get(), TestWaitTime()));
    // The other thread's call ran here, dispatched by the wait; a wait without a message loop
    // would block both threads.
    EXPECT_EQ(listener->thread, GetCurrentThreadId());
    MSG quit{};
    while (PeekMessageW(&quit, nullptr, 0, 0, PM_REMOVE) && quit.message != WM_QUIT)
        DispatchMessageW(&quit);
    EXPECT_EQ(quit.wParam, 7u);

    // A pointer that nobody takes is given back.
    ASSERT_OK(Marshalled().Put<IxtFdtDtmEvents>(listener.get()));
    listener.reset();
    EXPECT_FALSE(IsModuleLocked());
}

TEST(RegistryScript, AddsAndRemovesOnlyWhatIsItsOwn)
{
    constexpr wchar_t script[] =
        L"HKCU { NoRemove ScriptTest { Shared = s 'one' { Mine } ForceRemove Own { val Path = s '%MODULE%, 1' } } }";
    // The quote and the percent sign in the value must survive substitution without being read as
    // script syntax.
    const ScriptVariables variables{{L"MODULE", L"C:\\it's 100%\\a.dll"}};
    const ScopeExit restore([] { RegDeleteTreeW(HKEY_CURRENT_USER, L"ScriptTest"); });
    const auto exists = [](const wchar_t* path) {
        UniqueKey key;
        return RegOpenKeyW(HKEY_CURRENT_USER, path, key.put()) == ERROR_SUCCESS;
    };

    for (const wchar_t* bad :
         {L"HKCU { ScriptTest {", L"HKCU { ScriptTest = s '%UNKNOWN%' }", L"HKCU { ScriptTest { ForceRemove '' } }"})
        EXPECT_RESULT(E_INVALIDARG, RunRegistryScript(bad, variables, true)) << bad;
    // Each bad script names ScriptTest before its error, yet must leave no key behind.
    EXPECT_FALSE(exists(L"ScriptTest"));

    ASSERT_OK(RunRegistryScript(script, variables, true));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, L"ScriptTest\\Own", L"Path", MAX_PATH), L"C:\\it's 100%\\a.dll, 1");
    for (const wchar_t* foreign : {L"ScriptTest\\Shared\\Theirs", L"ScriptTest\\Own\\Theirs"})
    {
        UniqueKey key;
        CreateRegistryKey(HKEY_CURRENT_USER, foreign, key);
    }

    ASSERT_OK(RunRegistryScript(script, variables, false));
    // Removing what is already gone still succeeds.
    EXPECT_OK(RunRegistryScript(script, variables, false));
    EXPECT_TRUE(exists(L"ScriptTest\\Shared\\Theirs"));
    EXPECT_FALSE(exists(L"ScriptTest\\Shared\\Mine"));
    // ForceRemove takes the whole key, foreign subkey included, while Shared stays because of
    // Theirs.
    EXPECT_FALSE(exists(L"ScriptTest\\Own"));
}

} // namespace
