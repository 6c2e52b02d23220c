// SPDX-License-Identifier: GPL-2.0-or-later
// Program start and library path of the kernel layer: real children (the
// fake game) started through DosExecPgm, checked by what they recorded.
#include "kernel/doscalls.h"
#include "support/support.h"
#include "ui/fakegame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempDir;

// Starts real child processes through DosExecPgm and compares what each child recorded about
// itself, such as its arguments, folder, descriptors and environment, with what the caller asked
// for. The fixture names a record folder in the environment, which children started without an
// environment block inherit; its start helper launches one child, waits until the folder holds as
// many runs as it has started, and picks the one with the returned process id. Tests of refused
// starts call the kernel layer directly and check that no record appeared. Environment, working
// directory and library path extensions belong to the whole test process, so they are put back
// after use.
const std::string FakeGame = FAKEGAME_PATH;

// The argument block: program, NUL, command line, NUL, NUL.
std::string Block(const std::string& program, const std::string& line) {
    // The NULs are built by count because a "\0" literal would convert to an empty string.
    // Block("quake2", "+x") is 11 bytes: 6 for the program, a NUL, 2 for the line, 2 NULs.
    return program + std::string(1, '\0') + line + std::string(2, '\0');
}

class Exec : public ::testing::Test {
protected:
    void SetUp() override { setenv("FAKEGAME_RECORD", records.Path().c_str(), 1); }
    // Both library path parts outlive a test within this process, so they are cleared even for
    // tests that never set them.
    void TearDown() override {
        DosSetExtLIBPATH(nullptr, BEGIN_LIBPATH);
        DosSetExtLIBPATH(nullptr, END_LIBPATH);
        unsetenv("FAKEGAME_RECORD");
    }

    // Starts program with the command line (in folder, unless null); the
    // one run it recorded.
    fakegame::Run Start(const std::string& program, const std::string& line, const char* folder = nullptr) {
        std::string block = Block(program, line);
        // Starts non-empty so that the check for an empty name proves that a successful start
        // wrote to the buffer.
        char failName[260] = "x";
        RESULTCODES results{};
        APIRET rc = DosExecPgm(failName, sizeof failName, EXEC_ASYNC, block.data(), nullptr, &results,
                               program.c_str(), folder);
        EXPECT_EQ(rc, 0UL);
        EXPECT_STREQ(failName, "");
        // Records pile up in the folder during a test, so the wait is for the running total: the
        // second start waits for two runs, not one.
        std::vector<fakegame::Run> runs = fakegame::WaitForRuns(records.Path(), ++started);
        if (runs.size() < started) {
            ADD_FAILURE() << "the program recorded nothing";
            return {};
        }
        // Matching by process id keeps the result independent of the order in which the runs are
        // listed. After an asynchronous start codeTerminate holds the child's id.
        for (const fakegame::Run& run : runs)
            if (run.pid == (int)results.codeTerminate) return run;
        ADD_FAILURE() << "no record of process " << results.codeTerminate;
        return {};
    }

    TempDir records;
    // Must stay equal to the number of children that record into the folder. A test that starts
    // one without Start would throw off the count the next Start waits for.
    size_t started = 0;
};

struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> args;  // after argv[0]
};

// Quotes switch grouping on and off and are dropped, while a backslash is an ordinary character
// that escapes nothing. In the last row the quote after the backslash therefore opens a group that
// runs to the end, leaving \x as the argument.
const SplitCase SplitCases[] = {
    {"launcher line", " +set skill 1 +connect 127.0.0.1:27920", {"+set", "skill", "1", "+connect", "127.0.0.1:27920"}},
    {"empty line", "", {}},
    {"only blanks and tabs", " \t \t", {}},
    {"tabs and runs of blanks", "a\tb  \t c ", {"a", "b", "c"}},
    {"quotes group blanks", "+name \"Big Bad\" x", {"+name", "Big Bad", "x"}},
    {"quoted tab kept", "\"a\tb\"", {"a\tb"}},
    {"quotes join neighbours", "pre\"fix ed\"post", {"prefix edpost"}},
    {"empty quotes", "a \"\" b", {"a", "", "b"}},
    {"open quote runs to the end", "a \"b c", {"a", "b c"}},
    {"backslashes pass", "C:\\QUAKE2\\ \\\"x", {"C:\\QUAKE2\\", "\\x"}},
};

