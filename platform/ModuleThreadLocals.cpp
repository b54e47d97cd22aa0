// The thread_local variables of this module, the C++ library's among them (the exception that a thread is
// handling), are emulated: the compiler turns each use into a call of __emutls_get_address, which finds the calling
// thread's copy through a TLS slot. The compiler's runtime has its own version, which takes a slot of the process on
// first use and never gives it back: a frame application that loads and unloads a DLL again and again would run out
// of slots. This version gives the slot back, and every thread's copies, when the module unloads.
//
// Each DLL links this file as an object of its own, so that the runtime's version is never linked in beside it.

#include "platform/Lock.h"
#include "platform/ModuleEntry.h"

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

namespace
{

// What the compiler emits for each thread_local variable; its layout is the compiler's.
struct ThreadLocalVariable
{
    std::uintptr_t size;
    std::uintptr_t alignment;
    std::uintptr_t index;     // from 1 on; 0 until the module's first use of the variable
    const void* initialValue; // null for zeros
};

// One thread's copies of the variables, by index. All threads' are in one list, so that the module frees even those
// of threads that outlive it.
struct ThreadCopies
{
    ThreadCopies* next;
    ThreadCopies* previous;
    std::uintptr_t count;
    void** copies;
};

// For what follows. A slim lock needs neither setting up nor tearing down, so it works from the first use on.
constinit Lock g_lock;
DWORD g_slot = TLS_OUT_OF_INDEXES; // taken on first use
std::uintptr_t g_variables = 0;    // indexes given out
ThreadCopies* g_threads = nullptr;

// TlsGetValue sets the thread's last error, which a use of a thread_local variable must not change: the caller may have
// yet to read it, as code does that throws and catches on the way from a failed call to the reading.
class KeptLastError
{
public:
    KeptLastError() noexcept : m_error(GetLastError()) {}
    KeptLastError(const KeptLastError&) = delete;
    KeptLastError& operator=(const KeptLastError&) = delete;
    ~KeptLastError() { SetLastError(m_error); }

private:
    DWORD m_error;
};

// Like the runtime's version, this one stops the process where it cannot go on: there is no way to tell the caller.
template <class T>
T* OrStop(T* allocated) noexcept
{
    if (!allocated)
        std::abort();
    return allocated;
}

DWORD OrStop(DWORD slot) noexcept
{
    if (slot == TLS_OUT_OF_INDEXES)
        std::abort();
    return slot;
}

std::uintptr_t IndexOf(ThreadLocalVariable& variable) noexcept
{
    if (const std::uintptr_t index = __atomic_load_n(&variable.index, __ATOMIC_ACQUIRE))
        return index;
    const std::lock_guard locked(g_lock);
    if (!variable.index)
        __atomic_store_n(&variable.index, ++g_variables, __ATOMIC_RELEASE);
    return variable.index;
}

// Null where the thread has none.
ThreadCopies* ThisThreadsCopies() noexcept
{
    const DWORD slot = __atomic_load_n(&g_slot, __ATOMIC_ACQUIRE);
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadCopies*>(TlsGetValue(slot));
}

ThreadCopies& NewThreadCopies()
{
    const std::lock_guard locked(g_lock);
    if (g_slot == TLS_OUT_OF_INDEXES)
        __atomic_store_n(&g_slot, OrStop(TlsAlloc()), __ATOMIC_RELEASE);
    auto* thread = OrStop(static_cast<ThreadCopies*>(std::calloc(1, sizeof(ThreadCopies))));
    thread->next = std::exchange(g_threads, thread);
    if (thread->next)
        thread->next->previous = thread;
    TlsSetValue(g_slot, thread);
    return *thread;
}

void Grow(ThreadCopies& thread, std::uintptr_t count)
{
    count = std::max(count, thread.count * 2);
    const std::lock_guard locked(g_lock);
    thread.copies = OrStop(static_cast<void**>(std::realloc(thread.copies, count * sizeof(void*))));
    std::fill(thread.copies + thread.count, thread.copies + count, nullptr);
    thread.count = count;
}

void* NewCopy(const ThreadLocalVariable& variable)
{
    const std::size_t size = std::max<std::size_t>(variable.size, 1);
    void* copy = OrStop(_aligned_malloc(size, std::max<std::size_t>(variable.alignment, sizeof(void*))));
    if (variable.initialValue)
        std::memcpy(copy, variable.initialValue, variable.size);
    else
        std::memset(copy, 0, size);
    return copy;
}

// Under the lock.
void Free(ThreadCopies* thread) noexcept
{
    (thread->previous ? thread->previous->next : g_threads) = thread->next;
    if (thread->next)
        thread->next->previous = thread->previous;
    for (void* const copy : std::span(thread->copies, thread->count))
        _aligned_free(copy);
    std::free(thread->copies);
    std::free(thread);
}

void FreeThisThreadsCopies() noexcept
{
    const std::lock_guard locked(g_lock);
    if (ThreadCopies* const thread = ThisThreadsCopies())
    {
        Free(thread);
        TlsSetValue(g_slot, nullptr);
    }
}

// Called by the system for every thread that ends while the module is loaded.
void NTAPI OnThreadEnd(void*, DWORD reason, void*) noexcept
{
    if (reason == DLL_THREAD_DETACH)
        FreeThisThreadsCopies();
}

// Constructed before any other static object of the module, and so destroyed after all of them: their destructors
// may still use thread_local variables, as one that catches an exception does. Where the process ends, a thread that it
// has stopped may hold the lock, and the slot and the copies go with the process.
struct ModuleEnd
{
    ~ModuleEnd()
    {
        if (ProcessEnds())
            return;
        const std::lock_guard locked(g_lock);
        while (g_threads)
            Free(g_threads);
        if (g_slot != TLS_OUT_OF_INDEXES)
            TlsFree(std::exchange(g_slot, TLS_OUT_OF_INDEXES)); // and the system forgets every thread's value
    }
};

const ModuleEnd moduleEnd __attribute__((init_priority(101)));

} // namespace

// The runtime's TLS directory lists the callbacks of all .CRT$XL sections, in the order of their names.
extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK g_threadLocalsAtThreadEnd = OnThreadEnd;

// The compiler declares both functions itself, with untyped pointers.
extern "C" void* __emutls_get_address(void* compilersVariable)
{
    const KeptLastError kept;
    auto& variable = *static_cast<ThreadLocalVariable*>(compilersVariable);
    const std::uintptr_t index = IndexOf(variable);
    ThreadCopies* thread = ThisThreadsCopies();
    if (!thread)
        thread = &NewThreadCopies();
    if (index > thread->count)
        Grow(*thread, index + 16);
    void*& copy = thread->copies[index - 1];
    if (!copy)
        copy = NewCopy(variable);
    return copy;
}

// A variable that several object files define is merged into the largest of its definitions.
extern "C" void __emutls_register_common(void* compilersVariable, std::uintptr_t size, std::uintptr_t alignment,
                                         void* initialValue)
{
    auto* const variable = static_cast<ThreadLocalVariable*>(compilersVariable);
    if (variable->size < size)
    {
        variable->size = size;
        variable->initialValue = nullptr;
    }
    variable->alignment = std::max(variable->alignment, alignment);
    if (initialValue && size == variable->size)
        variable->initialValue = initialValue;
}
