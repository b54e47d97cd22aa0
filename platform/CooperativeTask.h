#pragma once

#include "platform/Event.h"
#include "platform/Handles.h"

#include <functional>
#include <span>
#include <vector>

struct ICooperativeWork;

// Work that runs on a fiber of its own, on the thread that starts it, and gives the thread back wherever its own code
// would wait: WaitWithMessageLoop and DispatchWaitingMessages do that by themselves when they are called from such
// work.
//
// A thread that waits with a message loop serves whatever arrives meanwhile on top of the waiting code, which can go on
// only once everything above it has returned. So when two pieces of work of one thread each wait for seconds, the one
// that started first also ends last. On fibers of their own, each goes on as soon as its own wait is over.
//
// The thread remains one apartment, and everything that the work calls runs on that thread as before; only the stack
// is another. Work gives the thread back only where nothing but the system's own code lies between its start and the
// wait. Code of others on its stack, such as a call to the frame application or a message loop's dispatch, is marked
// as OutsideCode, and a wait inside it waits on top, as every wait outside work does.
//
// What runs on each thread belongs to the module that links this code; another module of the system reaches it
// through platform/CooperativeWork.h. A thread that has become a fiber for work stays one: code of others may have
// seen it a fiber meanwhile and kept its fiber. It turns back only when it ends, where the module that made it one is
// still loaded, so that the system keeps nothing of it.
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

    // While the work waits: whether the thread's wake will resume it, which a signal or a given turn has asked for.
    // Nobody else need look at the time then.
    bool IsWoken() const noexcept { return IsWaiting() && m_woken; }

    // While the work waits: whether it waits for a handle, which only another thread can wait for with it.
    bool AwaitsHandle() const noexcept { return IsWaiting() && m_awaited; }

    // How the thread's wake goes on with the work: by Resume, unless the one who started it resumes it itself. Before
    // the first start.
    void ResumeThrough(std::function<void()> resume) noexcept { m_resume = std::move(resume); }

    // The handle that the work waits for, for another thread to wait for too; null when the work has only given others
    // a turn.
    UniqueHandle DuplicateAwaited() const noexcept;

    // The work whose own code is at the top of this thread's stack; null in none, and inside OutsideCode.
    static CCooperativeTask* Current() noexcept;

    // Whether OutsideCode lies above work on this thread's stack, such as a call into another apartment, in whose wait
    // COM serves the calls that come meanwhile. The work goes on only once such a call has returned.
    static bool IsInsideOutsideCode() noexcept;

    // Sets `event` as soon as the OutsideCode above the running work has returned, once. `key` names the one who waits
    // for it: a later call with the same key replaces the event. Nothing happens outside OutsideCode.
    static void WakeWhenOutsideCodeEnds(const void* key, HANDLE event) noexcept;

    // For OutsideCode: what the leave needs back.
    static CCooperativeTask* EnterOutsideCode() noexcept;
    static void LeaveOutsideCode(CCooperativeTask* entered) noexcept;

    // Own code that waits on top of work inside OutsideCode, such as a call of the frame's into another DTM that it
    // makes there: until the wait returns, the turns that come in it are the wait's, not those of the code of others
    // below it, and what waits for the end of that code goes on meanwhile. OutsideCode inside the wait counts again.
    class [[nodiscard]] OwnWaitOnTop
    {
    public:
        OwnWaitOnTop() noexcept;
        OwnWaitOnTop(const OwnWaitOnTop&) = delete;
        OwnWaitOnTop& operator=(const OwnWaitOnTop&) = delete;
        ~OwnWaitOnTop();

    private:
        CCooperativeTask* m_task;
        unsigned m_outer;
    };

    // For the work itself. True when the handle was signalled, false when the time was up first, and at once for a
    // handle that cannot be waited for. The task waits for a handle of its own, so that the caller may close its own
    // meanwhile.
    bool Wait(HANDLE handle, DWORD milliseconds) noexcept;

    // For the work itself: the same for a signal of this thread, asking nothing of the system. The signal's set makes
    // the work ready and has the thread woken once, and the wake goes on with it.
    bool Wait(CSignal& signal, DWORD milliseconds) noexcept;

    // Lets the thread serve what is waiting for it once before the work goes on, in the wake that follows.
    void GiveTurn() noexcept;

    // For CSignal.
    static void SetSignal(CSignal& signal) noexcept;
    static void ForgetSignal(CSignal& signal) noexcept;
    // The signal's event for a wait on top, not set; null when the system has none.
    static HANDLE EventForWaitOnTop(CSignal& signal) noexcept;

    // Of the window that wakes the thread: it goes on with the work that has been woken.
    static LRESULT CALLBACK WakeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    // Work that its caller waits for on top (see RunAsWork). Every wait on top waits for such work too, and resumes it
    // when its wait is over, since the caller's own wait cannot while others lie above it.
    void JoinWaitsOnTop() noexcept;
    void LeaveWaitsOnTop() noexcept;
    static void ResumeReadyOnTop() noexcept;

    // Fills in the handles that such work waits for, as far as there is room, and shortens `milliseconds` to the time
    // that the first of them will wait at most. Returns how many.
    static std::size_t AwaitedOnTop(std::span<HANDLE> handles, DWORD& milliseconds) noexcept;

    // The address space that each piece of work reserves for its stack. The frame application's code that it calls,
    // and what a message loop there dispatches, runs on that stack too.
    static constexpr SIZE_T StackReserve = 1024 * 1024;

