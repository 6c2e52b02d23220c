// SPDX-License-Identifier: GPL-2.0-or-later
// Test seam of the kernel layer's clock: a test holds DosMonotonicNs still
// and moves it on itself, so that every deadline taken on the clock (a
// master's time-out, a hold, the close's wait) comes when the test says,
// with no sleep. One thread sets and releases; any thread may read or
// advance.
#pragma once

#include <cstdint>

// Freezes the clock at ns (0 or more) for every thread. Freeze it where it
// stands (DosSetTestClock(DosMonotonicNs())) so that deadlines taken
// before keep their distance.
void DosSetTestClock(int64_t ns);

// Moves the clock on by ns (0 or more): a frozen one stays frozen at its
// new reading; a running one jumps ahead and runs on.
void DosAdvanceTestClock(int64_t ns);

// Lets the clock run in real time again, on from the reading the test left
// it at, never back. Nothing when it runs already.
void DosReleaseTestClock();
