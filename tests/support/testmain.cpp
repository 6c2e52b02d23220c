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
