// SPDX-License-Identifier: GPL-2.0-or-later
// The main window end to end: start-up and its exit codes, the first
// listing of a real decoyd, Refresh and the timer, the commands, About, and
// closing while replies stream in.
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "ui/lists.h"
#include "ui/listshare.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using namespace uitest;

namespace {

// decoyd's row without its Address and Ping cells.
const Rows DecoyServer = {{"OSP Tourney DM", "q4dm25", "2/255"}};
const Rows DecoyPlayers = {{"Tervo", "10", "22"}, {"Lucky", "-1", "50"}};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoy.Start()); }

    // Starts brisvue against decoyd (its address named addresses times)
    // and waits for its row.
    void StartListed(const std::string& interval = "0", int addresses = 1, const std::string& extra = "") {
        ASSERT_EQ(client.Start(Config(decoy.Port(), addresses, interval, extra)), 0);
        ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 1; }));
    }

    // Starts as StartListed with server on a port of its own, which answers
    // its first request with the info line and players given.
    void StartListedWith(testsupport::Udp& server, const std::string& info, const std::string& players) {
        StartListed("0", 1, "Port " + std::to_string(server.Port()) + "\n");
        std::string request;
        ASSERT_TRUE(server.Receive(request, 2000));
        SendReply(server, info, players);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
    }

    Decoy decoy;
    Client client;
};

TEST_F(MainWindowTest, ListsDecoydWithItsPlayersAtOnce) {
    StartListed();
    EXPECT_EQ(ListTitles(IDC_SERVERS), (std::vector<std::string>{"Host", "Map", "Users", "Address", "Ping", "Game"}));
    EXPECT_EQ(ListTitles(IDC_PLAYERS), (std::vector<std::string>{"User", "Frags", "Ping"}));
    EXPECT_EQ(ListRows(IDC_SERVERS, 3), DecoyServer);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Refresh keeps both lists while it asks (they are never emptied) and
// updates a server's row from its new answer.
TEST_F(MainWindowTest, RefreshButtonKeepsBothListsAndUpdatesTheServersRow) {
    testsupport::Udp changing;
    ASSERT_NO_FATAL_FAILURE(StartListedWith(changing, "\\hostname\\Before", "3 20 \"b\"\n"));
    std::string request;
    auto hosts = [] {
        std::set<std::string> column;
        for (const auto& row : ListRows(IDC_SERVERS)) column.insert(row[0]);
        return column;
    };
    ASSERT_EQ(hosts(), (std::set<std::string>{"Before", "OSP Tourney DM"}));
    ClickRow(IDC_SERVERS, 0);
    const Rows players = ListRows(IDC_PLAYERS);

    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    bool emptied = false;
    ASSERT_TRUE(PumpUntil([&] {
        emptied = emptied || ListRows(IDC_SERVERS).size() != 2 || ListRows(IDC_PLAYERS).empty();
        if (changing.Receive(request, 0)) SendReply(changing, "\\hostname\\After", "3 20 \"b\"\n");
        return hosts().count("After") == 1;
    }));
    EXPECT_FALSE(emptied) << "the lists stay while the refresh asks";
    EXPECT_EQ(hosts(), (std::set<std::string>{"After", "OSP Tourney DM"}));
    EXPECT_EQ(ListRows(IDC_PLAYERS), players) << "the selected server's players, shown throughout";
    EXPECT_EQ(SelectedRows(IDC_SERVERS), 1);
}

TEST_F(MainWindowTest, TimerRefreshesInPlaceOfAddingRows) {
    StartListed("1");
    ASSERT_TRUE(PumpUntil([&] { return decoy.Received() >= 3; }, 10000));
    Pump(300);
    // Three answers, each updating the one row in place.
    EXPECT_EQ(ListRows(IDC_SERVERS, 3), DecoyServer);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
}

// An interval whose milliseconds overflow would wrap to a short period.
TEST_F(MainWindowTest, IntervalOutOfTheTimersRangeStartsNoTimer) {
    for (const char* interval : {"-1", "4294968", "2147484"}) {
        SCOPED_TRACE(interval);
        Decoy fresh;
        ASSERT_TRUE(fresh.Start());
        Client one;
        ASSERT_EQ(one.Start(Config(fresh.Port(), 1, interval)), 0);
        Pump(1500);
        EXPECT_EQ(fresh.Received(), 1);
        EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
        EXPECT_EQ(one.Close(), 0);
    }
}

// The same server named twice is one target and one row.
TEST_F(MainWindowTest, AnAddressNamedTwiceIsAskedOnceAndListedOnce) {
    StartListed("0", 2);
    Pump(200);
    EXPECT_EQ(decoy.Received(), 1);
    EXPECT_EQ(ListRows(IDC_SERVERS, 3), DecoyServer);
}

// An Address line of each family names decoyd twice: two rows, each with
// its own Address cell, IPv4 before IPv6 when sorted by Address.
TEST_F(MainWindowTest, DecoydAtAnIPv4AndAnIPv6AddressIsTwoRowsIPv4First) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(client.Start("Address ::1\n" + Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 2; }));
    const std::string port = std::to_string(decoy.Port());
    for (bool descending : {false, true}) {
        ClickTitle(IDC_SERVERS, 3);
        bool down = false;
        ASSERT_EQ(SortColumn(IDC_SERVERS, &down), 3);
        Rows rows = ListRows(IDC_SERVERS);
        ASSERT_EQ(rows.size(), 2u);
        std::vector<std::string> addresses = {rows[0][3], rows[1][3]};
        std::vector<std::string> wanted = {"127.0.0.1:" + port, "[::1]:" + port};
        if (down) std::reverse(wanted.begin(), wanted.end());
        EXPECT_EQ(addresses, wanted) << (descending ? "second click" : "first click");
        EXPECT_EQ(rows[0][0], DecoyServer[0][0]);
        EXPECT_EQ(rows[1][0], DecoyServer[0][0]);
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Without IPv6 (no IPv6 socket can be made) the IPv4 servers are listed as
// ever, and the status line says once what could not be asked: no box,
// also for a configured IPv6 address.
TEST_F(MainWindowTest, WithoutIPv6TheStatusLineSaysHowManyServersCouldNotBeAsked) {
    // The first socket is the IPv4 one the window opens; the next the IPv6
    // round's, tried once for the round's two IPv6 servers.
    SockFailNext(SOCKSEAM_SOCKET, 47 /* EAFNOSUPPORT */, 1, 1);
    testsupport::Udp silent;
    ASSERT_EQ(client.Start("Address ::1\n" + Config(decoy.Port(), 1, "0", "Port " + std::to_string(silent.Port()) + "\n")), 0);
    ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 1; }));
    ASSERT_TRUE(PumpUntil([] { return StatusText().rfind("Querying", 0) != 0; }));
    SockResetSeams();
    EXPECT_EQ(ListRows(IDC_SERVERS)[0][3], "127.0.0.1:" + std::to_string(decoy.Port()));
    EXPECT_NE(StatusText().find("; 2 IPv6 servers could not be asked"), std::string::npos) << StatusText();
    EXPECT_EQ(StatusText().find("can't be reached"), std::string::npos) << StatusText();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(MainWindowTest, EscapeLeavesTheMainWindowOpen) {
    StartListed();
    QWidget* window = WinWidget(MainWindow);
    QTest::keyClick(window, Qt::Key_Escape);
    Pump(200);
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return decoy.Received() == 2; }));
}

