#pragma once

#include "platform/Handles.h"

#include <functional>

// Work that runs on a fiber of its own, on the thread that starts it, and gives the thread back wherever it would
// wait: WaitWithMessageLoop and DispatchWaitingMessages do that by themselves when they are called from such work.
//
// A thread that waits with a message loop serves whatever arrives meanwhile on top of the waiting code, which can go on
// only once everything above it has returned. So when two pieces of work of one thread each wait for seconds, the one
// that started first also ends last. On fibers of their own, each goes on as soon as its own wait is over.
//
// The thread remains one apartment, and everything that the work calls runs on that thread as before; only the stack
// is another. Work gives the thread back at its own waits only, never inside a call.
class CCooperativeTask
{
public:
    CCooperativeTask() noexcept = default;
    CCooperativeTask(const CCooperativeTask&) = delete;
    CCooperativeTask& operator=(const CCooperativeTask&) = delete;

    // Not while the work waits: its stack would be thrown away.
    ~CCooperativeTask();

    // Runs the work until it first waits or ends. False, with the work not run, while the task is not idle or when the
    // system has no fiber for it.
    bool Start(std::function<void()> work) noexcept;

    // Goes on with waiting work until it waits again or ends. Whether its wait is over, the work looks for itself.
    void Resume() noexcept;

    bool IsIdle() const noexcept { return m_state == State::Idle; }
    bool IsWaiting() const noexcept { return m_state == State::Waiting; }

    // Running, also while it has resumed other work or is inside a call: somewhere on the thread's stack.
    bool IsRunning() const noexcept { return m_state == State::Running; }

    // While the work waits: how long it will wait at most (INFINITE), and whether the wait is over.
    DWORD TimeLeft() const noexcept;
    bool IsReady() const noexcept;

    // The handle that the work waits for, for another thread to wait for too; null when the work has only given others
    // a turn.
    UniqueHandle DuplicateAwaited() const noexcept;

    // The work that is running on this thread's stack, at its top; null in none.
    static CCooperativeTask* Current() noexcept;

    // For the work itself. True when the handle was signalled, false when the time was up first.
    bool Wait(HANDLE handle, DWORD milliseconds) noexcept;

    // Lets the thread serve others once before the work goes on.
    void GiveTurn() noexcept;

private:
    enum class State
    {
        Idle,
        Running,
        Waiting,
    };

    static void WINAPI FiberMain(void* task) noexcept;
    void SwitchIn() noexcept;
    void SwitchOut(State state) noexcept;

    std::function<void()> m_work;
    void* m_fiber = nullptr;   // made on first use, for all the work that follows
    void* m_resumer = nullptr; // the fiber that is to go on when the work waits or ends
    CCooperativeTask* m_outer = nullptr;
    State m_state = State::Idle;
    HANDLE m_awaited = nullptr;
    ULONGLONG m_deadline = 0; // tick count; ULLONG_MAX for none
};