TEST_F(Exec, SplitsTheCommandLine) {
    for (const SplitCase& c : SplitCases) {
        SCOPED_TRACE(c.name);
        fakegame::Run run = Start(FakeGame, c.line);
        std::vector<std::string> expected = {FakeGame};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run.args, expected) << "line: [" << c.line << "]";
    }
}

TEST_F(Exec, ProgramPathWithBlanksIsOneArgumentAndTheCurrentDirectoryIsKept) {
    TempDir dir;
    std::string folder = dir.File("Quake II");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string program = folder + "/quake 2";
    // The link gives the fake game a path with blanks in both folder and file name. Only the
    // command line may be split at blanks, so argv[0] must come back whole.
    ASSERT_EQ(symlink(FakeGame.c_str(), program.c_str()), 0);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));

    fakegame::Run run = Start(program, " +connect 127.0.0.1");
    EXPECT_EQ(run.args, (std::vector<std::string>{program, "+connect", "127.0.0.1"}));
    EXPECT_EQ(run.cwd, cwd);
}

// A relative program is still the caller's file: the change of folder
// happens in the child, after the program was found.
TEST_F(Exec, StartsInTheFolderItIsGiven) {
    TempDir place, game;
    ASSERT_EQ(symlink(FakeGame.c_str(), game.File("quake2").c_str()), 0);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Makes "./quake2" resolve from the test's own directory. The folder handed to the child holds
    // no such file, so a lookup made after the child's change of folder would fail.
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    struct Case {
        const char* name;
        std::string program;
    };
    const Case cases[] = {
        {"absolute program", game.File("quake2")},
        {"relative program", "./quake2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakegame::Run run = Start(c.program, "+connect 127.0.0.1", place.Path().c_str());
        EXPECT_EQ(run.cwd, place.Path());
        EXPECT_EQ(run.args, (std::vector<std::string>{c.program, "+connect", "127.0.0.1"}));
    }
    ASSERT_EQ(chdir(cwd), 0);

    std::string block = Block(FakeGame, "");
    char failName[260];
    RESULTCODES results{};
    EXPECT_EQ(DosExecPgm(failName, sizeof failName, EXEC_ASYNC, block.data(), nullptr, &results, FakeGame.c_str(),
                         place.File("gone").c_str()),
              2UL);
    // The folder is what is missing, yet the name reported is the program's.
    EXPECT_EQ(std::string(failName), FakeGame);
    EXPECT_EQ(fakegame::Runs(records.Path()).size(), started);
}

TEST_F(Exec, ChildInheritsNoDescriptorAboveStandardError) {
    // Opened without close-on-exec on purpose: the start itself must not
    // hand these to the game.
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    int pipeEnds[2];
    ASSERT_GE(udp, 0);
    ASSERT_EQ(pipe(pipeEnds), 0);
    fakegame::Run run = Start(FakeGame, "");
    // An empty list rules out the three descriptors opened above and also any that the start
    // itself might leave open.
    EXPECT_EQ(run.fds, std::vector<std::string>{});
    close(udp);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// Nothing here asks for the children's end through DosWaitChild, so the layer has to collect them
// on its own.
TEST_F(Exec, EveryChildIsReaped) {
    fakegame::Run first = Start(FakeGame, "one");
    fakegame::Run second = Start(FakeGame, "two");
    ASSERT_NE(first.pid, 0);
    ASSERT_NE(second.pid, first.pid);
    EXPECT_TRUE(fakegame::WaitUntilReaped(first.pid)) << "process " << first.pid << " left behind";
    EXPECT_TRUE(fakegame::WaitUntilReaped(second.pid)) << "process " << second.pid << " left behind";
}

// A child is running until its reaper has reaped it; the look never waits.
TEST_F(Exec, WaitChildSaysRunningUntilTheChildIsReaped) {
    std::string hold = records.File("hold");
    setenv("FAKEGAME_HOLD", hold.c_str(), 1);
    fakegame::Run run = Start(FakeGame, "held");
    // The child got its copy of the environment at the start, so removing the variable now affects
    // only later children.
    unsetenv("FAKEGAME_HOLD");
    ASSERT_NE(run.pid, 0);
    RESULTCODES results{};
    PID ended = 0;
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &results, &ended, (PID)run.pid), ERROR_CHILD_NOT_COMPLETE);
    // The temporary stream is closed at the end of this statement, so the byte is in the file
    // before the wait for the child's end begins.
    std::ofstream(hold).put('x');
    ASSERT_TRUE(fakegame::WaitUntilReaped(run.pid));
    APIRET rc = ERROR_CHILD_NOT_COMPLETE;
    // At most 500 looks 10 ms apart, about five seconds, so an end that is never noted fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && rc == ERROR_CHILD_NOT_COMPLETE; i++) {
        rc = DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &results, &ended, (PID)run.pid);
        if (rc == ERROR_CHILD_NOT_COMPLETE) usleep(10000);  // the reaper notes the end right after waitpid
    }
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(ended, (PID)run.pid);
    // An end is reported once. Asking again finds the id unknown, and even DCWW_WAIT must return
    // the error rather than block.
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &results, &ended, (PID)run.pid), ERROR_INVALID_PARAMETER);
}

