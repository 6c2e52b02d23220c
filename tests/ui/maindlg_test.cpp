// The main window end to end: start-up and its exit codes, the first
// listing of a real decoyd, Refresh and the timer, the commands, About, and
// closing while replies stream in.
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace uitest;

namespace {

// decoyd's row without its Address and Ping cells.
const Rows DecoyServer = {{"OSP Tourney DM", "q4dm25", "2/255"}};
const Rows DecoyPlayers = {{"Tervo", "10", "22"}, {"Lucky", "-1", "50"}};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoy.Start()); }

    // Starts brisvue against decoyd and waits for its first listing.
    void StartListed(const std::string& interval = "0", int addresses = 1) {
        ASSERT_EQ(client.Start(Config(decoy.Port(), addresses, interval)), 0);
        ASSERT_TRUE(PumpUntil([&] { return (int)ListRows(IDC_SERVERS).size() == addresses; }));
    }

    Decoy decoy;
    Client client;
};

TEST_F(MainWindowTest, ListsDecoydWithItsPlayersAtOnce) {
    StartListed();
    EXPECT_EQ(ListTitles(IDC_SERVERS), (std::vector<std::string>{"Host", "Map", "Users", "Address", "Ping"}));
    EXPECT_EQ(ListTitles(IDC_PLAYERS), (std::vector<std::string>{"User", "Frags", "Ping"}));
    EXPECT_EQ(ListRows(IDC_SERVERS, 3), DecoyServer);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// The selected row goes with the old rows, and the new row of the same
// server is selected again when it answers.
TEST_F(MainWindowTest, RefreshButtonEmptiesBothListsAndListsTheServerAgain) {
    StartListed();
    ClickRow(IDC_SERVERS, 0);
    ASSERT_EQ(SelectedServer(), 0);
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return decoy.Received() == 2; }));
    ASSERT_TRUE(PumpUntil([] { return SelectedServer() == 0; }));
    EXPECT_EQ(ListRows(IDC_SERVERS, 3), DecoyServer);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    EXPECT_EQ(SelectedServer(), 0);
}

TEST_F(MainWindowTest, TimerRefreshesInPlaceOfAddingRows) {
    StartListed("1");
    ASSERT_TRUE(PumpUntil([&] { return decoy.Received() >= 3; }, 10000));
    Pump(300);
    // Three answers, but each refresh emptied the list before its own.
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

TEST_F(MainWindowTest, TwoAnswersFromOneHostGiveTwoRows) {
    StartListed("0", 2);
    EXPECT_EQ(ListRows(IDC_SERVERS, 3), (Rows{DecoyServer[0], DecoyServer[0]}));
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
// is. Connect is active; the menu is loaded once and reused.
TEST_F(MainWindowTest, ContextMenuFromThePointerOverTheServerListOrFromTheKeyboard) {
    StartListed();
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
        EXPECT_EQ(menu->activeAction()->text().remove('&'), "Connect");
        if (!first) first = menu;
        EXPECT_EQ(menu, first);
        menu->hide();
        Pump(20);
    }
}

// A close handled inside a nested modal loop: the timer, commands and
// datagrams that follow it find the configuration and the socket gone and
// do nothing (a datagram is freed unread).
TEST_F(MainWindowTest, MessagesAfterACloseInsideAModalLoopDoNothing) {
    StartListed("1");
    const int32_t listed = ServerTable.Count();
    EXPECT_TRUE(WithModal(
        "About", [] { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), MPVOID); },
        [](QWidget* about) {
            char* text = static_cast<char*>(malloc(64));
            snprintf(text, 64, "127.0.0.1\n\xff\xff\xff\xffprint\n\\hostname\\Late\n");
            WinPostMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
            WinPostMsg(MainWindow, WM_TIMER, MPFROMSHORT(ID_REFRESH_TIMER), MPVOID);
            for (USHORT command : {IDC_REFRESH, IDM_CONNECT, IDM_INFO, IDM_ABOUT})
                WinPostMsg(MainWindow, WM_COMMAND, MPFROMSHORT(command), MPVOID);
            WinPostMsg(MainWindow, UM_DATAGRAM, MPFROMP(text), MPFROMSHORT(27910));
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
    StartListed("0", 3);
    ASSERT_TRUE(PumpUntil([&] { return decoy.Received() == 3; }));
    WinSetMessageBoxHook([](PCSZ, PCSZ text, ULONG) {
        if (std::string(text) == "Bad host lookup.") WinSendMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
        return (BOOL)TRUE;
    });
    SockFailNext(SOCKSEAM_SENDTO, 22 /*EINVAL*/, 1);
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    SockResetSeams();
    EXPECT_EQ(client.Close(), 0);
    Pump(100);
    EXPECT_EQ(decoy.Received(), 3) << "no request after the close";
}

// Closing while replies stream in: nothing crashes, and the replies that
// were still queued are freed (run under the address sanitizer for leaks).
TEST_F(MainWindowTest, ClosingWhileRepliesStreamInIsClean) {
    StartListed();
    std::atomic<bool> flooding{true};
    unsigned short target = ClientPort();
    std::thread flood([&] {
        testsupport::Udp from;
        const std::string reply = std::string("\xff\xff\xff\xffprint\n\\hostname\\Flood\n1 2 \"x\"\n") + '\0';
        while (flooding) from.SendTo(target, reply);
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

}  // namespace
