// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's test clock for the tests of timed behaviour: held still for
// a test and moved on by it, so that a deadline comes when the test says
// and no test sleeps for one.
#pragma once

#include <cstdint>
#include <functional>

namespace testsupport {

// Holds the kernel's clock where it stands for the object's life; then it
// runs on from where the test left it.
class HeldClock {
public:
    HeldClock();
    ~HeldClock();
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;
    // Moves it on by ms; a thread that waits on it sees that within its
    // slice of the real clock (100 ms for the sources).
    void Advance(int64_t ms);
    // How far the clock has been moved on since it was held, in ms.
    int64_t Moved() const;

private:
    int64_t heldAt;
};

// Runs call on this thread while another thread moves the clock on by
// stepMs each real millisecond until call returns: for a wait on the clock
// that blocks the very thread the test would move it from (the close
// waiting out a source that hangs).
void AdvanceWhile(const std::function<void()>& call, int64_t stepMs = 10);

}  // namespace testsupport