// With no row selected (the first server's players are shown, but its row
// is not selected) Info opens nothing and Connect starts nothing: a start
// of the missing game would show its error.
TEST_F(MainWindowTest, InfoAndConnectWithoutSelectionDoNothing) {
    ASSERT_EQ(client.Start(Config(decoy.Port(), 1, "0", "Quake2Fullpath /nonexistent/quake2\n")), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    for (USHORT command : {IDM_INFO, IDM_CONNECT}) {
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(command), MPVOID);
        Pump(100);
    }
    EXPECT_FALSE(WindowShown("Full Info about Q2 Server"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainWindowTest, AboutEndsWithOkEnterEscapeAndItsCloseButton) {
    StartListed();
    struct Case {
        const char* name;
        std::function<void(QWidget*)> act;
    };
    const Case cases[] = {
        {"OK button", [](QWidget* about) {
             for (QAbstractButton* button : about->findChildren<QAbstractButton*>())
                 if (button->text().remove('&') == "OK") button->click();
         }},
        {"Enter", [](QWidget* about) { QTest::keyClick(about, Qt::Key_Return); }},
        {"Escape", [](QWidget* about) { QTest::keyClick(about, Qt::Key_Escape); }},
        {"close button", [](QWidget* about) { about->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ended = false;
        EXPECT_TRUE(WithModal(
            "About", [&] {
                WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), MPVOID);
                ended = true;
            },
            c.act));
        EXPECT_TRUE(ended);
        EXPECT_FALSE(WindowShown("About"));
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(WinWidget(MainWindow)->isVisible());
}

TEST_F(MainWindowTest, AboutThatCannotBeCreatedIsReported) {
    StartListed();
    WinFailNext(SEAM_LOADDLG, 1);
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), MPVOID);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Could Not Create About Window");
    EXPECT_TRUE(WinWidget(MainWindow)->isVisible());
}

// Asked with the mouse, the popup menu opens only while the pointer is over
// the server list; asked from the keyboard, it opens wherever the pointer
// is. Connect is active (a server is selected); the menu is loaded once
// and reused.
TEST_F(MainWindowTest, ContextMenuFromThePointerOverTheServerListOrFromTheKeyboard) {
    StartListed();
    ClickRow(IDC_SERVERS, 0);
    struct Case {
        const char* name;
        ULONG pointerOver;
        ULONG askingList;
        QContextMenuEvent::Reason reason;
        bool opens;
    };
    const Case cases[] = {
        {"right click in the server list", IDC_SERVERS, IDC_SERVERS, QContextMenuEvent::Mouse, true},
        {"right click in the player list", IDC_PLAYERS, IDC_PLAYERS, QContextMenuEvent::Mouse, false},
        {"menu key in the player list, pointer over the servers", IDC_SERVERS, IDC_PLAYERS,
         QContextMenuEvent::Keyboard, true},
        {"menu key in the server list, pointer elsewhere", IDC_REFRESH, IDC_SERVERS, QContextMenuEvent::Keyboard,
         true},
    };
    QMenu* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* over = Control(c.pointerOver);
        QCursor::setPos(over->mapToGlobal(over->rect().center()));
        auto* asking = qobject_cast<QAbstractScrollArea*>(Control(c.askingList));
        if (!asking) asking = Control(c.askingList)->findChild<QAbstractScrollArea*>();
        ASSERT_NE(asking, nullptr);
        QPoint at = asking->viewport()->rect().center();
        QContextMenuEvent request(c.reason, at, asking->viewport()->mapToGlobal(at));
        QApplication::sendEvent(asking->viewport(), &request);
        Pump(50);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(menu != nullptr, c.opens);
        if (!menu) continue;
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->text().remove('&').section('\t', 0, 0), "Connect");
        if (!first) first = menu;
        EXPECT_EQ(menu, first);
        menu->hide();
        Pump(20);
    }
}

