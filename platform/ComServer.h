#pragma once

#include "platform/ComObject.h"

#include <atomic>
#include <deque>
#include <span>
#include <string>
#include <vector>

// One row of a DLL's class table.
struct ClassEntry
{
    CLSID clsid;
    std::wstring progId; // without version; %PROGID% in the script
    std::wstring name;   // the user type name; %NAME% in the script
    UINT script;         // the id of its REGISTRY resource
    HRESULT (*create)(IUnknown* outer, ComPtr<IUnknown>& inner);
    GUID library;                        // the type library that describes it; %LIBID% in the script
    std::span<const GUID> categories{};  // the component categories that it implements
    void (*beforeRegistryChange)() = {}; // runs on registering and on unregistering
};

// The `create` of a class table row.
template <class T>
HRESULT CreateObject(IUnknown* outer, ComPtr<IUnknown>& inner)
{
    return ComObject<T>::Create(outer, inner);
}

// What stands behind the four entry points of a DLL. It registers every TYPELIB resource from id 1 on.
class ComServer
{
public:
    explicit ComServer(std::vector<ClassEntry> classes);

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept;
    // A module that takes part in another's work lets go of it first: it holds that module loaded. One that can unload
    // gives back the type libraries that it kept.
    static HRESULT CanUnloadNow() noexcept;
    HRESULT Register() const;
    HRESULT Unregister() const;

private:
    // Lives as long as the DLL. Each reference that a client holds keeps the DLL loaded, as LockServer does: a client
    // may call neither before it uses the factory.
    struct ClassFactory final : IClassFactory
    {
        explicit ClassFactory(ClassEntry row) : entry(std::move(row)) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
        STDMETHODIMP LockServer(BOOL lock) override;

        ClassEntry entry;
        std::atomic<ULONG> references{0};
    };

    std::deque<ClassFactory> m_factories;
};
