#pragma once

#include "platform/Handles.h"

#include <functional>
#include <span>

// Owns a handle of an unnamed manual-reset event, created not signalled.
// A copy is another handle of the same event, so the event stays valid for everyone who holds one.
class CEventHandle
{
public:
    CEventHandle();
    CEventHandle(const CEventHandle& other) : CEventHandle(other.get()) {}
    CEventHandle(CEventHandle&&) noexcept = default;
    CEventHandle& operator=(CEventHandle&&) noexcept = default;

    // In a VARIANT an event travels as a VT_UI4: kernel handles have 32 significant bits on every platform.
    // The receiver calls FromNumber before the call that brought the number returns.
    ULONG ToNumber() const noexcept { return HandleToULong(get()); }
    static CEventHandle FromNumber(ULONG number) { return CEventHandle(ULongToHandle(number)); }

    HANDLE get() const noexcept { return m_handle.get(); }
    void Set() const noexcept { SetEvent(get()); }
    void Reset() const noexcept { ResetEvent(get()); }
    bool IsSet() const noexcept { return WaitForSingleObject(get(), 0) == WAIT_OBJECT_0; }

private:
    explicit CEventHandle(HANDLE duplicated);

    UniqueHandle m_handle;
};

class CCooperativeTask;

// A manual-reset flag for what the thread's own code completes, such as the response to a request. One thread sets it
// and waits for it, with the code of one module. Work that waits for it (platform/CooperativeTask.h) asks nothing of
// the system: it gives the thread back, and the set makes it ready and wakes the thread once. A wait on top of the
// thread waits for an event that the signal makes at the first such wait and keeps; the set sets it at most once for
// each such wait. Work that still waits when the signal goes waits on until its time is up, as for an event that
// nobody sets any more.
class CSignal
{
public:
    CSignal() noexcept = default;
    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;
    ~CSignal();

    void Set() noexcept;
    void Reset() noexcept { m_set = false; }
    bool IsSet() const noexcept { return m_set; }

private:
    friend class CCooperativeTask;

    bool m_set = false;
    bool m_eventSet = false;               // as far as the waits on top are concerned
    UniqueHandle m_event;                  // for the waits on top, from the first on
    CCooperativeTask* m_waiters = nullptr; // work that waits for it, linked through the tasks
};

// Waits for a handle and keeps dispatching window messages, so that the thread's windows stay alive and calls from
// other apartments are served. False on time-out. A WM_QUIT that arrives meanwhile is left for the thread's own loop.
// Cooperative work (platform/CooperativeTask.h) gives the thread back instead, to whoever resumed it, where its own
// code waits.
bool WaitWithMessageLoop(HANDLE handle, DWORD milliseconds) noexcept;

// The same for the first of several handles. Cooperative work waits for several on top of the thread, as others do.
bool WaitWithMessageLoop(std::span<const HANDLE> handles, DWORD milliseconds) noexcept;

// The same for a signal of this thread.
bool WaitWithMessageLoop(CSignal& signal, DWORD milliseconds) noexcept;

// Gives the thread's windows and callers a turn in the middle of long work. Does not wait. Cooperative work gives the
// thread back once instead.
void DispatchWaitingMessages() noexcept;

// Runs work that the caller waits for in one call, such as a read of every parameter that the frame application asks
// for, and waits on top until it has ended, dispatching messages. Where the work itself waits, for the bus, the thread
// serves others meanwhile, and it goes on as soon as its own wait is over, even while a later wait of the same kind has
// started on top of its caller: the frame application's calls still return in the order they nest in, but the work
// behind them goes on side by side. Inside work, it just runs the work.
void RunAsWork(const std::function<void()>& work);
