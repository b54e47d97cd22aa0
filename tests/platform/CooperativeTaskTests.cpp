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
