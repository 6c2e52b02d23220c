// SPDX-License-Identifier: GPL-2.0-or-later
// brisvue's command line: --help and --version answer on the terminal and
// end before the window system starts, so they work without any display.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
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
                                 "man 6 brisvue"})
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

}  // namespace
