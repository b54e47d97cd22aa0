// The calls to the frame application and the open controls that run beside the DTM, on a thread of their sequence.

#include "dtm/WorkerSequence.h"
#include "platform/Scope.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <atomic>
#include <ranges>

namespace
{

using namespace workbench;

// Every thread that starts or ends in this program, whoever starts it.
std::atomic<int> threadsStarted;
std::atomic<int> threadsEnded;

void NTAPI CountThreads(void*, DWORD reason, void*)
{
    if (reason == DLL_THREAD_ATTACH)
        ++threadsStarted;
    else if (reason == DLL_THREAD_DETACH)
        ++threadsEnded;
}

extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK countThreadsCallback = CountThreads;

// The threads started meanwhile.
int ThreadsStartedBy(const std::function<void()>& action)
{
    const int before = threadsStarted;
    action();
    return threadsStarted - before;
}

// A sequence of the DTM's, with a frame application of its own.
class Sequence : public ::testing::Test
{
protected:
    explicit Sequence(DWORD idleLife = WorkerSequence::IdleLife) : sequence(dtm, idleLife)
    {
        dtm.container = OutsidePtr<IFdtContainer>(frame.get());
    }

    void Report(short percent)
    {
        ASSERT_OK(sequence.RunWorker(std::make_unique<CProgressMessageWorker>(L"step", percent, true)));
    }

    // The percentages that the frame heard, in their order.
    static std::vector<std::wstring> Heard(const FrameContainer& frame)
    {
        std::vector<std::wstring> heard;
        for (const FrameCall& call : frame.CallsOf(L"OnProgress"))
            heard.push_back(call.arguments[2]);
        return heard;
    }

    static std::vector<std::wstring> Percentages(int from, int to)
    {
        std::vector<std::wstring> texts;
        for (int percent = from; percent < to; ++percent)
            texts.push_back(std::to_wstring(percent));
        return texts;
    }

    ComPtr<FrameContainer> frame = MakeObject<FrameContainer>(FdtVersion::Fdt121);
    FakeDtmCore dtm;
    WorkerSequence sequence;
};

TEST_F(Sequence, RunsItsWorkersInTheirOrderOnOneThreadThatHoldsTheFrameUntilItIsToldToEnd)
{
    const ULONG references = ReferencesTo(AsUnknown(frame.get()));
    Report(0);
    EXPECT_FALSE(sequence.IsIdle());
    sequence.WaitUntilIdle(20'000);
    EXPECT_TRUE(sequence.IsIdle());

    const int started = ThreadsStartedBy([&] {
        for (short percent = 1; percent < 50; ++percent)
            Report(percent);
        sequence.WaitUntilIdle(20'000);
    });
    EXPECT_TRUE(sequence.IsIdle());
    EXPECT_EQ(Heard(*frame), Percentages(0, 50));
    EXPECT_EQ(started, 0);

    const int ended = threadsEnded;
    sequence.WaitForThreads(20'000);
    EXPECT_EQ(threadsEnded, ended + 1);
    EXPECT_EQ(ReferencesTo(AsUnknown(frame.get())), references);
}

// Inside the frame's call the DTM hands over more, which run once that call has returned.
TEST_F(Sequence, TheNextWorkerWaitsForTheOneThatIsInsideACallbackNotTheDtm)
{
    bool inside = false;
    frame->onCall = [&](const FrameCall&) {
        if (std::exchange(inside, true))
            return;
        for (short percent = 1; percent < 4; ++percent)
            Report(percent);
        EXPECT_FALSE(PumpUntil([&] { return frame->Count(L"OnProgress") > 1; }, 200));
    };
    Report(0);
    sequence.WaitUntilIdle(20'000);
    EXPECT_EQ(Heard(*frame), Percentages(0, 4));
}

// Whoever drops the sequence does not wait: what it handed over still runs, and the thread ends after it.
TEST_F(Sequence, ADroppedSequenceRunsWhatItHasAndItsThreadEnds)
{
    const ULONG references = ReferencesTo(AsUnknown(frame.get()));
    const int ended = threadsEnded;
    {
        WorkerSequence dropped(dtm);
        for (short percent = 0; percent < 5; ++percent)
            ASSERT_OK(dropped.RunWorker(std::make_unique<CProgressMessageWorker>(L"step", percent, true)));
    }
    EXPECT_TRUE(PumpUntil([&] { return threadsEnded > ended && ReferencesTo(AsUnknown(frame.get())) == references; }));
    EXPECT_EQ(Heard(*frame), Percentages(0, 5));
}

TEST_F(Sequence, WorkersReachTheFrameThatTheDtmHasWhenItHandsThemOver)
{
    const auto other = MakeObject<FrameContainer>(FdtVersion::Fdt121);
    Report(0);
    dtm.container = OutsidePtr<IFdtContainer>(other.get());
    Report(1);
    dtm.container = OutsidePtr<IFdtContainer>(frame.get());
    Report(2);
    sequence.WaitUntilIdle(20'000);
    EXPECT_EQ(Heard(*frame), (Texts{L"0", L"2"}));
    EXPECT_EQ(Heard(*other), Texts{L"1"});

    dtm.container.reset();
    EXPECT_RESULT(E_FAIL, sequence.RunWorker(std::make_unique<CProgressMessageWorker>(L"step", 3, true)));
}

class ShortLivedSequence : public Sequence
{
protected:
    static constexpr DWORD IdleLife = 50;
    ShortLivedSequence() : Sequence(IdleLife) {}
};

// Another starts for the workers that come after, which still run in their order.
TEST_F(ShortLivedSequence, AThreadThatHasHadNoWorkerForAWhileEnds)
{
    const ULONG references = ReferencesTo(AsUnknown(frame.get()));
    const int ended = threadsEnded;
    Report(0);
    EXPECT_TRUE(PumpUntil([&] { return threadsEnded > ended && ReferencesTo(AsUnknown(frame.get())) == references; }));

    const int started = ThreadsStartedBy([&] {
        Report(1);
        Report(2);
        sequence.WaitUntilIdle(20'000);
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Heard(*frame), Percentages(0, 3));
}

TEST(Workers, AnUploadStartsAFewThreadsHoweverManyProgressReportsItSends)
{
    Device device;
    ASSERT_OK(device.Open());
    ASSERT_OK(device.Connect());
    device.Frame().calls.clear();

    const int started = ThreadsStartedBy([&] { EXPECT_OK(device.Run(Transfer::Upload)); });
    EXPECT_GE(device.Frame().Count(L"OnProgress"), 10u);
    EXPECT_LE(started, 3);
    EXPECT_OK(device.Close());
    EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
}

} // namespace
