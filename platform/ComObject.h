#pragma once

// COM objects. A class derives from its interfaces and names them once; IUnknown follows from that list:
//
//     class CExample : public ToolkitDual<IExample>, public IPersistStreamInit
//     {
//     public:
//         using Interfaces = InterfaceList<IExample, Via<IDispatch, IExample>, IPersistStreamInit>;
//     };
//
// The class may also have, as public members:
//     HRESULT FinalConstruct();                      a second construction step, in which it can query itself
//     void FinalRelease();                           the same before destruction
//     HRESULT QueryOtherInterface(REFIID, void**);   for what the list does not answer
//     void OnUnknownEntry(const char* method);       told of each QueryInterface, AddRef and Release of the object

#include "platform/ComPtr.h"
#include "platform/Module.h"

#include <atomic>

// In an interface list: the base interface I, which the object has more than once, as found inside Path.
template <class I, class Path>
struct Via
{
    static IUnknown* First(auto* object) noexcept { return static_cast<I*>(static_cast<Path*>(object)); }
    static IUnknown* Find(auto* object, REFIID iid) noexcept { return iid == __uuidof(I) ? First(object) : nullptr; }
};

// An entry is an interface, a Via or another list, such as a mixin's. The first entry is the object's identity.
template <class Head, class... Tail>
struct InterfaceList
{
    static IUnknown* First(auto* object) noexcept { return Lookup<Head>::First(object); }

    static IUnknown* Find(auto* object, REFIID iid) noexcept
    {
        IUnknown* found = Lookup<Head>::Find(object, iid);
        ((found = found ? found : Lookup<Tail>::Find(object, iid)), ...);
        return found;
    }

private:
    template <class Entry>
    using Lookup = std::conditional_t<std::is_base_of_v<IUnknown, Entry>, Via<Entry, Entry>, Entry>;
};

// Completes a class with IUnknown. The object holds a module lock, can be aggregated, and counts thread-safely.
template <class T>
class ComObject final : private ModuleLock, public T
{
public:
    // Hands out the object's own IUnknown: the one that does not delegate to `outer`.
    template <class... Arguments>
    static HRESULT Create(IUnknown* outer, ComPtr<IUnknown>& inner, Arguments&&... arguments)
    {
        auto* object = new ComObject(std::forward<Arguments>(arguments)...);
        inner = &object->m_inner;
        if constexpr (requires(T & t) { t.FinalConstruct(); })
            RETURN_IF_FAILED(object->T::FinalConstruct());

        // Only now: the outer object cannot answer for one that it does not have yet.
        if (outer)
            object->m_controller = outer;
        return S_OK;
    }

    // The object behind an IUnknown that Create handed out.
    static T* FromInner(IUnknown* inner) noexcept { return &static_cast<Inner*>(inner)->m_object; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        return m_controller->QueryInterface(iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_controller->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_controller->Release(); }

private:
    struct Inner final : IUnknown
    {
        explicit Inner(ComObject& object) noexcept : m_object(object) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** object) override
        {
            Entered("QueryInterface");
            return m_object.FindInterface(iid, object);
        }

        STDMETHODIMP_(ULONG) AddRef() override
        {
            Entered("AddRef");
            return ++m_count;
        }

        STDMETHODIMP_(ULONG) Release() override
        {
            Entered("Release");
            const ULONG count = --m_count;
            if (count == 0)
            {
                m_count = 1; // so that a reference taken and dropped during destruction does not destroy again
                m_object.DeleteComObject();
            }
            return count;
        }

        void Entered(const char* method) noexcept
        {
            if constexpr (requires(T & t) { t.OnUnknownEntry(method); })
                m_object.T::OnUnknownEntry(method);
        }

        ComObject& m_object;
        std::atomic<ULONG> m_count = 0;
    };

    template <class... Arguments>
    explicit ComObject(Arguments&&... arguments)
        : T(std::forward<Arguments>(arguments)...), m_inner(*this), m_controller(&m_inner)
    {
    }

    IUnknown* ComIdentity() noexcept { return m_controller == &m_inner ? T::Interfaces::First(this) : &m_inner; }

    HRESULT FindInterface(REFIID iid, void** object) noexcept
    {
        RETURN_HR_IF(E_POINTER, !object);
        IUnknown* found = iid == IID_IUnknown ? ComIdentity() : T::Interfaces::Find(this, iid);
        *object = found;
        if (found)
        {
            found->AddRef();
            return S_OK;
        }
        if constexpr (requires(T & t) { t.QueryOtherInterface(iid, object); })
            return T::QueryOtherInterface(iid, object);
        else
            return E_NOINTERFACE;
    }

    // Not inlined: the compiler cannot see the count, and would warn of a use after free in every second Release.
    [[gnu::noinline]] void DeleteComObject() noexcept
    {
        try
        {
            if constexpr (requires(T & t) { t.FinalRelease(); })
                T::FinalRelease();
        }
        CATCH_IGNORE()
        delete this;
    }

    Inner m_inner;
    IUnknown* m_controller;
};

// Creates an object for our own use. Throws when its FinalConstruct fails.
template <class T, class... Arguments>
ComPtr<T> MakeObject(Arguments&&... arguments)
{
    ComPtr<IUnknown> inner;
    ThrowIfFailed(ComObject<T>::Create(nullptr, inner, std::forward<Arguments>(arguments)...));
    return ComObject<T>::FromInner(inner.get());
}
