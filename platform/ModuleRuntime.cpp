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
//
// Each DLL links this file as an object of its own.

#include <windows.h>

// The library's configuration decides how the thread functions are declared; the 64-bit <windows.h> brings it in on
// its way, the 32-bit one does not.
#include <bits/c++config.h>
#include <bits/gthr.h>

#include <cerrno>
#include <new>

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

// Destroyed after every other static object of the module but the thread-local variables, whose destructors may
// still throw and catch.
struct ExceptionPoolEnd
{
    ~ExceptionPoolEnd() { __gnu_cxx::__freeres(); }
};

const ExceptionPoolEnd exceptionPoolEnd __attribute__((init_priority(102)));

} // namespace

extern "C"
{

    int __gthr_win32_once(__gthread_once_t* once, void (*function)())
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

    // Keys are not used by this system's code; they stay as the runtime has them, over TLS slots.
    int __gthr_win32_key_create(__gthread_key_t* key, void (*destructor)(void*))
    {
        const DWORD slot = TlsAlloc();
        if (slot == TLS_OUT_OF_INDEXES)
            return static_cast<int>(GetLastError());
        *key = slot;
        return __mingwthr_key_dtor(slot, destructor);
    }

    int __gthr_win32_key_delete(__gthread_key_t key)
    {
        return TlsFree(key) ? 0 : static_cast<int>(GetLastError());
    }

    void* __gthr_win32_getspecific(__gthread_key_t key)
    {
        const DWORD lastError = GetLastError();
        void* const value = TlsGetValue(key);
        SetLastError(lastError);
        return value;
    }

    int __gthr_win32_setspecific(__gthread_key_t key, const void* value)
    {
        return TlsSetValue(key, const_cast<void*>(value)) ? 0 : static_cast<int>(GetLastError());
    }

    void __gthr_win32_mutex_init_function(__gthread_mutex_t* mutex)
    {
        mutex->counter = -1;
        SlimLockOf(mutex->sema) = SRWLOCK_INIT;
    }

    void __gthr_win32_mutex_destroy(__gthread_mutex_t*) {}

    int __gthr_win32_mutex_lock(__gthread_mutex_t* mutex)
    {
        AcquireSRWLockExclusive(&SlimLockOf(mutex->sema));
        return 0;
    }

    int __gthr_win32_mutex_trylock(__gthread_mutex_t* mutex)
    {
        return TryAcquireSRWLockExclusive(&SlimLockOf(mutex->sema)) ? 0 : 1;
    }

    int __gthr_win32_mutex_unlock(__gthread_mutex_t* mutex)
    {
        ReleaseSRWLockExclusive(&SlimLockOf(mutex->sema));
        return 0;
    }

    // The owner is read by other threads without the lock: only the owner itself finds its own id there.
    void __gthr_win32_recursive_mutex_init_function(__gthread_recursive_mutex_t* mutex)
    {
        mutex->counter = -1;
        mutex->depth = 0;
        mutex->owner = 0;
        SlimLockOf(mutex->sema) = SRWLOCK_INIT;
    }

    int __gthr_win32_recursive_mutex_destroy(__gthread_recursive_mutex_t*)
    {
        return 0;
    }

    int __gthr_win32_recursive_mutex_trylock(__gthread_recursive_mutex_t* mutex)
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

    int __gthr_win32_recursive_mutex_lock(__gthread_recursive_mutex_t* mutex)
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

    int __gthr_win32_recursive_mutex_unlock(__gthread_recursive_mutex_t* mutex)
    {
        if (--mutex->depth == 0)
        {
            __atomic_store_n(&mutex->owner, 0, __ATOMIC_RELAXED);
            ReleaseSRWLockExclusive(&SlimLockOf(mutex->sema));
        }
        return 0;
    }

} // extern "C"
