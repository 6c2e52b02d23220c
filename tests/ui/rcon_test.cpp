// SPDX-License-Identifier: GPL-2.0-or-later
// The RCon console end to end: against decoyd with a password file, and
// against servers of the tests' own (a flood, a quiet end, silence, and a
// socket the test answers from by hand). The waits of 500 ms and 3 s run on
// the held clock.
#include "clientharness.h"
#include "support/support.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "support/rconpeer.h"
#include "window/pmtest.h"
#include "support/testclock.h"
#include "ui/maindlg.h"
#include "ui/rcon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace uitest;
using testsupport::HeldClock;
using testsupport::RconPeer;
using testsupport::RconPeerMode;

namespace {

const char* const PasswordTitle = "RCon Password";
const std::string Password = "top secret";

QWidget* Shown(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().toStdString() == title) return widget;
    return nullptr;
}

int ShownCount(const std::string& title) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().toStdString() == title) count++;
    return count;
}

std::string Output(QWidget* console) {
    auto* pane = console ? console->findChild<QPlainTextEdit*>() : nullptr;
    return pane ? pane->toPlainText().toStdString() : "";
}

QLineEdit* Entry(QWidget* console) { return console ? console->findChild<QLineEdit*>() : nullptr; }

void Type(QWidget* console, const std::string& command) {
    QLineEdit* entry = Entry(console);
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    QTest::keyClicks(entry, QString::fromStdString(command));
    QTest::keyClick(entry, Qt::Key_Return);
}

bool OutputHolds(QWidget* console, const std::string& text, int timeoutMs = 5000) {
    return PumpUntil([&] { return Output(console).find(text) != std::string::npos; }, timeoutMs);
}

class RconTest : public testing::Test {
protected:
    void SetUp() override {
        // No session bus or runtime folder of the user's is touched.
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime.File("no-bus")).c_str(), 1);
        dir.Write("rcon", Password + "\n");
        port = testsupport::FreeUdpPort();
        ASSERT_TRUE(decoyd.Start({testsupport::BuiltProgram("decoyd"), std::to_string(port), "--rcon-password-file",
                                  dir.File("rcon")}));
        ASSERT_TRUE(decoyd.WaitForStdout("socket = ", 30000));
        ASSERT_EQ(client.Start(Config(port)), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    }

    std::string Address(unsigned short p) const { return "127.0.0.1:" + std::to_string(p); }
    std::string DecoyTitle() const { return "RCon OSP Tourney DM (" + Address(port) + ")"; }

    // Lists a server of the test's own at p, named name, as a status reply from it would.
    void ListServerAt(unsigned short p, const std::string& name) {
        size_t before = ListRows(IDC_SERVERS).size();
        AddReply("\\hostname\\" + name, "", p, 5);
        ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == before + 1; }));
    }

    void Select(unsigned short p) {
        Rows rows = ListRows(IDC_SERVERS, 4);
        for (size_t row = 0; row < rows.size(); row++)
            if (rows[row][3] == Address(p)) ClickRow(IDC_SERVERS, (int)row);
        ASSERT_NE(SelectedIndex(), INT_MAX);
    }

    // Lists a server of the test's own at p named name and opens its console
    // with the right password.
    QWidget* OpenOwnConsole(unsigned short p, const std::string& name) {
        ListServerAt(p, name);
        return OpenConsole(p, "RCon " + name + " (" + Address(p) + ")", Password);
    }

    static void RconCommand() {
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_RCON), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }

    // Opens the console of the server at p and answers its password dialog
    // with typed; the dialog's labels when it closed, in *labels. The
    // console's window, or null.
    QWidget* OpenConsole(unsigned short p, const std::string& title, const std::string& typed,
                         std::string* labels = nullptr) {
        Select(p);
        bool asked = WithModal(
            PasswordTitle,
            [&] {
                RconCommand();
                PumpUntil([&] { return Shown(title) && !Shown(PasswordTitle) && Asked(); });
            },
            [&](QWidget* dialog) { Answer(dialog, typed, labels); });
        EXPECT_TRUE(asked);
        return Shown(title);
    }

    bool Asked() const { return answered; }
    void Answer(QWidget* dialog, const std::string& typed, std::string* labels) {
        QLineEdit* entry = dialog->findChild<QLineEdit*>();
        EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
        entry->setText(QString::fromStdString(typed));
        Click(dialog, "OK");  // its command is posted
        PumpUntil([] { return !Shown(PasswordTitle); }, 1000);
        if (labels) *labels = Labels(dialog);
        answered = true;
    }

    bool answered = false;
    testsupport::TempDir runtime;
    testsupport::TempDir dir;
    testsupport::Child decoyd;
    unsigned short port = 0;
    Client client;
};

