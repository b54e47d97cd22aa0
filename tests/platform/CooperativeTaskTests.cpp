#include "platform/CooperativeTask.h"
#include "platform/Event.h"
#include "tests/support/Testing.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace
{

using Log = std::vector<std::wstring>;

// MinGW's GetCurrentFiber reads the thread's information block at offset 0, which GCC takes for an empty array.
void* ThisFiber() noexcept
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    return GetCurrentFiber();
#pragma GCC diagnostic pop
}

// Logs when it waits, with the message loop's wait as any code of the system does, and when its wait is over.
auto Waiter(Log& log, std::wstring name, const CEventHandle& event, DWORD milliseconds = INFINITE)
{
    return [&log, name, event = CEventHandle(event), milliseconds] {
        log.push_back(name + L" waits");
        const bool signalled = WaitWithMessageLoop(event.get(), milliseconds);
        log.push_back(name + (signalled ? L" goes on" : L" times out"));
    };
}

// Logs as Waiter does, for a signal.
auto SignalWaiter(Log& log, std::wstring name, CSignal& signal, DWORD milliseconds = INFINITE)
{
    return [&log, name, &signal, milliseconds] {
        log.push_back(name + L" waits");
        const bool signalled = WaitWithMessageLoop(signal, milliseconds);
        log.push_back(name + (signalled ? L" goes on" : L" times out"));
    };
}

std::function<void()> g_onTimer;

void CALLBACK RunOnTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (const auto hook = std::exchange(g_onTimer, nullptr))
        hook();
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
    void* const keptFiber = ThisFiber(); // as code of others may keep the thread's fiber once it sees one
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

    // Once no work needs it as a fiber, the thread stays one, and its fiber is the one that was kept.
    EXPECT_TRUE(IsThreadAFiber());
    EXPECT_EQ(ThisFiber(), keptFiber);

    // A task serves one piece of work after another.
    b.Start([&] { log.push_back(L"b again"); });
    EXPECT_TRUE(b.IsIdle());
    EXPECT_EQ(log.back(), L"b again");
}

// A signal is what the thread's own code completes, such as a response that the frame application hands over in a
// call: the work goes on once that call has returned and the thread's loop has come to the wake, and no wait of its own
// needs a handle or a turn of another thread.
TEST(CooperativeTask, WorkThatWaitsForASignalGoesOnInTheThreadsWakeOfItsSet)
{
    Log log;
    CSignal response, other;
    CCooperativeTask a, b, c;
    const auto handlesBefore = OpenHandles();
    a.Start(SignalWaiter(log, L"a", response));
    b.Start(SignalWaiter(log, L"b", response, 5000));
    c.Start(SignalWaiter(log, L"c", other, 20));
    EXPECT_TRUE(a.IsWaiting() && b.IsWaiting() && c.IsWaiting());
    EXPECT_FALSE(a.AwaitsHandle() || a.IsReady());
    EXPECT_EQ(OpenHandles(), handlesBefore);

    response.Set();
    EXPECT_TRUE(a.IsWoken() && b.IsWoken());
    EXPECT_FALSE(c.IsWoken());
    EXPECT_EQ(log.size(), 3u); // nothing goes on inside the set
    ASSERT_TRUE(PumpUntil([&] { return a.IsIdle() && b.IsIdle(); }));
    EXPECT_TRUE(c.IsWaiting());

    // A time-out needs somebody to look at the time, as a turn of the DTM thread does.
    ASSERT_TRUE(PumpUntil([&] { return c.IsReady(); }));
    c.Resume();

    // A signal that is set already lets the work go on without giving the thread back; one that goes while work waits
    // for it leaves that work waiting until its time is up.
    a.Start(SignalWaiter(log, L"a again", response));
    EXPECT_TRUE(a.IsIdle());
    {
        CSignal going;
        b.Start(SignalWaiter(log, L"b again", going, 20));
    }
    ASSERT_TRUE(PumpUntil([&] { return b.IsReady(); }));
    b.Resume();
    EXPECT_EQ(log, (Log{L"a waits", L"b waits", L"c waits", L"a goes on", L"b goes on", L"c times out",
                        L"a again waits", L"a again goes on", L"b again waits", L"b again times out"}));
}

