// SPDX-License-Identifier: GPL-2.0-or-later
// Connect end to end: the real client lists real decoyd processes, a row is
// selected with the mouse, and the fake game records how it was started.
#include "clientharness.h"
#include "fakegame.h"
#include "gamerecords.h"
#include "ui/launcher.h"

#include "kernel/doscalls.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;

namespace {

const std::string FakeGame = FAKEGAME_PATH;

// A decoyd on the given port, ready once this returns true.
bool StartDecoyAt(testsupport::Child& child, unsigned short port) {
    return child.Start({testsupport::BuiltProgram("decoyd"), std::to_string(port)}) &&
           child.WaitForStdout("socket = ", 30000);
}

class Launcher : public testing::Test {
protected:
    void SetUp() override {
        // Each run of brisvue starts with the library path it was given.
        DosSetExtLIBPATH(nullptr, END_LIBPATH);
        ASSERT_TRUE(decoy.Start());
    }
    void TearDown() override { DosSetExtLIBPATH(nullptr, END_LIBPATH); }

    // Starts brisvue with config and waits until it lists `servers` rows.
    void StartListed(const std::string& config, size_t servers = 1) {
        ASSERT_EQ(client.Start(config), 0);
        ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == servers; }));
    }

    // Chooses Connect in the popup menu.
    void Connect() { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_CONNECT), MPFROM2SHORT(CMDSRC_MENU, FALSE)); }

    // The one more run of the game that Connect should have started.
    fakegame::Run NextRun() { return records.NextRun(); }

    // Selects each row in turn and chooses Connect: the addresses the game
    // was told to join.
    std::set<std::string> ConnectEachRow(int rows) {
        std::set<std::string> joined;
        for (int row = 0; row < rows; row++) {
            ClickRow(IDC_SERVERS, row);
            Connect();
            fakegame::Run run = NextRun();
            joined.insert(run.args.size() == 3 ? run.args[2] : "(arguments: " + std::to_string(run.args.size()) + ")");
        }
        return joined;
    }

    size_t RunsAfterAWhile() { return records.RunsAfterAWhile(); }

    std::string Address() const { return "127.0.0.1:" + std::to_string(decoy.Port()); }

    GameRecords records;
    Decoy decoy;
    Client client;
};

// The folder the game starts in: its own, symbolic links resolved.
std::string RealFolder(const std::string& program) {
    char real[PATH_MAX];
    if (!realpath(program.c_str(), real)) return "(no real path for " + program + ")";
    std::string path = real;
    return path.substr(0, path.rfind('/'));
}

std::string StartLibPath() {
    const char* value = getenv("LD_LIBRARY_PATH");
    return value ? value : "";
}

struct StartCase {
    const char* name;
    std::string extra;                  // configuration lines beside the game path
    std::vector<std::string> before;    // the arguments expected before "+connect"
    bool libPathSet;
    std::string libPath;
};

TEST_F(Launcher, StartsTheGameWithItsArgumentsAndTheServerAddress) {
    const std::string start = StartLibPath();
    const auto joined = [&](const std::string& end) { return start.empty() ? end : start + ":" + end; };
    const StartCase cases[] = {
        {"configured arguments", "Quake2Arguments +set skill 1\n", {"+set", "skill", "1"}, !start.empty(), start},
        {"no arguments", "", {}, !start.empty(), start},
        {"quoted argument", "Quake2Arguments +name \"Big Bad\"\n", {"+name", "Big Bad"}, !start.empty(), start},
        {"library path", "Quake2Libpath /opt/quake2 lib\n", {}, true, joined("/opt/quake2 lib")},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        DosSetExtLIBPATH(nullptr, END_LIBPATH);
        StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n" + c.extra));
        ClickRow(IDC_SERVERS, 0);
        Connect();
        fakegame::Run run = NextRun();
        std::vector<std::string> expected = c.before;
        expected.insert(expected.end(), {"+connect", Address()});
        EXPECT_EQ(run.args.empty() ? "" : run.args[0], FakeGame);
        EXPECT_EQ(Args(run), expected);
        EXPECT_EQ(run.ldpathSet, c.libPathSet);
        EXPECT_EQ(run.ldpath, c.libPath);
        EXPECT_EQ(run.cwd, RealFolder(FakeGame));
        EXPECT_TRUE(run.fds.empty()) << run.fds[0];  // not even the query socket
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(client.Close(), 0);
    }
}