// The right password: status comes over two datagrams, in the id server's
// layout, echo answers its text; the server list keeps its one row (no
// output is read as a status reply) and decoyd's log masks the password.
TEST_F(RconTest, RightPasswordStatusAndEcho) {
    QWidget* console = OpenConsole(port, DecoyTitle(), Password);
    ASSERT_NE(console, nullptr);
    Type(console, "status");
    ASSERT_TRUE(OutputHolds(console, "Lucky"));
    std::string out = Output(console);
    EXPECT_NE(out.find("] status\nmap              : q4dm25\n"
                       "num score ping name            lastmsg address               qport \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  0    10   22 Tervo "), std::string::npos) << out;
    Type(console, "echo hello there");
    ASSERT_TRUE(OutputHolds(console, "] echo hello there\nhello there\n"));
    SavePicture(console, "rcon.png");
    Type(console, "frobnicate now");
    ASSERT_TRUE(OutputHolds(console, "Unknown command \"frobnicate\""));
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
    std::string log = decoyd.Stdout(100);
    EXPECT_NE(log.find("rcon ***** status'"), std::string::npos) << log;
    EXPECT_EQ(log.find(Password), std::string::npos) << log;
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
    EXPECT_FALSE(Shown(DecoyTitle()));
    // The console's place is kept with the others'; the password nowhere.
    std::ifstream places(client.Dir().File("config/brisvue/windowpos.ini"));
    std::string kept((std::istreambuf_iterator<char>(places)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find("[RConWindow]"), std::string::npos) << kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(client.Dir().Path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(Password), std::string::npos) << entry.path();
    }
}

// A console of an IPv6 server talks to it from a socket of its family:
// decoyd answers on ::1 as on 127.0.0.1.
TEST_F(RconTest, AnIPv6ServersConsoleTalksToIt) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(client.Close(), 0);
    ASSERT_EQ(client.Start(Config(port, 0, "0", "Address ::1\n")), 0);
    std::string address = "[::1]:" + std::to_string(port);
    ASSERT_TRUE(PumpUntil([&] {
        Rows rows = ListRows(IDC_SERVERS, 4);
        return rows.size() == 1 && rows[0][3] == address;
    }));
    ClickRow(IDC_SERVERS, 0);
    std::string title = "RCon OSP Tourney DM (" + address + ")";
    bool asked = WithModal(
        PasswordTitle,
        [&] {
            RconCommand();
            PumpUntil([&] { return Shown(title) && !Shown(PasswordTitle) && Asked(); });
        },
        [&](QWidget* dialog) { Answer(dialog, Password, nullptr); });
    ASSERT_TRUE(asked);
    QWidget* console = Shown(title);
    ASSERT_NE(console, nullptr);
    Type(console, "echo over six");
    ASSERT_TRUE(OutputHolds(console, "] echo over six\nover six\n"));
    EXPECT_NE(decoyd.Stdout(100).find("[::1]:"), std::string::npos);
    EXPECT_EQ(client.Close(), 0);
}

// A wrong password: the server's refusal shows, the console says so and
// asks again; the right one then works.
TEST_F(RconTest, WrongPasswordIsRefusedAndAskedAgain) {
    QWidget* console = OpenConsole(port, DecoyTitle(), "wrong");
    ASSERT_NE(console, nullptr);
    answered = false;
    bool askedAgain = WithModal(
        PasswordTitle,
        [&] {
            Type(console, "status");
            PumpUntil([&] { return Asked(); });
        },
        [&](QWidget* dialog) { Answer(dialog, Password, nullptr); });
    EXPECT_TRUE(askedAgain);
    std::string out = Output(console);
    EXPECT_NE(out.find("Bad rcon_password.\nThe server refused the password: type it again.\n"), std::string::npos)
        << out;
    Type(console, "echo again");
    EXPECT_TRUE(OutputHolds(console, "] echo again\nagain\n"));
    EXPECT_EQ(client.Close(), 0);
}