private:
    enum class State
    {
        Idle,
        Running,
        Waiting,
    };

    struct Waker
    {
        const void* key;
        UniqueHandle event;
    };

    static void WINAPI FiberMain(void* task) noexcept;
    void RunWork() noexcept;
    void Wake() noexcept;
    void LeaveReady() noexcept;
    void StopWaitingForSignal() noexcept;
    void SwitchIn() noexcept;
    void SwitchOut(State state) noexcept;
    void WakeWhoWaitsForOutsideCode() noexcept;

    void* m_fiber = nullptr;   // made on first use, for all the work that follows
    void* m_resumer = nullptr; // the fiber that is to go on when the work waits or ends
    CCooperativeTask* m_outer = nullptr;
    State m_state = State::Idle;
    unsigned m_outsideDepth = 0; // OutsideCode above the work, on its stack
    unsigned m_ownWaitDepth = 0; // the OutsideCode of the innermost OwnWaitOnTop, its dispatch included
    std::vector<Waker> m_wakeAfterOutside;
    UniqueHandle m_awaited;
    ULONGLONG m_deadline = 0; // tick count; ULLONG_MAX for none
    HANDLE m_activationContext = nullptr;
    CCooperativeTask* m_nextOnTop = nullptr;  // in the thread's list of work waited for on top
    CSignal* m_signal = nullptr;              // that the work waits for
    CCooperativeTask* m_nextWaiter = nullptr; // in the signal's list of the work that waits for it
    CCooperativeTask* m_nextReady = nullptr;  // in the thread's list of work that its wake goes on with
    bool m_woken = false;                     // since the work last waited
    bool m_isReadyHere = false;               // in that list
    std::function<void()> m_resume;
    std::function<void()> m_work;
};

// Marks code on the stack of work that is not the system's own, for as long as the scope lasts: a call to the frame
// application, a channel or a control, and a message loop that dispatches whatever arrives. A wait inside it waits on
// top. Were it to give the thread back, that code would be set aside in the middle, and its callers, and COM, which
// keeps the state of a thread's calls per thread, would see the thread's calls return out of order.
class [[nodiscard]] OutsideCode
{
public:
    OutsideCode() noexcept;
    OutsideCode(const OutsideCode&) = delete;
    OutsideCode& operator=(const OutsideCode&) = delete;
    ~OutsideCode();

private:
    ICooperativeWork& m_work;
    void* m_entered;
};

// Whether the system's own code of work lies at the top of this thread's stack, in whichever of the system's modules
// the work runs. The workbench's stand-ins of others note each entry made there, and the tests fail on it.
bool OwnCodeOfWorkRuns() noexcept;