TEST_F(Launcher, GamePathWithBlanksAndAHostNameAddress) {
    // The configured name is only how the query was sent: the game joins the
    // address the reply came from.
    std::string folder = records.File("Quake II");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string program = folder + "/quake 2";
    ASSERT_EQ(symlink(FakeGame.c_str(), program.c_str()), 0);
    std::string config =
        "Address localhost\nPort " + std::to_string(decoy.Port()) + "\nQuake2Fullpath " + program + "\n";
    StartListed(config);
    ClickRow(IDC_SERVERS, 0);
    Connect();
    fakegame::Run run = NextRun();
    EXPECT_EQ(run.args, (std::vector<std::string>{program, "+connect", Address()}));
    EXPECT_EQ(run.cwd, RealFolder(FakeGame)) << "the folder of the program the link leads to";
    EXPECT_EQ(client.Close(), 0);
}

// Without Quake2Fullpath the first of q2pro, quake2 and yquake2 that a
// folder of PATH holds as a program is started, in that order of names.
TEST_F(Launcher, WithoutAGamePathAGameOnThePathIsStarted) {
    struct Program {
        int folder;  // of the two on PATH
        const char* name;
        bool executable;
    };
    struct Case {
        const char* name;
        std::vector<Program> programs;
        Program started;
    };
    const Case cases[] = {
        {"quake2 alone", {{0, "quake2", true}}, {0, "quake2", true}},
        {"in the second folder", {{1, "yquake2", true}}, {1, "yquake2", true}},
        {"q2pro before the others", {{0, "yquake2", true}, {0, "quake2", true}, {1, "q2pro", true}}, {1, "q2pro", true}},
        {"a file that is no program is passed over", {{0, "q2pro", false}, {1, "quake2", true}}, {1, "quake2", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartListed(Config(decoy.Port()));
        testsupport::TempDir folders[2];
        setenv("PATH", (folders[0].Path() + ":" + folders[1].Path()).c_str(), 1);
        for (const Program& p : c.programs) {
            std::string path = folders[p.folder].File(p.name);
            if (p.executable) ASSERT_EQ(symlink(FakeGame.c_str(), path.c_str()), 0);
            else folders[p.folder].Write(p.name, "#!/bin/sh\n");
        }
        ClickRow(IDC_SERVERS, 0);
        Connect();
        fakegame::Run run = NextRun();
        EXPECT_EQ(run.args, (std::vector<std::string>{folders[c.started.folder].File(c.started.name), "+connect",
                                                      Address()}));
        EXPECT_EQ(run.cwd, RealFolder(FakeGame));
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(client.Close(), 0);
    }
}

// With a server on each of two ports, each row joins its own server.
TEST_F(Launcher, EachServerIsJoinedAtThePortItAnsweredFrom) {
    testsupport::Child second;
    unsigned short secondPort = testsupport::FreeUdpPort();
    ASSERT_TRUE(StartDecoyAt(second, secondPort));
    std::string extra = "Port " + std::to_string(secondPort) + "\nQuake2Fullpath " + FakeGame + "\n";
    StartListed(Config(decoy.Port(), 1, "0", extra), 2);
    EXPECT_EQ(ConnectEachRow(2), (std::set<std::string>{Address(), "127.0.0.1:" + std::to_string(secondPort)}));
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(Launcher, TheGamesDefaultPortIsLeftOut) {
    testsupport::Child standard;
    if (!StartDecoyAt(standard, 27910))
        GTEST_SKIP() << "port 27910 is taken on this machine; the bare address is not tested";
    StartListed(Config(decoy.Port(), 1, "0", "Port 27910\nQuake2Fullpath " + FakeGame + "\n"), 2);
    EXPECT_EQ(ConnectEachRow(2), (std::set<std::string>{"127.0.0.1", Address()}));
    EXPECT_EQ(client.Close(), 0);
}

// The launcher starts what its record names, whatever the list shows:
// a server that is no longer (or never was) the selected row, with its
// password, as Redial will start a game.
TEST_F(Launcher, TheGameJoinsTheServerItsRecordNamesNotTheSelection) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n"));
    ClickRow(IDC_SERVERS, 0);
    GAMESTART start = {ServerAddressV4(htonl(INADDR_LOOPBACK), htons(27999)), "secret", nullptr, false};
    LaunchGame(start);
    EXPECT_EQ(Args(NextRun()), (std::vector<std::string>{"+set", "password", "secret", "+connect", "127.0.0.1:27999"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// An IPv6 server is joined as "[v6]:port" on any port, the form q2pro
// reads: a bare IPv6 address could not carry one.
TEST_F(Launcher, AnIPv6ServerIsJoinedInBracketsWithItsPort) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n"));
    for (const char* address : {"[2001:db8::7]:27910", "[::1]:27999"}) {
        AddressText parsed;
        ASSERT_EQ(ParseAddressText(address, strlen(address), 0, 0, &parsed), ADDRESS_TEXT_NUMERIC);
        GAMESTART start = {parsed.address, nullptr, nullptr, false};
        LaunchGame(start);
        EXPECT_EQ(Args(NextRun()), (std::vector<std::string>{"+connect", address}));
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Enter on the selected server row (the list has the focus) and a
// double-click on a row start the game as Connect does; Enter does not also
// press Refresh.
TEST_F(Launcher, EnterAndDoubleClickOnAServerConnect) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n"));
    QWidget* list = Control(IDC_SERVERS);
    auto* view = qobject_cast<QAbstractItemView*>(list);
    ASSERT_NE(view, nullptr);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(Args(NextRun()), (std::vector<std::string>{"+connect", Address()}));

    QApplication::setActiveWindow(list->window());
    list->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->hasFocus(); }));
    const int asked = decoy.Received();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Args(NextRun()), (std::vector<std::string>{"+connect", Address()}));
    Pump(200);
    EXPECT_EQ(decoy.Received(), asked) << "Enter in the server list is no Refresh";
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Without a game, configured or on the PATH, the box names the setting to
// add; nothing starts. PATH holds only the client's own folder, with a
// quake2 there that is no program.
TEST_F(Launcher, ConnectWithoutAGamePathNamesTheSetting) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Arguments +set skill 1\n"));
    client.Dir().Write("bin/quake2", "not a program\n");
    ClickRow(IDC_SERVERS, 0);
    Connect();
    EXPECT_EQ(RunsAfterAWhile(), 0u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].title, "Error");
    EXPECT_NE(Boxes()[0].text.find("Quake2Fullpath"), std::string::npos) << Boxes()[0].text;
    // From the keyboard the same.
    ClearBoxes();
    QTest::keyClick(Control(IDC_SERVERS), Qt::Key_Return);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(RunsAfterAWhile(), 0u);
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(Launcher, NothingStartsWithoutASelectionAndConnectWorksOnceThereIsOne) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n"));
    ASSERT_EQ(SelectedIndex(), INT_MAX);
    Connect();
    EXPECT_EQ(RunsAfterAWhile(), 0u);
    ClickRow(IDC_SERVERS, 0);
    Connect();
    EXPECT_EQ(Args(NextRun()), (std::vector<std::string>{"+connect", Address()}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(Launcher, MissingGameShowsTheReturnCodeEachTime) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + records.File("no-such-game") + "\n"));
    ClickRow(IDC_SERVERS, 0);
    for (int attempt = 1; attempt <= 2; attempt++) {
        SCOPED_TRACE(attempt);
        Connect();
        ASSERT_EQ(Boxes().size(), (size_t)attempt);
        EXPECT_EQ(Boxes().back().title, "Error");
        EXPECT_EQ(Boxes().back().text, "DosExecPgm error: return code = 2");
    }
    // The client goes on: a refresh lists the server again.
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    EXPECT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(Launcher, ConnectTwiceStartsTwoGamesAndLeavesNoZombie) {
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n"));
    ClickRow(IDC_SERVERS, 0);
    Connect();
    Connect();
    std::vector<fakegame::Run> runs = fakegame::WaitForRuns(records.Path(), 2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0].pid, runs[1].pid);
    for (const fakegame::Run& run : runs) {
        EXPECT_EQ(Args(run), (std::vector<std::string>{"+connect", Address()}));
        EXPECT_TRUE(fakegame::WaitUntilReaped(run.pid)) << "process " << run.pid << " left behind";
    }
    EXPECT_EQ(client.Close(), 0);
}

// The block holds 1024 bytes: the program, a NUL, the arguments, " +connect ",
// the address and two more NULs. One byte more and nothing starts, rather
// than a game joining a cut address, and a box names the limit.
TEST_F(Launcher, ArgumentsThatDoNotFitTheBlockStartNothing) {
    const size_t fixed = FakeGame.size() + 1 + std::string(" +connect ").size() + Address().size() + 2;
    ASSERT_LT(fixed, 1024u - 2);
    struct Case {
        const char* name;
        size_t argumentsLength;
        bool starts;
    };
    const Case cases[] = {
        {"exactly full", 1024 - fixed, true},
        {"one byte over", 1024 - fixed + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One long argument of x's after "+a ", so it stays one argument.
        std::string arguments = "+a " + std::string(c.argumentsLength - 3, 'x');
        std::string extra = "Quake2Fullpath " + FakeGame + "\nQuake2Arguments " + arguments + "\n";
        StartListed(Config(decoy.Port(), 1, "0", extra));
        ClickRow(IDC_SERVERS, 0);
        Connect();
        if (c.starts) {
            fakegame::Run run = NextRun();
            EXPECT_EQ(Args(run), (std::vector<std::string>{"+a", arguments.substr(3), "+connect", Address()}));
            EXPECT_TRUE(Boxes().empty());
        } else {
            EXPECT_EQ(RunsAfterAWhile(), records.Launched());
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, "The game was not started: its command line (the program, Quake2Arguments, the "
                                       "password and the server's address) would be longer than 1021 bytes.");
        }
        EXPECT_EQ(client.Close(), 0);
    }
}

// While the game brisvue started runs, Connect asks before a second one: No
// starts nothing, Yes starts it; once the game has ended, Connect asks
// nothing. Every start says "Started <program> on <host>" on the status line.
TEST_F(Launcher, ASecondGameIsAskedForWhileTheFirstRuns) {
    const std::string hold = records.File("hold");
    setenv("FAKEGAME_HOLD", hold.c_str(), 1);
    StartListed(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n"));
    ClickRow(IDC_SERVERS, 0);
    Connect();
    ASSERT_EQ(fakegame::WaitForRuns(records.Path(), 1).size(), 1u);
    const std::string started = "Started fakegame on OSP Tourney DM";
    EXPECT_EQ(StatusText().rfind(started + "; ", 0), 0u) << StatusText();
    EXPECT_TRUE(GameRunning());
    EXPECT_TRUE(Boxes().empty());

    struct Case {
        const char* name;
        ULONG answer;
        size_t runs;  // runs of the game after it
    };
    const Case cases[] = {{"No", MBID_NO, 1}, {"Yes", MBID_YES, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBoxes();
        WinSetMessageBoxChoice(c.answer);
        Connect();
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "A game started by brisvue is still running. Start another?");
        EXPECT_EQ(fakegame::WaitForRuns(records.Path(), c.runs, c.runs == 1 ? 300 : 10000).size(), c.runs);
    }
    WinSetMessageBoxChoice(MBID_YES);
    unsetenv("FAKEGAME_HOLD");
    std::ofstream(hold).put('x');
    for (const fakegame::Run& run : fakegame::Runs(records.Path())) EXPECT_TRUE(fakegame::WaitUntilReaped(run.pid));
    EXPECT_TRUE(PumpUntil([] { return !GameRunning(); }, 2000));
    ClearBoxes();
    Connect();
    EXPECT_EQ(fakegame::WaitForRuns(records.Path(), 3).size(), 3u);
    EXPECT_TRUE(Boxes().empty());
    // "Started ..." goes after a few seconds.
    EXPECT_TRUE(PumpUntil([&] { return StatusText().find(started) == std::string::npos; }, 8000)) << StatusText();
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
