// SPDX-License-Identifier: GPL-2.0-or-later
// WinNotify against the tests' notification service on a private session
// bus: what it sends, and that no bus, no service, a service that hangs and
// one that fails hold nothing and are said once on standard error. Qt keeps
// a process's first session bus, so each test runs in a process of its own
// (as ctest runs them).
#include "support/privatebus.h"
#include "window/pmtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Standard error into a file of the test's while the object lives.
class CapturedStderr {
public:
    CapturedStderr() {
        fflush(stderr);
        saved = dup(2);
        int fd = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
    // The lines that name notifications.
    std::vector<std::string> Lines() {
        fflush(stderr);
        std::ifstream in(dir.File("stderr"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.find("notifications") != std::string::npos) lines.push_back(line);
        return lines;
    }

private:
    testsupport::TempDir dir;
    int saved = -1;
};

class NotifyTest : public testing::Test {
protected:
    void SetUp() override { anchor = WinInitialize(0); }
    void TearDown() override { WinTerminate(anchor); }
    void Pump(int ms) {
        WinPumpUntil([](void*) { return false; }, nullptr, ms);
    }
    HAB anchor = NULLHANDLE;
    testsupport::PrivateBus bus;
};

TEST_F(NotifyTest, SendsTheSummaryTheBodyAndTheIcon) {
    ASSERT_TRUE(bus.Start("answer"));
    CapturedStderr err;
    EXPECT_TRUE(WinNotify(NULLHANDLE, "A place is free on Caf\x82", "body"));
    EXPECT_EQ(bus.Notifications(1, 5000), (std::vector<std::string>{"brisvue|brisvue|A place is free on Café|body|0"}));
    Pump(100);
    EXPECT_TRUE(err.Lines().empty());
}

TEST_F(NotifyTest, NoBusIsFalseAndSaidOnce) {
    testsupport::TempDir nowhere;
    testsupport::UseNoBus(nowhere.Path());
    CapturedStderr err;
    EXPECT_FALSE(WinNotify(NULLHANDLE, "one", ""));
    EXPECT_FALSE(WinNotify(NULLHANDLE, "two", ""));
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{"brisvue: desktop notifications are off: no session bus"}));
}

TEST_F(NotifyTest, NoServiceIsFalseAndSaidOnce) {
    ASSERT_TRUE(bus.Start(""));
    CapturedStderr err;
    EXPECT_FALSE(WinNotify(NULLHANDLE, "one", ""));
    EXPECT_FALSE(WinNotify(NULLHANDLE, "two", ""));
    EXPECT_EQ(err.Lines(),
              (std::vector<std::string>{"brisvue: desktop notifications are off: no notification service on the session bus"}));
}

// The service has the call and never answers: WinNotify has returned all
// the same, and the layer's end is not held by the call left open.
TEST_F(NotifyTest, AServiceThatHangsHoldsNothing) {
    ASSERT_TRUE(bus.Start("hang"));
    EXPECT_TRUE(WinNotify(NULLHANDLE, "first", ""));
    EXPECT_TRUE(WinNotify(NULLHANDLE, "second", ""));
    EXPECT_EQ(bus.Notifications(2, 5000).size(), 2u);
}

TEST_F(NotifyTest, AServiceThatFailsIsSaidOnce) {
    ASSERT_TRUE(bus.Start("error"));
    CapturedStderr err;
    EXPECT_TRUE(WinNotify(NULLHANDLE, "first", ""));
    WinPumpUntil([](void* e) { return !static_cast<CapturedStderr*>(e)->Lines().empty(); }, &err, 5000);
    EXPECT_TRUE(WinNotify(NULLHANDLE, "second", ""));
    EXPECT_EQ(bus.Notifications(2, 5000).size(), 2u);
    Pump(200);
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{"brisvue: desktop notifications are off: the desktop refuses"}));
}

}  // namespace
