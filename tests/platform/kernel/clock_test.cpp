// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel layer's clock: CLOCK_MONOTONIC in nanoseconds, and the test
// clock that holds it still for every thread, moves on when told and lets
// it run again without running back.
#include "kernel/clockseam.h"
#include "kernel/doscalls.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

int64_t SystemNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

// Lets a millisecond of real time go by: what shows that a clock runs.
void AMillisecondGoesBy() {
    int64_t until = SystemNs() + 1000000;
    while (SystemNs() < until) {
    }
}

// A reading taken on a thread of its own.
int64_t ReadOnAnotherThread() {
    int64_t read = 0;
    std::thread reader([&] { read = DosMonotonicNs(); });
    reader.join();
    return read;
}

TEST(Clock, TheRealClockIsTheSystemsMonotonicClock) {
    int64_t before = SystemNs();
    int64_t read = DosMonotonicNs();
    int64_t after = SystemNs();
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
}

TEST(Clock, ATestClockHoldsEveryThreadUntilItIsMovedOnOrLetGo) {
    const int64_t second = 1000000000;
    int64_t start = DosMonotonicNs() + 3600 * second;  // far from the real reading: no chance match
    DosSetTestClock(start);
    EXPECT_EQ(DosMonotonicNs(), start);
    EXPECT_EQ(ReadOnAnotherThread(), start);

    std::thread mover([] { DosAdvanceTestClock(250); });
    mover.join();
    DosAdvanceTestClock(2 * second);
    DosAdvanceTestClock(0);
    EXPECT_EQ(DosMonotonicNs(), start + 2 * second + 250);
    EXPECT_EQ(ReadOnAnotherThread(), start + 2 * second + 250);

    // Let go, it runs in real time on from where the test left it.
    int64_t before = SystemNs();
    DosReleaseTestClock();
    int64_t first = DosMonotonicNs();
    int64_t after = SystemNs();
    EXPECT_GE(first, start + 2 * second + 250);
    EXPECT_LE(first - (start + 2 * second + 250), after - before);
    AMillisecondGoesBy();
    EXPECT_GE(DosMonotonicNs() - first, 1000000);
    DosReleaseTestClock();  // released already: nothing
    EXPECT_GE(DosMonotonicNs(), first);
}

TEST(Clock, MovingARunningClockOnMakesItJumpAheadAndRunOn) {
    int64_t before = DosMonotonicNs();
    DosAdvanceTestClock(3600LL * 1000000000);
    int64_t first = DosMonotonicNs();
    EXPECT_GE(first - before, 3600LL * 1000000000);
    EXPECT_LT(first - before, 3601LL * 1000000000);
    AMillisecondGoesBy();
    EXPECT_GE(DosMonotonicNs() - first, 1000000);
}

}  // namespace
