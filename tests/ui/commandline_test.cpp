// SPDX-License-Identifier: GPL-2.0-or-later
// The real brisvue from outside: --help and --version answer on the terminal
// and end before the window system starts, so they work without any display;
// and a whole run (start, a refresh of a thousand servers, a close asked for
// by a signal) with nothing reported by the sanitizers of a sanitizer build.
#include "support/httpserver.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Child;

// Runs the real brisvue with the arguments, no display and no chosen Qt
// platform: what it printed and its exit code.
struct Outcome {
    int exitCode;
    std::string out, err;
};

Outcome RunWithoutDisplay(const std::vector<std::string>& args) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    testsupport::TempDir folders;  // no configuration is ever read from the machine's folders
    setenv("XDG_CONFIG_HOME", folders.File("user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", folders.File("system").c_str(), 1);
    mkdir(folders.File("runtime").c_str(), 0700);  // no hand-over to a brisvue of the machine's
    setenv("XDG_RUNTIME_DIR", folders.File("runtime").c_str(), 1);
    std::vector<std::string> argv = {testsupport::BuiltProgram("brisvue")};
    argv.insert(argv.end(), args.begin(), args.end());
    Child brisvue;
    Outcome run{-1, "", ""};
    bool started = brisvue.Start(argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!started) return run;
    run.exitCode = brisvue.Wait(10000);
    run.out = brisvue.Stdout(100);
    run.err = brisvue.Stderr(100);
    return run;
}

TEST(CommandLine, VersionAloneExits0) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"alone", {"--version"}},
        {"after another argument", {"-geometry", "--version"}},
        {"before --help", {"--version", "--help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome run = RunWithoutDisplay(c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, std::string("brisvue ") + BRISVUE_VERSION + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLine, HelpTellsWhereTheConfigurationIsAndExits0) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"x", "--help", "--version"}}) {
        SCOPED_TRACE(args[0]);
        Outcome run = RunWithoutDisplay(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("Usage: brisvue [--help | --version]\n", 0), 0u) << run.out;
        for (const char* part : {"brisvue.cfg beside the program", "$XDG_CONFIG_HOME/brisvue/brisvue.cfg",
                                 "~/.config/brisvue/brisvue.cfg", "/etc/xdg/brisvue/brisvue.cfg", "Retries",
                                 "Master host[:port]", "ServerList URL", "MasterTimeout (1 to 60",
                                 "[--new-instance] [quake2://host[:port][/]]", "\"Join <host>?\"",
                                 "$XDG_RUNTIME_DIR", "man 6 brisvue"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
}

// The same surroundings without a switch: the window system is started and
// can't find a display, so the answers above really came before it.
TEST(CommandLine, WithoutASwitchTheWindowSystemNeedsADisplay) {
    Outcome run = RunWithoutDisplay({"--helpless"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
}

// A copy of the program beside a configuration of its own in folder,
// whatever lies beside the built one, and the user's and system's folders
// inside folder too; its path. The copy runs headless.
std::string ProgramBeside(const testsupport::TempDir& folder, const std::string& config) {
    std::string program = folder.File("brisvue");
    std::filesystem::copy_file(testsupport::BuiltProgram("brisvue"), program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    folder.Write("brisvue.cfg", config);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", folder.File("user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", folder.File("system").c_str(), 1);
    mkdir(folder.File("runtime").c_str(), 0700);  // one brisvue of the test's own
    setenv("XDG_RUNTIME_DIR", folder.File("runtime").c_str(), 1);
    return program;
}

// SIGTERM closes the window as its close button does: the program ends with
// 0, keeps the window's place, and in a sanitizer build nothing is reported
// from the whole run, the thread's end and the exit included.
TEST(RealProgram, RefreshesAThousandServersAndClosesOnSigtermWithNothingReported) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(1000));
    std::string config = "Address 127.0.0.1\nIntervalBroadcast 0\n";
    for (unsigned short port : servers.ports) config += "Port " + std::to_string(port) + "\n";

    testsupport::TempDir folder;
    std::string program = ProgramBeside(folder, config);
    Child brisvue;
    ASSERT_TRUE(brisvue.Start({program}));
    long seen = 0;
    for (int waited = 0; waited < 300 && (seen = servers.Requests()) < 1000; waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(seen, 1000);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the last answers listed
    ASSERT_EQ(brisvue.Wait(0), -1) << brisvue.Stderr();    // still running
    kill(brisvue.Pid(), SIGTERM);
    EXPECT_EQ(brisvue.Wait(60000), 0);
    std::string reports = brisvue.Stderr(100);
    EXPECT_EQ(reports.find("runtime error"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("Sanitizer"), std::string::npos) << reports;
    EXPECT_TRUE(std::filesystem::exists(folder.File("user/brisvue/windowpos.ini")));
}

// A silent master and a list that never comes hold the close no longer
// than its wait, and the program still ends with 0. (How long it takes:
// refresh_bench --close-only.)
TEST(RealProgram, ASigtermWhileSourcesWaitEndsTheProgram) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(1));
    testsupport::FakeMaster master;
    ASSERT_TRUE(master.Start({"--silent"}));
    testsupport::HttpServer web;
    ASSERT_TRUE(web.Start());
    testsupport::TempDir folder;
    std::string program = ProgramBeside(
        folder, "Address 127.0.0.1\nIntervalBroadcast 0\nPort " + std::to_string(servers.ports[0]) +
                    "\nMaster 127.0.0.1:" + std::to_string(master.port) + "\nServerList " + web.Url("/never") +
                    "\nMasterTimeout 60\n");
    Child brisvue;
    ASSERT_TRUE(brisvue.Start({program}));
    for (int waited = 0; waited < 100 && (servers.Requests() < 1 || master.Queries() < 1); waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(master.Queries(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the fetch is under way
    ASSERT_EQ(brisvue.Wait(0), -1) << brisvue.Stderr();
    kill(brisvue.Pid(), SIGTERM);
    EXPECT_EQ(brisvue.Wait(10000), 0);
    std::string reports = brisvue.Stderr(100);
    EXPECT_EQ(reports.find("Sanitizer"), std::string::npos) << reports;
}

// A FIFO where the window's places are kept holds neither the start nor
// the close: it is left alone, and standard error says why.
TEST(RealProgram, AFifoInPlaceOfThePlacesFileBlocksNeitherStartNorClose) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(1));
    testsupport::TempDir folder;
    std::string program =
        ProgramBeside(folder, "Address 127.0.0.1\nIntervalBroadcast 0\nPort " + std::to_string(servers.ports[0]) + "\n");
    std::filesystem::create_directories(folder.File("user/brisvue"));
    const std::string places = folder.File("user/brisvue/windowpos.ini");
    ASSERT_EQ(mkfifo(places.c_str(), 0600), 0);
    Child brisvue;
    ASSERT_TRUE(brisvue.Start({program}));
    long seen = 0;
    for (int waited = 0; waited < 100 && (seen = servers.Requests()) < 1; waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(seen, 1);  // the window came up and refreshed
    ASSERT_EQ(brisvue.Wait(0), -1) << brisvue.Stderr();
    kill(brisvue.Pid(), SIGTERM);
    EXPECT_EQ(brisvue.Wait(10000), 0);
    std::string reports = brisvue.Stderr(100);
    EXPECT_NE(reports.find(places + " is a FIFO"), std::string::npos) << reports;
    struct stat info;
    ASSERT_EQ(stat(places.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