// A close handled inside a nested modal loop: the timer, commands and
// wake-ups that follow it find the configuration and the socket gone and
// do nothing.
TEST_F(MainWindowTest, MessagesAfterACloseInsideAModalLoopDoNothing) {
    StartListed("1");
    const int32_t listed = ServerTable.Count();
    EXPECT_TRUE(WithModal(
        "About", [] { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), MPVOID); },
        [](QWidget* about) {
            WinPostMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
            WinPostMsg(MainWindow, WM_TIMER, MPFROMSHORT(ID_REFRESH_TIMER), MPVOID);
            WinPostMsg(MainWindow, WM_TIMER, MPFROMSHORT(ID_SEND_TIMER), MPVOID);
            for (USHORT command : {IDC_REFRESH, IDM_CONNECT, IDM_INFO, IDM_ABOUT})
                WinPostMsg(MainWindow, WM_COMMAND, MPFROMSHORT(command), MPVOID);
            WinPostMsg(MainWindow, UM_DATAGRAM, MPVOID, MPVOID);
            QTimer::singleShot(1500, about, [about] { about->close(); });
        }));
    EXPECT_EQ(ServerTable.Count(), listed);
    EXPECT_EQ(decoy.Received(), 1);
    EXPECT_EQ(client.Close(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// A close handled inside the box of a failed request: the refresh that
// showed the box must stop there, not go on with the freed address and
// port lists and the closed socket.
TEST_F(MainWindowTest, CloseInsideAFailedRequestsBoxEndsTheRefresh) {
    testsupport::Udp second, third;
    StartListed("0", 1, "Port " + std::to_string(second.Port()) + "\nPort " + std::to_string(third.Port()) + "\n");
    std::string request;
    ASSERT_TRUE(second.Receive(request, 5000));
    ASSERT_TRUE(third.Receive(request, 5000));
    WinSetMessageBoxHook([](PCSZ, PCSZ text, ULONG) {
        if (std::string(text) == "Bad host lookup.") WinSendMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
        return (BOOL)TRUE;
    });
    SockFailNext(SOCKSEAM_SENDTO, 22 /*EINVAL*/, 1);
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    SockResetSeams();
    EXPECT_EQ(client.Close(), 0);
    Pump(100);
    EXPECT_EQ(decoy.Received(), 1) << "its request failed";
    EXPECT_FALSE(second.Receive(request, 50)) << "no request after the close";
    EXPECT_FALSE(third.Receive(request, 0));
}

// The desktop's close of the main window (its title bar's close button)
// while the box of a failed request holds it: the box closes as if OK was
// pressed, the refresh that opened it stops, and the window ends with
// nothing else to close it.
TEST_F(MainWindowTest, TheDesktopsCloseWhileABoxIsOpenEndsTheWindow) {
    StartListed("0");
    static bool asked, heldOpen;
    asked = heldOpen = false;
    WinSetMessageBoxHook([](PCSZ, PCSZ text, ULONG) -> BOOL {
        if (std::string(text) != "Bad host lookup.") return TRUE;
        QTimer::singleShot(0, [] {
            asked = true;
            WinWidget(MainWindow)->windowHandle()->close();
        });
        // Left open, only the close can end it; should it not, the box is
        // let go after a while (the timer goes with the box) and that is said.
        QTimer::singleShot(5000, QApplication::activeModalWidget(), [] {
            heldOpen = true;
            WinDismissMessageBox();
        });
        return FALSE;
    });
    SockFailNext(SOCKSEAM_SENDTO, 22 /*EINVAL*/, 1);
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);  // returns once the box has closed
    SockResetSeams();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(heldOpen);
    EXPECT_TRUE(PumpUntil([] { return !WinWidget(MainWindow)->isVisible(); }, 2000)) << "the window has ended";
    EXPECT_EQ(client.Close(), 0);
}

// Closing while replies stream in: nothing crashes, and the replies that
// were still queued are freed (run under the address sanitizer for leaks).
TEST_F(MainWindowTest, ClosingWhileRepliesStreamInIsClean) {
    StartListed();
    std::atomic<bool> flooding{true};
    unsigned short target = ClientPort();
    std::thread flood([&] {
        std::vector<testsupport::Udp> from(32);  // an address and port is one row: many of them
        const std::string reply = std::string("\xff\xff\xff\xffprint\n\\hostname\\Flood\n1 2 \"x\"\n") + '\0';
        for (size_t i = 0; flooding; i++) from[i % from.size()].SendTo(target, reply);
    });
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() > 20; }));
    EXPECT_EQ(client.Close(), 0);
    flooding = false;
    flood.join();
    EXPECT_TRUE(Boxes().empty());
}

