#pragma once

// A lock between threads over the system's slim lock, for std::lock_guard, std::unique_lock and std::shared_lock. The
// compilers' Win32 thread model, which the build uses so that no threads library keeps a TLS slot of the process for
// good each time a DLL is loaded, has no standard mutex.
//
// It needs neither setting up nor tearing down, so a lock at namespace scope is ready before any code runs and stays
// usable while the module unloads. Not recursive.

#include <windows.h>

#include <mutex>

class Lock
{
public:
    constexpr Lock() noexcept = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    bool try_lock() noexcept { return TryAcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }

    // For std::shared_lock: any number of readers at once, while nobody holds it alone.
    void lock_shared() noexcept { AcquireSRWLockShared(&m_lock); }
    bool try_lock_shared() noexcept { return TryAcquireSRWLockShared(&m_lock); }
    void unlock_shared() noexcept { ReleaseSRWLockShared(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
