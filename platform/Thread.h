#pragma once

#include "platform/ComPtr.h"
#include "platform/Handles.h"

#include <functional>

// Runs `work` on a new thread that is a single-threaded apartment with a message queue. The work is destroyed inside
// the apartment, and the module can be neither reported unloadable nor unloaded while the thread runs its code.
// Nobody has to keep the handle.
HRESULT StartApartmentThread(std::function<void()> work, UniqueHandle& thread);

// An interface pointer on its way to another apartment. It gives its reference back when nobody takes it.
class Marshalled
{
public:
    Marshalled() noexcept = default;
    Marshalled(Marshalled&&) noexcept = default;
    ~Marshalled();

    Marshalled& operator=(Marshalled other) noexcept
    {
        std::swap(m_stream, other.m_stream);
        return *this;
    }

    // Whether there is a pointer on its way.
    explicit operator bool() const noexcept { return static_cast<bool>(m_stream); }

    // In the apartment that has the pointer. A null pointer arrives as null.
    template <class I>
    HRESULT Put(I* object) noexcept
    {
        *this = Marshalled();
        return object ? CoMarshalInterThreadInterfaceInStream(__uuidof(I), object, m_stream.put()) : S_OK;
    }

    // Once, in the apartment that needs it. Null when there is none.
    template <class I>
    ComPtr<I> Take() noexcept
    {
        ComPtr<I> object;
        if (m_stream)
            CoGetInterfaceAndReleaseStream(m_stream.detach(), __uuidof(I), object.put_void());
        return object;
    }

private:
    ComPtr<IStream> m_stream;
};

// Keeps an object's stub for one interface alive in the object's apartment, with a reference to the object, so that
// the proxies that threads take one after another all use the same stub. Under Wine, each stub of a dual
// interface that COM makes after it has freed another keeps 1 KB on 32 bits, 2 KB on 64, for good.
class KeptStub
{
public:
    KeptStub() noexcept = default;
    KeptStub(const KeptStub&) = delete;
    KeptStub& operator=(const KeptStub&) = delete;
    ~KeptStub() { Reset(); }

    // In the object's apartment, which Reset must be called in too. A null pointer keeps nothing.
    template <class I>
    HRESULT Keep(I* object) noexcept
    {
        return Keep(__uuidof(I), object);
    }
    void Reset() noexcept;

private:
    HRESULT Keep(REFIID iid, IUnknown* object) noexcept;

    ComPtr<IStream> m_stream;
};