// Start-up failures: what the user sees and the exit code, through main's
// own body.
TEST(StartupTest, MissingConfigurationShowsItsBoxAndEndsWithOne) {
    testsupport::TempDir empty;
    UseConfigFolder(empty.File("config"));
    WinSetMessageBoxHook([](PCSZ title, PCSZ text, ULONG) {
        EXPECT_STREQ(title, "Error");
        EXPECT_EQ(std::string(text).rfind("Error: config '", 0), 0u) << text;
        return (BOOL)TRUE;
    });
    EXPECT_EQ(BrisvueMain(empty.File("brisvue").c_str()), 1);
    WinSetMessageBoxHook(nullptr);
}

TEST(StartupTest, SocketThatCannotBeOpenedShowsItsErrorAndEndsWithZero) {
    testsupport::TempDir dir;
    UseConfigFolder(dir.File("config"));
    dir.Write("brisvue.cfg", Config(testsupport::FreeUdpPort()));
    static std::vector<std::string> texts;
    texts.clear();
    WinSetMessageBoxHook([](PCSZ, PCSZ text, ULONG) {
        texts.push_back(text);
        return (BOOL)TRUE;
    });
    SockFailNext(SOCKSEAM_SOCKET, 24 /*EMFILE*/);
    EXPECT_EQ(BrisvueMain(dir.File("brisvue").c_str()), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"socket() error: 10024"}));
    WinSetMessageBoxHook(nullptr);
    SockResetSeams();
}

// Controls' places in the platform's coordinates.
SWP PosOf(ULONG id) {
    SWP swp = {};
    EXPECT_TRUE(WinQueryWindowPos(id == IDD_MAIN ? MainWindow : WinWindowFromID(MainWindow, id), &swp));
    return swp;
}

// Both lists grow in height, the server list takes the extra width, and
// Refresh keeps its distance from the lower right corner; the window never
// gets smaller than its template.
TEST_F(MainWindowTest, ResizingGrowsTheListsAndKeepsRefreshAtTheLowerRight) {
    StartListed();
    // From the template's size, the smallest there is.
    ASSERT_TRUE(WinSetWindowPos(MainWindow, NULLHANDLE, 0, 0, 50, 40, SWP_SIZE));
    Pump(50);
    SWP frame = PosOf(IDD_MAIN), servers = PosOf(IDC_SERVERS), players = PosOf(IDC_PLAYERS),
        refresh = PosOf(IDC_REFRESH);
    QWidget* window = WinWidget(MainWindow);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_TRUE(WinSetWindowPos(MainWindow, NULLHANDLE, 0, 0, frame.cx + 300, frame.cy + 200, SWP_SIZE));
    ASSERT_TRUE(PumpUntil([&] { return PosOf(IDC_SERVERS).cy == servers.cy + 200; }));
    SWP grownServers = PosOf(IDC_SERVERS), grownPlayers = PosOf(IDC_PLAYERS), grownRefresh = PosOf(IDC_REFRESH);
    EXPECT_EQ(grownServers.x, servers.x);
    EXPECT_EQ(grownServers.y, servers.y);
    // The lists share the growth: the player list takes its share of both.
    EXPECT_EQ(grownServers.cx + grownPlayers.cx, servers.cx + players.cx + 300);
    EXPECT_EQ(grownPlayers.cx, (grownServers.cx + grownPlayers.cx) * PLAYER_LIST_SHARE_TENTHS / 10);
    EXPECT_GT(grownPlayers.cx, players.cx);
    EXPECT_EQ(grownPlayers.cy, players.cy + 200);
    EXPECT_EQ(grownPlayers.x + grownPlayers.cx, players.x + players.cx + 300);
    EXPECT_EQ(grownPlayers.x - (grownServers.x + grownServers.cx), players.x - (servers.x + servers.cx));
    EXPECT_EQ(frame.cx + 300 - (grownRefresh.x + grownRefresh.cx), frame.cx - (refresh.x + refresh.cx));
    EXPECT_EQ(grownRefresh.y, refresh.y);
    EXPECT_EQ(grownRefresh.cx, refresh.cx);
    // The server list's columns share the new width once the loop is idle.
    Pump(50);
    auto* view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    int columns = 0;
    for (int c = 0; c < view->model()->columnCount(); c++) columns += view->horizontalHeader()->sectionSize(c);
    EXPECT_GE(columns, grownServers.cx - 50);

    ASSERT_TRUE(WinSetWindowPos(MainWindow, NULLHANDLE, 0, 0, 50, 40, SWP_SIZE));
    Pump(50);
    EXPECT_EQ(PosOf(IDD_MAIN).cx, frame.cx);
    EXPECT_EQ(PosOf(IDD_MAIN).cy, frame.cy);
    EXPECT_EQ(PosOf(IDC_SERVERS).cx, servers.cx);
    EXPECT_EQ(PosOf(IDC_PLAYERS).cx, players.cx);
    EXPECT_EQ(PosOf(IDC_REFRESH).x, refresh.x);
}