// Outside work, the wait waits on top of the thread for the signal's event, which the set sets only while such a wait
// is on; and a turn that work gives others comes in the wake too.
TEST(CooperativeTask, WaitsOnTopForASignalAndTurnsThatWorkGivesComeInTheWake)
{
    Log log;
    CSignal signal;
    g_onTimer = [&] { signal.Set(); };
    SetTimer(nullptr, 0, 0, RunOnTimer);
    EXPECT_TRUE(WaitWithMessageLoop(signal, 5000));
    signal.Reset();
    EXPECT_FALSE(WaitWithMessageLoop(signal, 20));

    CCooperativeTask task;
    task.Start([&] {
        log.push_back(L"task gives a turn");
        DispatchWaitingMessages();
        log.push_back(L"task goes on");
    });
    EXPECT_TRUE(task.IsWoken());
    ASSERT_TRUE(PumpUntil([&] { return task.IsIdle(); }));
    EXPECT_EQ(log, (Log{L"task gives a turn", L"task goes on"}));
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
    EXPECT_TRUE(IsThreadAFiber());
}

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
}

// The work waits for a handle of its own: the caller may close the one it handed over, and a handle of other work that
// fails ends only that work's wait, never the wait on top of the caller that waits for it.
TEST(CooperativeTask, AClosedOrFailedHandleEndsOnlyTheWaitItBelongsTo)
{
    Log log;
    CEventHandle event;
    HANDLE borrowed = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.get(), GetCurrentProcess(), &borrowed, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    g_onTimer = [&] {
        CloseHandle(borrowed);
        log.push_back(L"closed");
        event.Set();
    };
    SetTimer(nullptr, 0, 0, RunOnTimer);
    RunAsWork([&] {
        const bool signalled = WaitWithMessageLoop(borrowed, 5000);
        log.push_back(signalled ? L"work goes on" : L"work times out");
        log.push_back(WaitWithMessageLoop(borrowed, 5000) ? L"closed handle signalled" : L"closed handle fails");
    });
    log.push_back(L"call returns");
    EXPECT_EQ(log, (Log{L"closed", L"work goes on", L"closed handle fails", L"call returns"}));
}

// What the work leaves behind goes where no work's own code runs, and the steps that a turn inside a call out leaves
// for later are woken by the end of that call, not before.
TEST(CooperativeTask, TheEndOfACallOutWakesWhoWaitsForItAndCapturesAreReleasedOutside)
{
    struct Capture
    {
        Log* log;
        ~Capture()
        {
            if (log)
                log->push_back(OwnCodeOfWorkRuns() ? L"released inside work" : L"released outside");
        }
    };
    Log log;
    CEventHandle wake, done;
    CCooperativeTask task;
    auto capture = std::make_shared<Capture>(&log);
    task.Start([&, capture = std::exchange(capture, nullptr)] {
        {
            const OutsideCode frame;
            CCooperativeTask::WakeWhenOutsideCodeEnds(&log, wake.get());
            CCooperativeTask::WakeWhenOutsideCodeEnds(&log, wake.get()); // once, however often a turn asks
            {
                const OutsideCode nested;
            }
            log.push_back(wake.IsSet() ? L"woken inside" : L"not woken inside");
        }
        log.push_back(wake.IsSet() ? L"woken after" : L"not woken after");
        WaitWithMessageLoop(done.get(), INFINITE);
    });
    CCooperativeTask::WakeWhenOutsideCodeEnds(&log, wake.get()); // outside any call out: nothing to wait for
    done.Set();
    task.Resume();
    EXPECT_TRUE(task.IsIdle());
    EXPECT_EQ(log, (Log{L"not woken inside", L"woken after", L"released outside"}));
}

namespace
{

// A thread of the frame's that runs work and ends. It counts itself in `fibers` when it is still a fiber after the
// work.
DWORD WINAPI RunWorkAndEnd(void* fibers)
{
    CCooperativeTask task;
    task.Start([] {});
    if (IsThreadAFiber())
        ++*static_cast<std::atomic<int>*>(fibers);
    return 0;
}

int ThreadsThatRunWorkAndEnd(int count)
{
    std::atomic<int> fibers = 0;
    for (int thread = 0; thread < count; ++thread)
    {
        const UniqueHandle started(CreateThread(nullptr, 0, RunWorkAndEnd, &fibers, 0, nullptr));
        EXPECT_TRUE(started && WaitForSingleObject(started.get(), 10000) == WAIT_OBJECT_0);
    }
    return fibers;
}

} // namespace

// The frame's threads come and go. One that work has made a fiber stays one while it runs, and keeps nothing of it
// once it has ended.
TEST(CooperativeTask, AThreadThatWorkMadeAFiberKeepsNothingOnceItEnds)
{
    constexpr int Threads = 100;
    constexpr std::ptrdiff_t MostLeftEach = 256;
    ThreadsThatRunWorkAndEnd(Threads / 10); // what the first ones set up for good
    const std::size_t before = HeapBytesInUse();
    EXPECT_EQ(ThreadsThatRunWorkAndEnd(Threads), Threads);
    const auto left = static_cast<std::ptrdiff_t>(HeapBytesInUse() - before);
    EXPECT_LT(left, Threads * MostLeftEach) << left << " bytes after " << Threads << " threads";
}
