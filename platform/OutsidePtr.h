#pragma once

#include "platform/ComPtr.h"
#include "platform/CooperativeTask.h"
#include "platform/Thread.h"

#include <utility>

// One call to an object of others, as OutsideCode for as long as it runs. OutsidePtr's arrow hands it out.
template <class Interface>
class [[nodiscard]] OutsideCall
{
public:
    explicit OutsideCall(Interface* object) noexcept : m_object(object) {}
    Interface* operator->() const noexcept { return m_object; }

private:
    Interface* m_object;
    OutsideCode m_outside;
};

// Owns one reference to an object of others: the frame application's container and callbacks, a channel, a control's
// site, and whatever such an object hands over. Every use of it is a call out of the system (OutsideCode), its
// QueryInterface, AddRef and last Release included: for an object in another apartment each of these can be a call
// that COM waits in, serving whatever arrives meanwhile.
//
//     OutsidePtr<IFdtContainer> container(argument);    // where it enters the system
//     container->LockDataSet(tag, &locked);             // a call out for as long as it runs
//     const auto dialog = container.As<IFdtDialog>();   // so is the query
//
// The raw pointer is there only as Unmarked(), to pass the object on as an argument of a call out, or to a function
// that treats it as outside code itself.
template <class I>
class OutsidePtr
{
public:
    OutsidePtr() noexcept = default;
    OutsidePtr(std::nullptr_t) noexcept {}
    explicit OutsidePtr(I* object) noexcept : m_object(object)
    {
        if (m_object)
        {
            const OutsideCode outside;
            m_object->AddRef();
        }
    }
    OutsidePtr(const OutsidePtr& other) noexcept : OutsidePtr(other.m_object) {}
    OutsidePtr(OutsidePtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~OutsidePtr() { reset(); }

    OutsidePtr& operator=(OutsidePtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    // One call, as outside code for as long as it runs.
    OutsideCall<I> operator->() const noexcept { return OutsideCall<I>(m_object); }

    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool operator==(const OutsidePtr&) const = default;

    // Null when this is null or the object lacks the interface.
    template <class J>
    OutsidePtr<J> As() const noexcept
    {
        OutsidePtr<J> result;
        if (m_object)
        {
            const OutsideCode outside;
            m_object->QueryInterface(__uuidof(J), result.put_void());
        }
        return result;
    }

    // For an out-parameter of a call out: releases what is held.
    I** put() noexcept
    {
        reset();
        return &m_object;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // The object itself, to hand on as an argument; whoever calls through it calls out unmarked.
    I* Unmarked() const noexcept { return m_object; }

    void reset() noexcept
    {
        if (I* const object = std::exchange(m_object, nullptr))
        {
            const OutsideCode outside;
            object->Release();
        }
    }

private:
    I* m_object = nullptr;
};

// Takes an object of others that comes as another interface, such as an IUnknown in a VARIANT.
template <class I>
OutsidePtr<I> OutsideAs(IUnknown* object) noexcept
{
    return OutsidePtr<IUnknown>(object).As<I>();
}

// A call through a pointer to one of its methods, as OutsideCode for as long as it runs.
template <class I, class... Parameters, class... Arguments>
HRESULT CallOutside(const OutsidePtr<I>& object, HRESULT (STDMETHODCALLTYPE I::*method)(Parameters...),
                    Arguments&&... arguments) noexcept
{
    const OutsideCode outside;
    return (object.Unmarked()->*method)(std::forward<Arguments>(arguments)...);
}

// A reference of its own, for the out-parameter of one of our methods that hands the object back.
template <class I>
I* OutsideReference(const OutsidePtr<I>& object) noexcept
{
    I* const reference = object.Unmarked();
    if (reference)
    {
        const OutsideCode outside;
        reference->AddRef();
    }
    return reference;
}

// Marshalling an object of others calls it: COM asks it for IMarshal among others and takes a reference, and it gives
// that reference back when the marshalled data is released unused. These run as OutsideCode.
template <class I>
HRESULT MarshalOutside(Marshalled& marshalled, const OutsidePtr<I>& object) noexcept
{
    const OutsideCode outside;
    return marshalled.Put(object.Unmarked());
}

template <class I>
HRESULT MarshalOutside(KeptStub& stub, const OutsidePtr<I>& object) noexcept
{
    const OutsideCode outside;
    return stub.Keep(object.Unmarked());
}

inline void ReleaseOutside(Marshalled& marshalled) noexcept
{
    const OutsideCode outside;
    marshalled = Marshalled();
}

inline void ReleaseOutside(KeptStub& stub) noexcept
{
    const OutsideCode outside;
    stub.Reset();
}

// Once, in the apartment that needs the object. Null when there is none.
template <class I>
OutsidePtr<I> TakeOutside(Marshalled& marshalled) noexcept
{
    OutsidePtr<I> object;
    const OutsideCode outside;
    *object.put() = marshalled.Take<I>().detach();
    return object;
}