// Each way to ask for a refresh sends a new round and lists the server again:
// F5 wherever the focus is, Enter outside the server list.
TEST_F(MainWindowTest, F5AndEnterOutsideTheServerListRefresh) {
    struct Case {
        const char* name;
        std::function<void(QWidget* window)> press;
    } cases[] = {
        {"F5", [](QWidget* window) {
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F5);
         }},
        {"Enter on the player list", [](QWidget*) { QTest::keyClick(Control(IDC_PLAYERS), Qt::Key_Return); }},
    };
    StartListed();
    QWidget* window = WinWidget(MainWindow);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }));
    int asked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.press(window);
        asked++;
        EXPECT_TRUE(PumpUntil([&] { return decoy.Received() == asked; }));
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    }
}

// Shift+F10 from the player list or from the Refresh button, with the
// pointer far from the server list: the menu opens on the server list, at
// the selected row with Connect active, or at the list's top left when none
// is selected, Connect then disabled and not active.
TEST_F(MainWindowTest, ShiftF10OpensTheMenuOnTheServerListWhereverThePointerIs) {
    StartListed();
    QWidget* servers = Control(IDC_SERVERS);
    QWidget* refresh = Control(IDC_REFRESH);
    QCursor::setPos(refresh->mapToGlobal(refresh->rect().center()));
    auto* view = qobject_cast<QTableView*>(servers);
    struct Case {
        const char* name;
        ULONG from;
        bool select;
    };
    const Case cases[] = {
        {"from the player list, nothing selected", IDC_PLAYERS, false},
        {"from the Refresh button, a row selected", IDC_REFRESH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.select) ClickRow(IDC_SERVERS, 0);
        QCursor::setPos(refresh->mapToGlobal(refresh->rect().center()));
        QTest::keyClick(Control(c.from), Qt::Key_F10, Qt::ShiftModifier);
        Pump(50);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        if (c.select) {
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_EQ(menu->activeAction()->text().remove('&').section('\t', 0, 0), "Connect");
        } else {
            EXPECT_EQ(menu->activeAction(), nullptr);
        }
        QPoint corner = menu->pos();
        QRect expected = c.select ? QRect(view->viewport()->mapToGlobal(view->visualRect(view->model()->index(0, 0)).topLeft()),
                                          view->visualRect(view->model()->index(0, 0)).size())
                                  : QRect(servers->mapToGlobal(QPoint(0, 0)), QSize(4, 4));
        EXPECT_LE(std::abs(corner.x() - expected.left()), 4) << "menu at x " << corner.x();
        EXPECT_LE(std::abs(corner.y() - (c.select ? expected.bottom() : expected.top())), 4) << "menu at y " << corner.y();
        menu->hide();
        Pump(20);
    }
}

// With nothing selected a refresh leaves nothing selected: no row has the
// selected state, in the list or in its view.
TEST_F(MainWindowTest, NoRowIsSelectedAfterARefreshWhenNoneWas) {
    StartListed();
    EXPECT_EQ(SelectedRows(IDC_SERVERS), 0);
    Control(IDC_SERVERS)->setFocus();
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    ASSERT_TRUE(PumpUntil([&] { return decoy.Received() == 2 && ListRows(IDC_SERVERS).size() == 1; }));
    Pump(100);
    EXPECT_EQ(SelectedIndex(), INT_MAX);
    EXPECT_EQ(SelectedRows(IDC_SERVERS), 0);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);  // the first server's players, as always
}

