// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's one monotonic clock, on CLOCK_MONOTONIC, and the test clock
// that stands in for it (clockseam.h). Provides one reading in nanoseconds
// for every thread; leaves out the time of day and timers.
#include "clockseam.h"
#include "doscalls.h"

#include <atomic>
#include <cassert>
#include <ctime>

namespace {

// The test clock's reading while a test holds the clock; NotFrozen while
// the real clock runs.
const int64_t NotFrozen = -1;
std::atomic<int64_t> FrozenNs{NotFrozen};

// Added to the real clock: what a test moved a running clock on by, and
// where it left a frozen one, so that the clock never runs back.
std::atomic<int64_t> AheadNs{0};

int64_t RealNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

}  // namespace

int64_t DosMonotonicNs() {
    int64_t frozen = FrozenNs.load();
    return frozen != NotFrozen ? frozen : RealNs() + AheadNs.load();
}

void DosSetTestClock(int64_t ns) {
    assert(ns >= 0);
    FrozenNs = ns < 0 ? 0 : ns;
}

void DosAdvanceTestClock(int64_t ns) {
    assert(ns >= 0);
    if (ns <= 0) return;
    int64_t frozen = FrozenNs.load();
    while (frozen != NotFrozen && !FrozenNs.compare_exchange_weak(frozen, frozen + ns)) {
    }
    if (frozen == NotFrozen) AheadNs += ns;
}

void DosReleaseTestClock() {
    int64_t frozen = FrozenNs.load();
    if (frozen == NotFrozen) return;
    // Set before the clock runs again, so that no reader sees it run back.
    AheadNs = frozen - RealNs();
    FrozenNs = NotFrozen;
}
