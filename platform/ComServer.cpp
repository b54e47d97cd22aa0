#include "platform/ComServer.h"

#include "platform/Bstr.h"
#include "platform/CooperativeWork.h"
#include "platform/Dispatch.h"
#include "platform/RegistryScript.h"

#include <comcat.h>

namespace
{

std::wstring BracedText(REFGUID guid)
{
    wchar_t text[39];
    StringFromGUID2(guid, text, std::size(text));
    return text;
}

HRESULT RunScript(const ClassEntry& entry, bool registering)
{
    const std::string_view script = ModuleResource(L"REGISTRY", entry.script);
    RETURN_HR_IF(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), script.empty());
    if (entry.beforeRegistryChange)
        entry.beforeRegistryChange();

    const ScriptVariables variables{
        {L"MODULE", ModuleFileName()}, {L"CLSID", BracedText(entry.clsid)},   {L"PROGID", entry.progId},
        {L"NAME", entry.name},         {L"LIBID", BracedText(entry.library)},
    };
    return RunRegistryScript(std::wstring(script.begin(), script.end()), variables, registering);
}

// Only the class's membership changes; the categories themselves belong to the frame application.
HRESULT UpdateCategories(const ClassEntry& entry, bool registering)
{
    if (entry.categories.empty())
        return S_OK;
    ComPtr<ICatRegister> manager;
    RETURN_IF_FAILED(CreateInstance(CLSID_StdComponentCategoriesMgr, manager));
    std::vector<GUID> categories(entry.categories.begin(), entry.categories.end());
    const auto count = static_cast<ULONG>(categories.size());
    if (registering)
        return manager->RegisterClassImplCategories(entry.clsid, count, categories.data());

    // Its result is not looked at: it fails for a class that is not registered, and the script removes what is left.
    manager->UnRegisterClassImplCategories(entry.clsid, count, categories.data());
    return S_OK;
}

HRESULT UnregisterLibrary(ITypeLib& library)
{
    TLIBATTR* attributes = nullptr;
    RETURN_IF_FAILED(library.GetLibAttr(&attributes));
    const TLIBATTR id = *attributes;
    library.ReleaseTLibAttr(attributes);

    Bstr path;
    if (FAILED(QueryPathOfRegTypeLib(id.guid, id.wMajorVerNum, id.wMinorVerNum, id.lcid, path.put())))
        return S_OK;
    return UnRegisterTypeLib(id.guid, id.wMajorVerNum, id.wMinorVerNum, id.lcid, id.syskind);
}

HRESULT UpdateTypeLibraries(bool registering)
{
    for (UINT id = 1; !ModuleResource(L"TYPELIB", id).empty(); ++id)
    {
        std::wstring path = id == 1 ? ModuleFileName() : ModuleFileName() + L'\\' + std::to_wstring(id);
        ComPtr<ITypeLib> library;
        RETURN_IF_FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()));
        RETURN_IF_FAILED(registering ? RegisterTypeLib(library.get(), path.data(), nullptr)
                                     : UnregisterLibrary(*library));
    }
    return S_OK;
}

} // namespace

ComServer::ComServer(std::vector<ClassEntry> classes)
{
    for (ClassEntry& entry : classes)
        m_factories.emplace_back(std::move(entry));
}

HRESULT ComServer::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    for (ClassFactory& factory : m_factories)
    {
        if (factory.entry.clsid == clsid)
            return factory.QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServer::CanUnloadNow() noexcept
{
    if (IsModuleLocked())
        return S_FALSE;
    LeaveJoinedWork();
    if (IsModuleLocked())
        return S_FALSE;
    ReleaseKeptTypeLibraries();
    return S_OK;
}

HRESULT ComServer::Register() const
{
    for (const ClassFactory& factory : m_factories)
    {
        RETURN_IF_FAILED(RunScript(factory.entry, true));
        RETURN_IF_FAILED(UpdateCategories(factory.entry, true));
    }
    return UpdateTypeLibraries(true);
}

HRESULT ComServer::Unregister() const
{
    for (const ClassFactory& factory : m_factories)
    {
        RETURN_IF_FAILED(UpdateCategories(factory.entry, false));
        RETURN_IF_FAILED(RunScript(factory.entry, false));
    }
    return UpdateTypeLibraries(false);
}

// Each factory is also the module's entry to the work of its threads (platform/CooperativeWork.h).
STDMETHODIMP ComServer::ClassFactory::QueryInterface(REFIID iid, void** object)
{
    RETURN_HR_IF(E_POINTER, !object);
    if (iid == __uuidof(ICooperativeWork))
        return ThisModuleWork().QueryInterface(iid, object);
    *object = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
    RETURN_HR_IF(E_NOINTERFACE, !*object);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ComServer::ClassFactory::AddRef()
{
    LockModule();
    return ++references;
}

STDMETHODIMP_(ULONG) ComServer::ClassFactory::Release()
{
    const ULONG left = --references;
    UnlockModule();
    return left;
}

STDMETHODIMP ComServer::ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
try
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    RETURN_HR_IF(CLASS_E_NOAGGREGATION, outer && iid != IID_IUnknown);
    KeepTypeLibrariesOf(entry.library);
    ComPtr<IUnknown> inner;
    RETURN_IF_FAILED(entry.create(outer, inner));
    return inner->QueryInterface(iid, object);
}
CATCH_RETURN()

STDMETHODIMP ComServer::ClassFactory::LockServer(BOOL lock)
{
    lock ? LockModule() : UnlockModule();
    return S_OK;
}