// A refresh keeps the rows: each answer updates its server's row in place,
// the order by the chosen column, the selection and the scroll position
// stay, and the selected server's new players are shown. A server that does
// not answer is greyed with "no answer" and stays selected; silent for a
// second refresh it goes, and the player list follows the top row.
TEST_F(MainWindowTest, ARefreshUpdatesTheRowsInPlaceAndTakesAwayWhatFellSilent) {
    StartListed();
    std::vector<std::unique_ptr<testsupport::Udp>> others;
    for (int i = 0; i < 40; i++) others.push_back(std::make_unique<testsupport::Udp>());
    auto answerAll = [&](const std::string& map) {
        for (size_t i = 0; i < others.size(); i++)
            SendReply(*others[i], "\\hostname\\Server " + std::to_string(i) + "\\mapname\\" + map,
                      std::to_string(i) + " 9 \"" + map + std::to_string(i) + "\"\n");
    };
    answerAll("q2dm1");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 41; }));
    ClickTitle(IDC_SERVERS, 0);  // Host
    auto* view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    view->scrollTo(view->model()->index(30, 0), QAbstractItemView::PositionAtTop);
    ClickRow(IDC_SERVERS, 30);
    const std::string chosen = ListRows(IDC_SERVERS)[30][0];
    const std::vector<std::string> hosts = [] {
        std::vector<std::string> column;
        for (const auto& row : ListRows(IDC_SERVERS)) column.push_back(row[0]);
        return column;
    }();
    const int scrolled = view->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    auto selectedRow = [&] {
        QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    };
    auto mapsAre = [](const std::string& map) {
        Rows rows = ListRows(IDC_SERVERS);
        return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row[1] == map; }) == 40;
    };

    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 41u) << "the rows stay while the refresh asks";
    EXPECT_EQ(selectedRow(), 30);
    answerAll("q2dm2");
    ASSERT_TRUE(PumpUntil([&] { return mapsAre("q2dm2"); }));
    Rows rows = ListRows(IDC_SERVERS);
    for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(rows[i][0], hosts[i]) << i;
    EXPECT_EQ(selectedRow(), 30);
    EXPECT_EQ(rows[30][0], chosen);
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    const std::string number = chosen.substr(chosen.find(' ') + 1);
    EXPECT_EQ(ListRows(IDC_PLAYERS), (Rows{{"q2dm2" + number, number, "9"}}));

    // No answer from the forty: greyed at the refresh's end, still selected.
    Pump(1500);  // the refresh above has ended
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    ASSERT_TRUE(PumpUntil([&] { return RowGreyed(selectedRow()); }));
    rows = ListRows(IDC_SERVERS);
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_EQ(rows[selectedRow()][0], chosen);
    EXPECT_EQ(rows[selectedRow()][4], "no answer");
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_FALSE(RowGreyed(0)) << "decoyd answered";
    EXPECT_EQ(ListRows(IDC_PLAYERS), (Rows{{"q2dm2" + number, number, "9"}})) << "its last players";

    // Silent for a second refresh: gone.
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    EXPECT_EQ(ServerTable.Count(), 1) << "their records went with their rows";
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    EXPECT_TRUE(Boxes().empty());
}

// With a timer shorter than a refresh takes (a far server, repeats), a
// tick lets the refresh under way end rather than start another over it:
// every refresh ends, the far server keeps its round trip, and a server
// that falls silent is greyed after one refresh and gone after two.
TEST_F(MainWindowTest, ATimerShorterThanARefreshLetsEveryRefreshEnd) {
    testsupport::Responder far;
    ASSERT_TRUE(far.Start(1, {"--delay", "450"}));
    testsupport::Udp quiet;
    StartListed("1", 1, "Port " + std::to_string(far.ports[0]) + "\nPort " + std::to_string(quiet.Port()) +
                             "\nRetries 2\n");
    std::string request;
    ASSERT_TRUE(quiet.Receive(request, 2000));
    SendReply(quiet, "\\hostname\\Quiet", "");
    auto quietRow = [] {
        Rows rows = ListRows(IDC_SERVERS);
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i][0] == "Quiet") return (int)i;
        return -1;
    };
    auto farRow = [&] {
        Rows rows = ListRows(IDC_SERVERS);
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i][3] == "127.0.0.1:" + std::to_string(far.ports[0])) return (int)i;
        return -1;
    };
    // The ends, as the status line tells them: greyed after the second
    // refresh, gone after the third.
    std::vector<std::string> afterEnds;
    bool querying = true;
    ASSERT_TRUE(PumpUntil([&] {
        bool now = StatusText().rfind("Querying", 0) == 0;
        if (querying && !now) {
            int row = quietRow();
            afterEnds.push_back(row < 0 ? "gone" : (RowGreyed(row) ? "greyed" : "listed"));
        }
        querying = now;
        return afterEnds.size() == 3;
    }, 9000)) << afterEnds.size() << " ends";
    EXPECT_EQ(afterEnds, (std::vector<std::string>{"listed", "greyed", "gone"}));
    ASSERT_GE(farRow(), 0);
    EXPECT_NEAR(atoi(ListRows(IDC_SERVERS)[farRow()][4].c_str()), 450, 45);
    EXPECT_TRUE(Boxes().empty());
}

