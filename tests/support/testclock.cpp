// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' held clock on the kernel layer's clock seam. See testclock.h.
#include "support/testclock.h"

#include "kernel/clockseam.h"
#include "kernel/doscalls.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

HeldClock::HeldClock() : heldAt(DosMonotonicNs()) { DosSetTestClock(heldAt); }

HeldClock::~HeldClock() { DosReleaseTestClock(); }

void HeldClock::Advance(int64_t ms) { DosAdvanceTestClock(ms * 1000000); }

int64_t HeldClock::Moved() const { return (DosMonotonicNs() - heldAt) / 1000000; }

void AdvanceWhile(const std::function<void()>& call, int64_t stepMs) {
    std::atomic<bool> returned{false};
    std::thread mover([&] {
        while (!returned) {
            DosAdvanceTestClock(stepMs * 1000000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace, not a wait for anything
        }
    });
    call();
    returned = true;
    mover.join();
}

}  // namespace testsupport
