// SPDX-License-Identifier: GPL-2.0-or-later
// The one main of every test program: widgets run headless unless the
// caller chose a platform, also when test discovery runs the program.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Under the address sanitizer: fontconfig keeps a cache it never frees,
// which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }


// Under the thread sanitizer: Debian's Qt is not built with it, so the
// locking inside Qt's own thread pools (the painting of Qt Gui uses them)
// is invisible to it and their hand-overs look like races. Only those Qt
// internals are passed over; the hand-over from the receive thread to the
// window runs through Qt Core and Widgets and stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QRunnable\nrace:QThreadPool\nrace:QWaitCondition\nrace:QArrayData\n"
           "race:libQt6Gui.so.6\nmutex:QWaitCondition\ncalled_from_lib:libQt6Core.so.6\ncalled_from_lib:libglib-2.0.so.0\n";
}
