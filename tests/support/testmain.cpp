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