// Ctrl+F5 empties the list and starts over: a server selected far down the
// list is selected again when its answer comes back, with its players, and
// the list is scrolled back where it was.
TEST_F(MainWindowTest, TheSelectedServerIsSelectedAgainAfterARefreshThatStartsOver) {
    StartListed();
    std::vector<std::unique_ptr<testsupport::Udp>> others;
    auto answerAll = [&] {
        for (size_t i = 0; i < others.size(); i++)
            SendReply(*others[i], "\\hostname\\Server " + std::to_string(i), std::to_string(i) + " 9 \"p" + std::to_string(i) + "\"\n");
    };
    for (int i = 0; i < 40; i++) others.push_back(std::make_unique<testsupport::Udp>());
    answerAll();
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 41; }));
    auto* view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    view->scrollTo(view->model()->index(30, 0), QAbstractItemView::PositionAtTop);
    ClickRow(IDC_SERVERS, 30);
    ASSERT_EQ(ListRows(IDC_PLAYERS), (Rows{{"p29", "29", "9"}}));
    const int scrolled = view->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    QTest::keyClick(Control(IDC_SERVERS), Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    EXPECT_EQ(SelectedIndex(), INT_MAX);
    answerAll();
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 41; }));
    ASSERT_NE(SelectedIndex(), INT_MAX);
    EXPECT_EQ(ntohs(ServerTable.At(SelectedIndex())->address.port), others[29]->Port());
    EXPECT_EQ(SelectedRows(IDC_SERVERS), 1);
    EXPECT_EQ(ListRows(IDC_PLAYERS), (Rows{{"p29", "29", "9"}}));
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
}

// The selected server falls silent after a refresh that started over: once
// the refresh has ended, its selection is given up (its late answer is
// listed, not selected again), and the player list holds the top row's
// players.
TEST_F(MainWindowTest, ASelectedServerThatFallsSilentIsSelectedNoMoreAfterARefreshThatStartsOver) {
    testsupport::Udp quiet;
    ASSERT_NO_FATAL_FAILURE(StartListedWith(quiet, "\\hostname\\Quiet", "16 20 \"q\"\n"));
    std::string request;
    ClickRow(IDC_SERVERS, 1);
    ASSERT_EQ(ListRows(IDC_PLAYERS), (Rows{{"q", "16", "20"}}));

    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
    // Its requests go unanswered until no more come: the last one's wait
    // is over, and the refresh has ended.
    int requests = 0;
    auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] {
        if (quiet.Receive(request, 0)) {
            requests++;
            last = std::chrono::steady_clock::now();
        }
        return requests > 0 && std::chrono::steady_clock::now() - last > std::chrono::milliseconds(800);
    }, 8000));
    EXPECT_EQ(SelectedRows(IDC_SERVERS), 0);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    SendReply(quiet, "\\hostname\\Quiet", "16 20 \"q\"\n");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
    Pump(50);
    EXPECT_EQ(SelectedIndex(), INT_MAX);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
}

TEST_F(MainWindowTest, ListsAreNamedForScreenReaders) {
    StartListed();
    EXPECT_EQ(Control(IDC_SERVERS)->accessibleName(), "Servers");
    EXPECT_EQ(Control(IDC_PLAYERS)->accessibleName(), "Players");
    EXPECT_EQ(Control(IDC_REFRESH)->accessibleName(), "Refresh");
    EXPECT_EQ(ListTitles(IDC_PLAYERS), (std::vector<std::string>{"User", "Frags", "Ping"}));
}