TEST_F(Exec, FailuresGiveTheSystemErrorAndTheProgramName) {
    TempDir dir;
    dir.Write("plain.txt", "not a program\n");
    dir.Write("garbage", "\x01\x02\x03\x04 no format the system knows");
    // With execute permission the start gets past the access check and fails on the format, giving
    // 8 instead of 13.
    chmod(dir.File("garbage").c_str(), 0755);
    struct Case {
        const char* name;
        std::string program;
        APIRET expected;
    };
    // The expected codes are Linux error numbers: 2 is ENOENT, 13 is EACCES and 8 is ENOEXEC.
    const Case cases[] = {
        {"missing file", dir.File("no-such-game"), 2},
        {"missing folder", dir.File("nowhere/quake2"), 2},
        {"not executable", dir.File("plain.txt"), 13},
        {"a folder", dir.Path(), 13},
        {"no executable format", dir.File("garbage"), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string block = Block(c.program, " +connect 127.0.0.1");
        char failName[260];
        RESULTCODES results{};
        EXPECT_EQ(DosExecPgm(failName, sizeof failName, EXEC_ASYNC, block.data(), nullptr, &results,
                             c.program.c_str()),
                  c.expected);
        EXPECT_EQ(std::string(failName), c.program);
    }
    EXPECT_EQ(fakegame::Runs(records.Path()).size(), 0u);
}

TEST_F(Exec, FailureNameIsCutToItsBuffer) {
    std::string program = records.File(std::string(100, 'q'));
    std::string block = Block(program, "");
    char failName[16];
    memset(failName, '#', sizeof failName);
    RESULTCODES results{};
    // The size passed is 8 although the array has 16 bytes: seven characters and the NUL fill
    // indexes 0 to 7, and the '#' at index 8 shows that nothing was written beyond.
    EXPECT_EQ(DosExecPgm(failName, 8, EXEC_ASYNC, block.data(), nullptr, &results, program.c_str()), 2UL);
    EXPECT_EQ(std::string(failName), program.substr(0, 7));
    EXPECT_EQ(failName[8], '#');
}

TEST_F(Exec, RefusesWhatItCannotStart) {
    std::string block = Block(FakeGame, "");
    RESULTCODES results{};
    // The program is valid here; the flag 0 in place of EXEC_ASYNC is what gets refused.
    EXPECT_EQ(DosExecPgm(nullptr, 0, 0, block.data(), nullptr, &results, FakeGame.c_str()),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNC, nullptr, nullptr, &results, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetExtLIBPATH("/x", 7), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(fakegame::Runs(records.Path()).size(), 0u);
}

TEST_F(Exec, EnvironmentBlockReplacesTheInheritedOne) {
    // Each entry ends with a NUL and one more NUL ends the block. The record folder has to be
    // named again, since the child inherits nothing and could not record without it.
    std::string env = "FAKEGAME_RECORD=" + records.Path() + std::string(1, '\0') + "GAME_MODE=deathmatch" +
                      std::string(2, '\0');
    std::string block = Block(FakeGame, "");
    RESULTCODES results{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNC, block.data(), env.data(), &results, FakeGame.c_str()), 0UL);
    std::vector<fakegame::Run> runs = fakegame::WaitForRuns(records.Path(), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].env, (std::vector<std::string>{"FAKEGAME_RECORD=" + records.Path(), "GAME_MODE=deathmatch"}));
}

