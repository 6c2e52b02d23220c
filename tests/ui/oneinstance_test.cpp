// SPDX-License-Identifier: GPL-2.0-or-later
// One brisvue per user and display, with real brisvue processes in
// surroundings of the test's own ($XDG_RUNTIME_DIR, configuration, bus,
// PATH, display name): a later start hands its link to the first and ends
// with 0, and the first asks the link's server; a plain later start ends
// with 0 too; --new-instance starts another all the same; the socket of a
// brisvue that crashed is taken over; a close removes the socket.
#include "clientharness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using testsupport::Child;

class OneBrisvue : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listed.Start());
        ASSERT_TRUE(linked.Start());
        // A copy of the program beside a configuration of its own.
        program = folder.File("brisvue");
        std::filesystem::copy_file(testsupport::BuiltProgram("brisvue"), program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        folder.Write("brisvue.cfg", uitest::Config(listed.Port()));
        for (const char* sub : {"run", "user", "system", "bin"}) mkdir(folder.File(sub).c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", folder.File("run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.File("user").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", folder.File("system").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder.File("no-bus")).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("DISPLAY", ":72", 1);
        unsetenv("WAYLAND_DISPLAY");
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", folder.File("bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        for (const char* variable : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}) unsetenv(variable);
    }
    std::string SocketPath() const { return folder.File("run/brisvue-:72"); }

    // Starts a brisvue with the arguments; true once it runs with its
    // window up (it asked the listed server).
    bool StartFirst(Child& brisvue, const std::vector<std::string>& args = {}) {
        int before = listed.Received();
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!brisvue.Start(argv)) return false;
        for (int waited = 0; waited < 200 && listed.Received() <= before; waited++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return listed.Received() > before && brisvue.Wait(0) == -1;
    }
    // A later start with the arguments: its exit code within 10 s.
    int LaterStart(const std::vector<std::string>& args) {
        Child later;
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!later.Start(argv)) return -1;
        int code = later.Wait(10000);
        if (code != 0) ADD_FAILURE() << later.Stderr(100);
        return code;
    }
    bool LinkedAsked(int before) {
        for (int waited = 0; waited < 200 && linked.Received() <= before; waited++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return linked.Received() > before;
    }
    static int Closed(Child& brisvue) {
        kill(brisvue.Pid(), SIGTERM);
        return brisvue.Wait(30000);
    }

    uitest::Decoy listed, linked;
    testsupport::TempDir folder;
    std::string program, oldPath;
};

TEST_F(OneBrisvue, ALaterStartHandsItsLinkToTheFirstAndEnds) {
    Child first;
    ASSERT_TRUE(StartFirst(first)) << first.Stderr(100);
    struct stat made{};
    ASSERT_EQ(stat(SocketPath().c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);

    EXPECT_EQ(LaterStart({"quake2://127.0.0.1:" + std::to_string(linked.Port())}), 0);
    EXPECT_TRUE(LinkedAsked(0)) << "the first brisvue asked the link's server";

    // A plain later start raises the first one's window and ends.
    EXPECT_EQ(LaterStart({}), 0);
    EXPECT_EQ(first.Wait(0), -1);

    // --new-instance starts another all the same, which leaves the socket
    // to the first.
    Child another;
    ASSERT_TRUE(StartFirst(another, {"--new-instance"})) << another.Stderr(100);
    EXPECT_EQ(Closed(another), 0);
    EXPECT_EQ(LaterStart({}), 0);

    EXPECT_EQ(Closed(first), 0);
    EXPECT_FALSE(std::filesystem::exists(SocketPath())) << "a close removes its socket";
}

// The first start's own link goes the same way: its server is asked.
TEST_F(OneBrisvue, AFirstStartWithALinkAsksItsServer) {
    Child first;
    ASSERT_TRUE(StartFirst(first, {"quake2://127.0.0.1:" + std::to_string(linked.Port()) + "/"})) << first.Stderr(100);
    EXPECT_TRUE(LinkedAsked(0));
    EXPECT_EQ(Closed(first), 0);
}

// The socket of a brisvue that crashed (nobody listens) is taken over.
TEST_F(OneBrisvue, AStaleSocketIsTakenOver) {
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    ASSERT_EQ(bind(stale, (sockaddr*)&address, sizeof address), 0);
    close(stale);  // left behind, as a crash leaves it
    ASSERT_TRUE(std::filesystem::exists(SocketPath()));

    Child first;
    ASSERT_TRUE(StartFirst(first)) << first.Stderr(100);
    int before = linked.Received();
    EXPECT_EQ(LaterStart({"quake2://127.0.0.1:" + std::to_string(linked.Port())}), 0);
    EXPECT_TRUE(LinkedAsked(before));
    EXPECT_EQ(Closed(first), 0);
}

}  // namespace