// Size, place, column widths and sorts come back at the next start; a
// damaged settings file is ignored and the window comes up as its template.
TEST_F(MainWindowTest, SizePlaceWidthsAndSortComeBackAfterARestart) {
    testsupport::TempDir home;
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    QWidget* window = WinWidget(MainWindow);
    const QSize firstSize = window->size(), smallest = window->minimumSize();
    const LONG rightGap = PosOf(IDD_MAIN).cx - (PosOf(IDC_PLAYERS).x + PosOf(IDC_PLAYERS).cx);
    // Whole on the test's screen (800 wide), or it would not come back.
    window->setGeometry(QRect(QPoint(10, 40), smallest + QSize(20, 100)));
    auto* view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    Pump(50);  // the layer fits the columns to the new size first
    // Map's width dragged as a person drags it: set from the program, the
    // layer would fit it again.
    QHeaderView* header = view->horizontalHeader();
    const int fitted = header->sectionSize(1);
    const int edge = header->sectionViewportPosition(1) + fitted - 1, middle = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, middle));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, middle));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, middle));
    const int widthMap = header->sectionSize(1);
    ASSERT_EQ(widthMap, fitted + 40);
    ClickTitle(IDC_SERVERS, 2);
    ClickTitle(IDC_SERVERS, 2);
    ClickTitle(IDC_PLAYERS, 1);
    Pump(50);
    const QRect kept = window->geometry();
    const int widthHost = view->horizontalHeader()->sectionSize(0);
    ASSERT_EQ(client.Close(), 0);
    ASSERT_TRUE(std::ifstream(home.File("brisvue/windowpos.ini")).good());

    Client again;
    ASSERT_EQ(again.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    Pump(50);
    window = WinWidget(MainWindow);
    EXPECT_EQ(window->geometry(), kept);
    view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    EXPECT_EQ(view->horizontalHeader()->sectionSize(0), widthHost);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(1), widthMap);
    bool descending = false;
    EXPECT_EQ(SortColumn(IDC_SERVERS, &descending), 2);
    EXPECT_TRUE(descending);
    EXPECT_EQ(SortColumn(IDC_PLAYERS, &descending), 1);
    EXPECT_FALSE(descending);
    // The lists were laid out for the restored size.
    SWP players = PosOf(IDC_PLAYERS);
    EXPECT_EQ(PosOf(IDD_MAIN).cx - (players.x + players.cx), rightGap);
    ASSERT_EQ(again.Close(), 0);

    // Control bytes, a negative size, a broken group and a NUL at the end.
    const char damagedFile[] = "[MainWindow]\nwidth=\x01\x02zz\nheight=-4\n[[[\n";
    home.Write("brisvue/windowpos.ini", std::string(damagedFile, sizeof damagedFile));
    Client damaged;
    ASSERT_EQ(damaged.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    EXPECT_EQ(WinWidget(MainWindow)->size(), firstSize);
    EXPECT_EQ(SortColumn(IDC_SERVERS), -1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(damaged.Close(), 0);
}

// Full Info grows too, its text field filling the window.
TEST_F(MainWindowTest, FullInfoTextFillsItsWindow) {
    StartListed();
    ClickRow(IDC_SERVERS, 0);
    QSize field, grownField, frame;
    EXPECT_TRUE(WithModal(
        "Full Info about Q2 Server", [] { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_INFO), MPVOID); },
        [&](QWidget* info) {
            QWidget* text = info->findChild<QPlainTextEdit*>();
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(info->windowFlags() & Qt::WindowMaximizeButtonHint);
            frame = info->size();
            field = text->size();
            info->resize(frame + QSize(150, 90));
            QTimer::singleShot(50, info, [&, info, text] {
                grownField = text->size();
                QTest::keyClick(info, Qt::Key_Escape);
            });
        }));
    EXPECT_EQ(grownField, field + QSize(150, 90));
}

// Connect, Spectate, Info, RCon, Copy Address and Add to Favourites can act only on a selected server: the
// menu shows them disabled until one is selected. A refresh keeps the selection; one that
// starts over empties the list, and they are disabled until the selected server's answer
// selects its row again.
TEST_F(MainWindowTest, ServerCommandsAreDisabledWhileNoServerIsSelected) {
    StartListed();
    auto openMenu = [] {
        QTest::keyClick(Control(IDC_PLAYERS), Qt::Key_F10, Qt::ShiftModifier);
        Pump(50);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    auto enabled = [](QMenu* menu) {
        std::string state;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) state += action->isEnabled() ? '+' : '-';
        return state;  // Connect, Spectate, Info, RCon, Refresh This Server, Copy Address, Add to Favourites, Add Server, Friends, Sort By, About
    };
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(enabled(menu), "-------++++");
    QTest::keyClick(menu, Qt::Key_Return);  // nothing active: nothing chosen
    menu->hide();
    Pump(20);

    ClickRow(IDC_SERVERS, 0);
    EXPECT_EQ(enabled(menu), "+++++++++++");
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    EXPECT_EQ(enabled(menu), "+++++++++++");
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
    EXPECT_EQ(enabled(menu), "-------++++");
    EXPECT_TRUE(PumpUntil([&] { return enabled(menu) == "+++++++++++"; }));
    EXPECT_FALSE(WindowShown("Full Info about Q2 Server"));
    EXPECT_TRUE(Boxes().empty());
}

// Ctrl+Q closes the window as its close button does, and the program ends
// with 0.
TEST_F(MainWindowTest, CtrlQClosesTheWindow) {
    StartListed();
    QWidget* window = WinWidget(MainWindow);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(Control(IDC_SERVERS), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(client.Close(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// At the first start the main window opens centred on the screen, and Full
// Info and About centred over it, each whole in the screen's free area.
TEST_F(MainWindowTest, WindowsOpenCentredWhenNothingIsKept) {
    StartListed();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect main = WinWidget(MainWindow)->geometry();
    EXPECT_LE((main.center() - area.center()).manhattanLength(), 1);
    EXPECT_TRUE(area.contains(main));
    ClickRow(IDC_SERVERS, 0);
    struct Case {
        const char* title;
        USHORT command;
    } cases[] = {{"Full Info about Q2 Server", IDM_INFO}, {"About", IDM_ABOUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QRect placed;
        const USHORT command = c.command;
        EXPECT_TRUE(WithModal(
            c.title, [command] { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(command), MPVOID); },
            [&](QWidget* window) {
                placed = window->geometry();
                QTest::keyClick(window, Qt::Key_Escape);
            }));
        EXPECT_LE((placed.center() - main.center()).manhattanLength(), 1);
        EXPECT_TRUE(area.contains(placed));
    }
}

}  // namespace
