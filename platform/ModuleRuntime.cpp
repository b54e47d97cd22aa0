// What the compiler's runtime would otherwise keep of the process each time a DLL is loaded and unloaded again, as a
// frame application that frees unused libraries does many times a day.
//
// - Locks. The C++ library's locks (of function-local statics, of the exception pool, of locales) are the thread
//   functions of the runtime's Win32 model. Its version creates a semaphore for each lock and closes it only for a lock
//   that is destroyed, which the lock of function-local statics never is: a handle at every load. These versions lie
//   over the system's slim lock, which needs no handle and no teardown. As they define every function of the
//   runtime's version, that version is never linked in beside them.
// - The exception pool. The C++ library sets aside memory at start-up for exceptions thrown when no other memory is
//   left, and frees it only when asked to. The module asks when it unloads.
// - Keys. Their creation fails the link of a DLL (NoThreadKeys.cpp): the runtime's TLS callback, which every module
//   links, would wait at the process's end for a lock that a thread stopped in the middle of a key's creation holds.
//
// Each DLL links this file as an object of its own.

#include "platform/ModuleEntry.h"

#include <windows.h>

#include <cerrno>
#include <new>

// After a header of the C++ library, which brings the library's configuration: the locks' declarations follow it.
#include <bits/gthr.h>

static_assert(
    __GNUC__ == 12,
    "These functions lie over GCC 12's Win32 thread model: the slim lock takes the place of the `sema` member "
    "of its mutexes, and the library calls these functions out of line. GCC 13 changes both: its mutex is a "
    "critical section, the lock of function-local statics is no longer recursive, and condition variables "
    "wait on that storage. Read the new compiler's bits/gthr-default.h before building with it.");

namespace __gnu_cxx
{
void __freeres() noexcept; // the C++ library's own, for tools that look for leaks
} // namespace __gnu_cxx

namespace
{

// A slim lock is a pointer's size, and the runtime's locks keep it where its version keeps the semaphore.
SRWLOCK& SlimLockOf(void*& place) noexcept
{
    static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));
    return *std::launder(reinterpret_cast<SRWLOCK*>(&place));
}

// Destroyed after the module's other static objects, whose destructors may still throw and catch, and before its
// thread-local variables go (ModuleThreadLocals.cpp). Where the process ends, the pool goes with it, and freeing it
// would take the C runtime's heap lock, which a thread that the end stopped may hold.
struct ExceptionPoolEnd
{
    ~ExceptionPoolEnd()
    {
        if (ProcessEnds())
            return;
        // Nothing may throw after this: the C++ library frees the pool's memory but leaves the pool's list of free
        // blocks pointing into it, so an exception that fell back to the pool would be written into freed memory. Only
        // the module's thread-local copies and its frame records go after it, and their ends throw nothing.
        __gnu_cxx::__freeres();
    }
};

const ExceptionPoolEnd exceptionPoolEnd __attribute__((init_priority(102)));

} // namespace

extern "C" int __gthr_win32_once(__gthread_once_t* once, void (*function)())
{
    if (!once || !function)
        return EINVAL;
    if (__atomic_load_n(&once->done, __ATOMIC_ACQUIRE))
        return 0;
    if (InterlockedIncrement(&once->started) == 0)
    {
        function();
        __atomic_store_n(&once->done, TRUE, __ATOMIC_RELEASE);
    }
    else
    {
        while (!__atomic_load_n(&once->done, __ATOMIC_ACQUIRE))
            SwitchToThread();
    }
    return 0;
}

// Keys are not used by this system's code, and their creation is refused (NoThreadKeys.cpp); the rest of their
// functions stay as the runtime has them, over TLS slots.
extern "C" int __gthr_win32_key_delete(__gthread_key_t key)
{
    return TlsFree(key) ? 0 : static_cast<int>(GetLastError());
}

extern "C" void* __gthr_win32_getspecific(__gthread_key_t key)
{
    const DWORD lastError = GetLastError();
    void* const value = TlsGetValue(key);
    SetLastError(lastError);
    return value;
}

extern "C" int __gthr_win32_setspecific(__gthread_key_t key, const void* value)
{
    return TlsSetValue(key, const_cast<void*>(value)) ? 0 : static_cast<int>(GetLastError());
}

extern "C" void __gthr_win32_mutex_init_function(__gthread_mutex_t* mutex)
{
    mutex->counter = -1;
    SlimLockOf(mutex->sema) = SRWLOCK_INIT;
}

extern "C" void __gthr_win32_mutex_destroy(__gthread_mutex_t*) {}

extern "C" int __gthr_win32_mutex_lock(__gthread_mutex_t* mutex)
{
    AcquireSRWLockExclusive(&SlimLockOf(mutex->sema));
    return 0;
}

extern "C" int __gthr_win32_mutex_trylock(__gthread_mutex_t* mutex)
{
    return TryAcquireSRWLockExclusive(&SlimLockOf(mutex->sema)) ? 0 : 1;
}

extern "C" int __gthr_win32_mutex_unlock(__gthread_mutex_t* mutex)
{
    ReleaseSRWLockExclusive(&SlimLockOf(mutex->sema));
    return 0;
}

// The owner is read by other threads without the lock: only the owner itself finds its own id there.
extern "C" void __gthr_win32_recursive_mutex_init_function(__gthread_recursive_mutex_t* mutex)
{
    mutex->counter = -1;
    mutex->depth = 0;
    mutex->owner = 0;
    SlimLockOf(mutex->sema) = SRWLOCK_INIT;
}

extern "C" int __gthr_win32_recursive_mutex_destroy(__gthread_recursive_mutex_t*)
{
    return 0;
}

extern "C" int __gthr_win32_recursive_mutex_trylock(__gthread_recursive_mutex_t* mutex)
{
    const DWORD me = GetCurrentThreadId();
    if (__atomic_load_n(&mutex->owner, __ATOMIC_RELAXED) != me)
    {
        if (!TryAcquireSRWLockExclusive(&SlimLockOf(mutex->sema)))
            return 1;
        __atomic_store_n(&mutex->owner, me, __ATOMIC_RELAXED);
    }
    ++mutex->depth;
    return 0;
}

extern "C" int __gthr_win32_recursive_mutex_lock(__gthread_recursive_mutex_t* mutex)
{
    const DWORD me = GetCurrentThreadId();
    if (__atomic_load_n(&mutex->owner, __ATOMIC_RELAXED) != me)
    {
        AcquireSRWLockExclusive(&SlimLockOf(mutex->sema));
        __atomic_store_n(&mutex->owner, me, __ATOMIC_RELAXED);
    }
    ++mutex->depth;
    return 0;
}

extern "C" int __gthr_win32_recursive_mutex_unlock(__gthread_recursive_mutex_t* mutex)
{
    if (--mutex->depth == 0)
    {
        __atomic_store_n(&mutex->owner, 0, __ATOMIC_RELAXED);
        ReleaseSRWLockExclusive(&SlimLockOf(mutex->sema));
    }
    return 0;
}
