/*
 * Drives the read schedule with times passed in as plain numbers, so nothing here waits:
 * subscriptions to one parameter add up, and TakeDue hands out one due parameter per call.
 */
#include "toolkit/CyclicReads.h"

#include <gtest/gtest.h>

namespace
{

TEST(CyclicReads, AParameterIsReadEachPeriodUntilItsLastSubscriberGoes)
{
    CyclicReads reads;
    reads.Add(1, 5000, 0);
    reads.Add(1, 1000, 0);
    EXPECT_EQ(1U, reads.TakeDue(0));
    EXPECT_EQ(std::nullopt, reads.TakeDue(999));
    EXPECT_EQ(400U, reads.TimeToNext(600));

    reads.Remove(1);
    EXPECT_EQ(1U, reads.TakeDue(1000));
    reads.Change(1, 200, 1000);
    EXPECT_EQ(1U, reads.TakeDue(1200));

    reads.Remove(1);
    // One Remove more than there were Adds does no harm.
    reads.Remove(1);
    EXPECT_EQ(INFINITE, reads.TimeToNext(1200));
}

TEST(CyclicReads, OnASlowBusEveryParameterGetsItsTurnAndNoBacklogBuilds)
{
    CyclicReads reads;
    reads.Add(1, 0, 0);
    reads.Add(2, 100, 0);
    EXPECT_EQ(1U, reads.TakeDue(5000));
    // Parameter 2 has missed about 100 periods by now, yet it is handed out only once.
    EXPECT_EQ(2U, reads.TakeDue(10000));
    EXPECT_EQ(1U, reads.TakeDue(10000));
    EXPECT_EQ(std::nullopt, reads.TakeDue(10000));
}

} // namespace