// What the library path of a child should be, given what this test program
// was started with.
std::string Joined(std::vector<std::string> parts) {
    std::string out;
    // Empty parts are skipped because the loader reads an empty entry in the path as the current
    // directory. Joined({"", "/a"}) is "/a", without a colon.
    for (const std::string& p : parts)
        if (!p.empty()) out += (out.empty() ? "" : ":") + p;
    return out;
}

TEST_F(Exec, LibraryPathExtendsTheStartValueForLaterChildrenOnly) {
    const char* startValue = getenv("LD_LIBRARY_PATH");
    std::string start = startValue ? startValue : "";
    fakegame::Run before = Start(FakeGame, "");
    // An unset variable and an empty one both give an empty text, so whether it is set is compared
    // separately.
    EXPECT_EQ(before.ldpathSet, startValue != nullptr);
    EXPECT_EQ(before.ldpath, start);

    struct Step {
        const char* name;
        const char* text;
        ULONG flags;
        std::string expected;
    };
    // The steps build on each other, so their order matters. With a start value of /start/lib the
    // third gives /first:/start/lib:/games/q2 libs, and the fourth drops /first but keeps the end
    // part set two steps earlier.
    const Step steps[] = {
        {"end part", "/opt/quake2/lib", END_LIBPATH, Joined({start, "/opt/quake2/lib"})},
        {"end part replaced", "/games/q2 libs", END_LIBPATH, Joined({start, "/games/q2 libs"})},
        {"begin part too", "/first", BEGIN_LIBPATH, Joined({"/first", start, "/games/q2 libs"})},
        {"begin part cleared", "", BEGIN_LIBPATH, Joined({start, "/games/q2 libs"})},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(DosSetExtLIBPATH(s.text, s.flags), 0UL);
        fakegame::Run run = Start(FakeGame, "");
        EXPECT_TRUE(run.ldpathSet);
        EXPECT_EQ(run.ldpath, s.expected);
        size_t entries = 0;
        // The comparison adds 1 for each entry beginning with the name. A total of 2 would mean
        // the extended path was added beside the inherited one instead of replacing it.
        for (const std::string& e : run.env) entries += e.rfind("LD_LIBRARY_PATH=", 0) == 0;
        EXPECT_EQ(entries, 1u);
    }
    // The program's own environment stays as it was started.
    const char* now = getenv("LD_LIBRARY_PATH");
    EXPECT_EQ(now ? std::string(now) : std::string("(unset)"), startValue ? start : std::string("(unset)"));

    // The begin part was emptied by the last step, so clearing the end part brings back the start
    // value, or no variable at all if there was none.
    EXPECT_EQ(DosSetExtLIBPATH(nullptr, END_LIBPATH), 0UL);
    fakegame::Run after = Start(FakeGame, "");
    EXPECT_EQ(after.ldpathSet, startValue != nullptr);
    EXPECT_EQ(after.ldpath, start);
}

// The same steps once more in a run of this program started with a library
// path of its own, so that both a set and an unset start value are covered.
TEST(ExecStartValue, LibraryPathKeepsAStartValue) {
    // The filter below already leaves this test out of the inner run; the variable keeps the
    // program from starting itself endlessly should the filter ever match it.
    if (getenv("EXEC_TEST_INNER")) GTEST_SKIP() << "already the inner run";
    char self[4096];
    // readlink writes no terminator, so one byte is kept free for the NUL set below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    testsupport::Child inner;
    ASSERT_TRUE(inner.Start({self, "--gtest_filter=Exec.LibraryPath*"},
                            {"EXEC_TEST_INNER=1", "LD_LIBRARY_PATH=/start/lib"}));
    int code = inner.Wait(60000);
    EXPECT_EQ(code, 0) << inner.Stdout() << inner.Stderr();
    // An exit code of 0 can also come from a run whose filter matched nothing, so the output must
    // show that one test really passed.
    EXPECT_NE(inner.Stdout().find("[  PASSED  ] 1 test"), std::string::npos) << inner.Stdout();
}

}  // namespace