// A password the request can't carry is refused in the dialog with its
// reason, before anything is sent; Cancel at the first ask closes the
// console.
TEST_F(RconTest, PasswordRefusedBeforeSending) {
    struct Case {
        const char* name;
        std::string typed;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "Type the password, or choose Cancel."},
        {"double quote", "a\"b", "A double quote can't be sent"},
        {"control character", "a\tb", "A control character can't be sent"},
        {"beyond ASCII, as typed", "pa\xc5\x9bword", "Only ASCII letters"},  // a letter code page 850 lacks
        {"too long", std::string(257, 'x'), "Too long: a password has at most 256 characters."},
    };
    Select(port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string labels;
        bool stayed = false;
        EXPECT_TRUE(WithModal(
            PasswordTitle,
            [&] {
                RconCommand();
                PumpUntil([&] { return !Shown(PasswordTitle) && !Shown(DecoyTitle()); });
            },
            [&](QWidget* dialog) {
                QLineEdit* entry = dialog->findChild<QLineEdit*>();
                entry->setText(QString::fromUtf8(c.typed.data(), (qsizetype)c.typed.size()));
                Click(dialog, "OK");  // its command is posted
                Pump(100);
                labels = Labels(dialog);
                stayed = dialog->isVisible();
                Click(dialog, "Cancel");
            }));
        EXPECT_TRUE(stayed);
        EXPECT_NE(labels.find(c.reason), std::string::npos) << labels;
    }
    EXPECT_EQ(decoyd.Stdout(100).find("rcon"), std::string::npos);
    EXPECT_EQ(client.Close(), 0);
}

// Up and Down walk the last commands; Down past the newest empties the entry.
TEST_F(RconTest, HistoryKeys) {
    QWidget* console = OpenConsole(port, DecoyTitle(), Password);
    ASSERT_NE(console, nullptr);
    Type(console, "echo one");
    Type(console, "echo two");
    ASSERT_TRUE(OutputHolds(console, "\ntwo\n"));
    QLineEdit* entry = Entry(console);
    const struct {
        Qt::Key key;
        const char* shown;
    } steps[] = {{Qt::Key_Up, "echo two"}, {Qt::Key_Up, "echo one"}, {Qt::Key_Up, "echo one"},
                 {Qt::Key_Down, "echo two"}, {Qt::Key_Down, ""}, {Qt::Key_Down, ""}};
    for (const auto& step : steps) {
        QTest::keyClick(entry, step.key);
        EXPECT_EQ(entry->text().toStdString(), step.shown);
    }
    QTest::keyClick(entry, Qt::Key_Up);
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_TRUE(OutputHolds(console, "] echo two\ntwo\n] echo two\ntwo\n"));
    EXPECT_EQ(client.Close(), 0);
}

// RCon on a server whose console is open brings that console forward; no
// second one opens, and no password is asked again.
TEST_F(RconTest, SecondRconOnTheSameServerBringsItsConsoleForward) {
    QWidget* console = OpenConsole(port, DecoyTitle(), Password);
    ASSERT_NE(console, nullptr);
    RconCommand();
    Pump(200);
    EXPECT_EQ(ShownCount(DecoyTitle()), 1);
    EXPECT_FALSE(Shown(PasswordTitle));
    HWND window = RconConsoleOf(ServerTable.At(SelectedIndex())->address);
    ASSERT_NE(window, (HWND)NULLHANDLE);
    // Closed, Ctrl+R in the main window opens it anew, asking the password.
    WinSendMsg(window, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_FALSE(Shown(DecoyTitle()));
    QWidget* main = WinWidget(MainWindow);
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == main; }));
    bool cancelled = false;
    EXPECT_TRUE(WithModal(
        PasswordTitle,
        [&] {
            QTest::keyClick(Control(IDC_SERVERS), Qt::Key_R, Qt::ControlModifier);  // its command is posted
            PumpUntil([&] { return cancelled && !Shown(PasswordTitle) && !Shown(DecoyTitle()); });
        },
        [&](QWidget* dialog) {
            Click(dialog, "Cancel");
            cancelled = true;
        }));
    EXPECT_EQ(client.Close(), 0);
}

