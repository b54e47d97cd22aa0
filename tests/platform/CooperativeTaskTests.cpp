#include "platform/CooperativeTask.h"
#include "platform/Event.h"
#include "tests/support/Testing.h"

#include <stdexcept>

namespace
{

using Log = std::vector<std::wstring>;

// Logs when it waits, with the message loop's wait as any code of the system does, and when its wait is over.
auto Waiter(Log& log, std::wstring name, const CEventHandle& event, DWORD milliseconds = INFINITE)
{
    return [&log, name, event = CEventHandle(event), milliseconds] {
        log.push_back(name + L" waits");
        const bool signalled = WaitWithMessageLoop(event.get(), milliseconds);
        log.push_back(name + (signalled ? L" goes on" : L" times out"));
    };
}

} // namespace

TEST(CooperativeTask, WaitingWorkGivesTheThreadBackAndGoesOnWhenItsOwnWaitIsOver)
{
    Log log;
    CEventHandle first, second, third;
    CCooperativeTask a, b, c;

    ASSERT_TRUE(a.Start(Waiter(log, L"a", first)));
    b.Start([&] {
        Waiter(log, L"b", second)();
        throw std::runtime_error("contained by the task");
    });
    c.Start(Waiter(log, L"c", third, 30));
    EXPECT_TRUE(a.IsWaiting() && b.IsWaiting() && c.IsWaiting());
    EXPECT_FALSE(a.Start([&] { log.push_back(L"never"); }));
    EXPECT_TRUE(a.DuplicateAwaited());
    EXPECT_EQ(a.TimeLeft(), INFINITE);
    EXPECT_LE(c.TimeLeft(), 30u);
    EXPECT_EQ(CCooperativeTask::Current(), nullptr);

    // The last to wait goes on first, and work resumed before its wait is over waits again.
    second.Set();
    EXPECT_FALSE(a.IsReady());
    EXPECT_TRUE(b.IsReady());
    a.Resume();
    b.Resume();
    EXPECT_TRUE(a.IsWaiting());
    EXPECT_TRUE(b.IsIdle());

    // The system's tick count may lag behind Sleep.
    for (int turn = 0; turn < 100 && !c.IsReady(); ++turn)
        Sleep(10);
    EXPECT_TRUE(c.IsReady());
    c.Resume();
    first.Set();
    a.Resume();
    EXPECT_TRUE(a.IsIdle() && c.IsIdle());
    EXPECT_EQ(log, (Log{L"a waits", L"b waits", L"c waits", L"b goes on", L"c times out", L"a goes on"}));

    // The thread is the frame application's: once no work needs it as a fiber, it is a thread again.
    EXPECT_FALSE(IsThreadAFiber());

    // A task serves one piece of work after another.
    b.Start([&] { log.push_back(L"b again"); });
    EXPECT_TRUE(b.IsIdle());
    EXPECT_EQ(log.back(), L"b again");
}

TEST(CooperativeTask, WorkStartedByWorkGivesTheThreadBackToIt)
{
    Log log;
    CEventHandle inner;
    CCooperativeTask outer, nested;
    outer.Start([&] {
        nested.Start([&] {
            EXPECT_EQ(CCooperativeTask::Current(), &nested);
            Waiter(log, L"nested", inner)();
        });
        EXPECT_EQ(CCooperativeTask::Current(), &outer);
        EXPECT_TRUE(outer.IsRunning());
        log.push_back(L"outer goes on");
        DispatchWaitingMessages(); // a turn for others
        log.push_back(L"outer ends");
    });
    EXPECT_TRUE(outer.IsReady());
    outer.Resume();
    EXPECT_TRUE(outer.IsIdle());
    inner.Set();
    nested.Resume();
    EXPECT_TRUE(nested.IsIdle());
    EXPECT_EQ(log, (Log{L"nested waits", L"outer goes on", L"outer ends", L"nested goes on"}));
}

// Code of others on the work's stack, such as a call to the frame application, is never set aside: a wait inside it
// waits on top, and work that it resumes gives the thread back to it.
TEST(CooperativeTask, WaitsInsideOutsideCodeWaitOnTop)
{
    Log log;
    CEventHandle never, inner;
    CCooperativeTask outer, nested;
    outer.Start([&] {
        const OutsideCode frame;
        EXPECT_EQ(CCooperativeTask::Current(), nullptr);
        Waiter(log, L"outer", never, 20)();
        DispatchWaitingMessages();
        nested.Start(Waiter(log, L"nested", inner));
        log.push_back(L"frame returns");
    });
    EXPECT_TRUE(outer.IsIdle());
    EXPECT_TRUE(nested.IsWaiting());
    inner.Set();
    nested.Resume();
    EXPECT_EQ(log, (Log{L"outer waits", L"outer times out", L"nested waits", L"frame returns", L"nested goes on"}));
}

TEST(CooperativeTask, WorkGoesOnWhenSomethingElseHasTurnedTheThreadBack)
{
    CEventHandle event;
    CCooperativeTask task;
    Log log;
    task.Start(Waiter(log, L"task", event));
    ASSERT_TRUE(IsThreadAFiber());
    ConvertFiberToThread();
    event.Set();
    ASSERT_TRUE(task.IsReady());
    task.Resume();
    EXPECT_TRUE(task.IsIdle());
    EXPECT_EQ(log, (Log{L"task waits", L"task goes on"}));
    EXPECT_FALSE(IsThreadAFiber());
}

namespace
{

std::function<void()> g_onTimer;

void CALLBACK RunOnTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (const auto hook = std::exchange(g_onTimer, nullptr))
        hook();
}

} // namespace

// A frame application that makes a second such call from inside the wait for the first, as from a callback, sees the
// second return first; the work behind the first goes on meanwhile, and here is what lets the second's end.
TEST(CooperativeTask, WorkThatCallersWaitForOnTopGoesOnWhileALaterCallerWaits)
{
    Log log;
    CEventHandle first, second;
    g_onTimer = [&] {
        RunAsWork([&] {
            log.push_back(L"second waits");
            first.Set();
            const bool signalled = WaitWithMessageLoop(second.get(), 5000);
            log.push_back(signalled ? L"second goes on" : L"second times out");
        });
        log.push_back(L"second call returns");
    };
    SetTimer(nullptr, 0, 0, RunOnTimer);
    RunAsWork([&] {
        log.push_back(L"first waits");
        WaitWithMessageLoop(first.get(), 5000);
        log.push_back(L"first goes on");
        second.Set();
    });
    log.push_back(L"first call returns");
    EXPECT_EQ(log, (Log{L"first waits", L"second waits", L"first goes on", L"second goes on", L"second call returns",
                        L"first call returns"}));
    EXPECT_FALSE(IsThreadAFiber());
}

TEST(CooperativeTask, RunAsWorkHandsTheWorksExceptionToTheCaller)
{
    CEventHandle event;
    SetEvent(event.get());
    EXPECT_THROW(RunAsWork([&] {
                     WaitWithMessageLoop(event.get(), 0);
                     DispatchWaitingMessages();
                     throw std::runtime_error("the caller's");
                 }),
                 std::runtime_error);
    EXPECT_FALSE(IsThreadAFiber());
}