// A flood is cut past 2,000 lines with a line saying so, and nothing of it
// shows after; closing the console while it streams is at once, and a new
// console then opens on a socket given back.
TEST_F(RconTest, FloodIsCutAndCloseWhileStreamingIsAtOnce) {
    RconPeer flood(RconPeerMode::Flood);
    ListServerAt(flood.Port(), "Flood");
    std::string title = "RCon Flood (" + Address(flood.Port()) + ")";
    QWidget* console = OpenConsole(flood.Port(), title, Password);
    ASSERT_NE(console, nullptr);
    Type(console, "status");
    ASSERT_TRUE(OutputHolds(console, "[Output cut: more than 2,000 lines or 1 MiB for one command.]", 20000));
    size_t shown = Output(console).size();
    Pump(200);
    EXPECT_EQ(Output(console).size(), shown);
    EXPECT_GT(flood.Sent(), 200);
    // A second command floods again; the console closes while it streams.
    Type(console, "status");
    ASSERT_TRUE(PumpUntil([&] { return Output(console).size() > shown + 1000; }));
    // The pane keeps its last 2,000 lines (and the one being written).
    ASSERT_TRUE(PumpUntil([&] { return console->findChild<QPlainTextEdit*>()->blockCount() == 2001; }));
    HWND window = RconConsoleOf(ServerTable.At(SelectedIndex())->address);
    ASSERT_NE(window, (HWND)NULLHANDLE);
    WinSendMsg(window, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_FALSE(Shown(title));
    EXPECT_EQ(RconConsoleOf(ServerTable.At(SelectedIndex())->address), (HWND)NULLHANDLE);
    Pump(200);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 2u);
    // And brisvue closes while a console's output streams.
    answered = false;
    console = OpenConsole(flood.Port(), title, Password);
    ASSERT_NE(console, nullptr);
    Type(console, "status");
    ASSERT_TRUE(OutputHolds(console, "flood line"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
    EXPECT_FALSE(Shown(title));
}

// One command's output with 400 ms of quiet inside it is one output: a
// command typed meanwhile waits until 500 ms of quiet have gone by.
TEST_F(RconTest, QuietEndCollectsAndQueues) {
    RconPeer peer(RconPeerMode::QuietEnd);
    QWidget* console = OpenOwnConsole(peer.Port(), "Quiet");
    ASSERT_NE(console, nullptr);
    HeldClock clock;
    Type(console, "status");
    ASSERT_TRUE(OutputHolds(console, "first part\n"));
    Type(console, "echo next");
    clock.Advance(400);
    ASSERT_TRUE(OutputHolds(console, "second part\n"));
    Pump(300);
    EXPECT_EQ(peer.Requests(), 1);
    clock.Advance(499);
    Pump(300);
    EXPECT_EQ(peer.Requests(), 1);
    clock.Advance(1);
    EXPECT_TRUE(PumpUntil([&] { return peer.Requests() == 2; }));
    EXPECT_NE(peer.LastRequest().find("rcon \"top secret\" echo next"), std::string::npos);
    EXPECT_TRUE(OutputHolds(console, "] status\nfirst part\nsecond part\n] echo next\n"));
    EXPECT_EQ(client.Close(), 0);
}

// Nothing for 3 s: the console says so.
TEST_F(RconTest, SilenceIsToldAfterThreeSeconds) {
    RconPeer peer(RconPeerMode::Silent);
    QWidget* console = OpenOwnConsole(peer.Port(), "Mute");
    ASSERT_NE(console, nullptr);
    HeldClock clock;
    Type(console, "status");
    ASSERT_TRUE(PumpUntil([&] { return peer.Requests() == 1; }));
    const std::string told = "No answer from " + Address(peer.Port()) +
                             " (a wrong password may go unanswered on servers that limit rcon tries)";
    clock.Advance(2999);
    Pump(300);
    EXPECT_EQ(Output(console).find(told), std::string::npos);
    clock.Advance(1);
    EXPECT_TRUE(OutputHolds(console, told));
    EXPECT_EQ(client.Close(), 0);
}

// What the console shows of what comes to its socket: only print datagrams
// from its server's address and port, for its latest command, up to a NUL;
// a huge one is cut, not a crash; nothing of it becomes a row.
TEST_F(RconTest, OnlyItsServersOutputForItsLatestCommandIsShown) {
    testsupport::Udp server, stranger;
    QWidget* console = OpenOwnConsole(server.Port(), "Hand");
    ASSERT_NE(console, nullptr);
    HeldClock clock;
    Type(console, "status");
    std::string request;
    ASSERT_TRUE(server.Receive(request, 5000));
    EXPECT_EQ(request, std::string("\xff\xff\xff\xffrcon \"top secret\" status") + '\0');
    unsigned short to = server.LastFrom();
    const std::string print = "\xff\xff\xff\xffprint\n";
    stranger.SendTo(to, print + "from a stranger\n");
    server.SendTo(to, std::string("\xff\xff\xff\xffinfo\nnot a print\n"));
    server.SendTo(to, print);  // nothing after the word
    server.SendTo(to, print + std::string("before\0after\n", 13));
    server.SendTo(to, print + std::string(65507 - print.size(), 'z'));
    server.SendTo(to, print + "last line\n");
    ASSERT_TRUE(OutputHolds(console, "last line\n"));
    std::string out = Output(console);
    EXPECT_EQ(out.find("stranger"), std::string::npos);
    EXPECT_EQ(out.find("not a print"), std::string::npos);
    EXPECT_NE(out.find("before"), std::string::npos);
    EXPECT_EQ(out.find("after"), std::string::npos);
    EXPECT_NE(out.find(std::string(2000, 'z')), std::string::npos);
    // Its output over, a late datagram of that command is no one's.
    clock.Advance(500);
    Pump(300);
    server.SendTo(to, print + "too late\n");
    Pump(300);
    EXPECT_EQ(Output(console).find("too late"), std::string::npos);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 2u);
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
