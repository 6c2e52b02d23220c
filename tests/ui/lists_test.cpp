// SPDX-License-Identifier: GPL-2.0-or-later
// The server and player lists against real replies: selection refills the
// player list, and rows that can't be had are reported or freed.
#include "clientharness.h"

#include "core/serverfacts.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include <climits>

using namespace uitest;

namespace {

const Rows DecoyPlayers = {{"Tervo", "10", "22"}, {"Lucky", "-1", "50"}};

class ListsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoy.Start()); }
    Decoy decoy;
    Client client;
};

// decoyd answers first; a second server of the test's own follows, one
// with a single player, a third without any.
TEST_F(ListsTest, SelectingARowShowsThatServersPlayers) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    testsupport::Udp other;
    SendReply(other, "\\hostname\\Other\\mapname\\base1\\maxclients\\8", "7 30 \"Big Gun\"\n");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
    testsupport::Udp third;
    SendReply(third, "\\hostname\\Empty", "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 3; }));

    // A later answer adds only its row.
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    EXPECT_EQ(ListRows(IDC_SERVERS, 4)[1],
              (std::vector<std::string>{"Other", "base1", "1/8", "127.0.0.1:" + std::to_string(other.Port())}));

    struct Step {
        const char* name;
        int row;
        Rows players;
    };
    const Step steps[] = {
        {"second server", 1, {{"Big Gun", "7", "30"}}},
        {"server without players", 2, {}},
        {"back to decoyd", 0, DecoyPlayers},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ClickRow(IDC_SERVERS, step.row);
        EXPECT_EQ(ListRows(IDC_PLAYERS), step.players);
        EXPECT_EQ(SelectedIndex(), step.row);
    }
}

// The first answer's row can't be allocated: MSG_NO_RECORD_MEMORY names the
// layer's code, the server stays in the table unlisted, and the second
// answer's row carries its true index 1 (so it shows its own players when
// selected).
TEST_F(ListsTest, RowThatCannotBeAllocatedIsReportedAndLaterRowsKeepTheirIndex) {
    WinFailNext(SEAM_ALLOCRECORD, 1);
    Decoy second;
    ASSERT_TRUE(second.Start());
    ASSERT_EQ(client.Start(Config(decoy.Port(), 1, "0", "Port " + std::to_string(second.Port()) + "\n")), 0);
    ASSERT_TRUE(PumpUntil([] { return ServerTable.Count() == 2; }));
    Pump(100);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].title, "Error");
    EXPECT_EQ(Boxes()[0].text, "Don't allocate memory for a container record. ErrId=" + std::to_string(PMERR_REFUSED));
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers) << "the players of the top row, the one listed";
    ClickRow(IDC_SERVERS, 0);
    EXPECT_EQ(SelectedIndex(), 1);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
}

// The failing player row ends the filling: one box, and the players after
// it are not shown.
TEST_F(ListsTest, PlayerRowThatCannotBeAllocatedEndsTheList) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    WinFailNext(SEAM_ALLOCRECORD, 1);
    ClickRow(IDC_SERVERS, 0);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(ListRows(IDC_PLAYERS).empty());
    ShowPlayers(ServerTable.At(0));
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
}

// A record the container refuses to insert is freed again (the address
// sanitizer's leak check sees it otherwise), and the list stays usable.
TEST_F(ListsTest, RefusedInsertionLeavesNoRowAndTheNextAnswerIsListed) {
    WinFailNext(SEAM_INSERTRECORD, 1);
    Decoy second;
    ASSERT_TRUE(second.Start());
    ASSERT_EQ(client.Start(Config(decoy.Port(), 1, "0", "Port " + std::to_string(second.Port()) + "\n")), 0);
    ASSERT_TRUE(PumpUntil([] { return ServerTable.Count() == 2; }));
    Pump(100);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
    // The player list follows the top row, the one listed.
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    EXPECT_TRUE(Boxes().empty());
}

// The Address cell is the address and port each reply came from; the Ping
// cell the round trip the transport measured, in whole milliseconds. Here
// decoyd answers its first request; a server of the test's own on a second
// configured port lets its first request go and answers the repeat, which
// counts from the repeat (about 300 ms after the first); a third that was
// never asked shows no Ping.
TEST_F(ListsTest, AddressAndPingCellsOfEachRow) {
    testsupport::Udp late, stranger;
    ASSERT_EQ(client.Start(Config(decoy.Port(), 1, "0", "Port " + std::to_string(late.Port()) + "\n")), 0);
    std::string request;
    int requests = 0;
    ASSERT_TRUE(PumpUntil([&] { return requests == 2 || (late.Receive(request, 0) && ++requests == 2); }))
        << "the first request and its repeat";
    SendReply(late, "\\hostname\\Late", "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
    SendReply(stranger, "\\hostname\\Stranger", "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 3; }));

    struct Row {
        const char* host;
        unsigned short port;
        bool measured;
    };
    const Row expected[] = {{"OSP Tourney DM", decoy.Port(), true}, {"Late", late.Port(), true},
                            {"Stranger", stranger.Port(), false}};
    Rows rows = ListRows(IDC_SERVERS);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].host);
        ASSERT_EQ(rows[i].size(), 6u);
        EXPECT_EQ(rows[i][0], expected[i].host);
        EXPECT_EQ(rows[i][3], "127.0.0.1:" + std::to_string(expected[i].port));
        const std::string& ping = rows[i][4];
        if (!expected[i].measured) {
            EXPECT_EQ(ping, "");
            continue;
        }
        ASSERT_FALSE(ping.empty());
        EXPECT_EQ(ping.find_first_not_of("0123456789"), std::string::npos) << ping;
        EXPECT_LT(atoi(ping.c_str()), 250) << "a round trip on loopback, from the request answered";
    }

    // Cells of records whose round trip is given.
    struct Case {
        const char* name;
        int32_t ping;
        const char* cell;
    };
    const Case cases[] = {{"measured", 23, "23"}, {"zero", 0, "0"}, {"unknown", -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddReply("\\hostname\\Measured", "", 27910, c.ping);
        EXPECT_EQ(ListRows(IDC_SERVERS).back()[3], "127.0.0.1:27910");
        EXPECT_EQ(ListRows(IDC_SERVERS).back()[4], c.cell);
    }
}

class SortedListsTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        AddReply("\\hostname\\beta\\maxclients\\16", "1 5 \"a\"\n2 6 \"b\"\n3 7 \"c\"\n", 27911, 10000);
        AddReply("\\hostname\\Alpha\\maxclients\\8", "", 27912, 9000);
        AddReply("\\mapname\\nohost\\maxclients\\10", "1 1 \"x\"\n", 27913, -1);
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (const auto& row : ListRows(IDC_SERVERS)) cells.push_back(row[column]);
        return cells;
    }
};

TEST_F(SortedListsTest, TitlesSortByHostUsersAndPingAndReverse) {
    const std::vector<std::string> arrival = {"OSP Tourney DM", "beta", "Alpha", "Unknow"};
    ASSERT_EQ(Column(0), arrival);
    struct Step {
        const char* name;
        int column;
        std::vector<std::string> hosts;
    };
    const Step steps[] = {
        {"host up", 0, {"Alpha", "beta", "OSP Tourney DM", "Unknow"}},
        {"host down", 0, {"OSP Tourney DM", "beta", "Alpha", "Unknow"}},
        {"host: arrival again", 0, arrival},
        {"users up: 0/8 1/10 2/255 3/16", 2, {"Alpha", "Unknow", "OSP Tourney DM", "beta"}},
        {"users down", 2, {"beta", "OSP Tourney DM", "Unknow", "Alpha"}},
        {"users: arrival again", 2, arrival},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ClickTitle(IDC_SERVERS, step.column);
        EXPECT_EQ(Column(0), step.hosts);
    }
    // Ping by value: decoyd's measured round trip on loopback, then 9000
    // before 10000 (a text would put it after); the unmeasured one last.
    ClickTitle(IDC_SERVERS, 4);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"OSP Tourney DM", "Alpha", "beta", "Unknow"}));
    std::vector<std::string> pings = Column(4);
    ExpectPingCell(pings[0], ServerTable.At(0)->ping);
    EXPECT_GE(ServerTable.At(0)->ping, 0);
    EXPECT_EQ(std::vector<std::string>(pings.begin() + 1, pings.end()), (std::vector<std::string>{"9000", "10000", ""}));
    bool descending = true;
    EXPECT_EQ(SortColumn(IDC_SERVERS, &descending), 4);
    EXPECT_FALSE(descending);
}

// Game: "game" when it names one, else "gamename"; sorted as text, the
// servers that name none last both ways.
TEST_F(SortedListsTest, GameColumnNamesTheGameAndSortsTheUnnamedLast) {
    AddReply("\\hostname\\ctf one\\game\\ctf\\gamename\\baseq2", "", 27920, 5);
    AddReply("\\hostname\\base one\\gamename\\baseq2", "", 27921, 5);
    EXPECT_EQ(Column(5), (std::vector<std::string>{"tourney", "", "", "", "ctf", "baseq2"}));
    ClickTitle(IDC_SERVERS, 5);
    EXPECT_EQ(Column(5), (std::vector<std::string>{"baseq2", "ctf", "tourney", "", "", ""}));
    ClickTitle(IDC_SERVERS, 5);
    EXPECT_EQ(Column(5), (std::vector<std::string>{"tourney", "ctf", "baseq2", "", "", ""}));
}

// The chosen order holds for rows that come later, for rows whose server
// answers anew in a refresh, and after a refresh that starts over.
TEST_F(SortedListsTest, LaterRowsAndRefreshesKeepTheOrder) {
    ClickTitle(IDC_SERVERS, 0);
    AddReply("\\hostname\\Gamma", "", 27914, 3);
    AddReply("\\hostname\\aardvark", "", 27915, 3);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"aardvark", "Alpha", "beta", "Gamma", "OSP Tourney DM", "Unknow"}));
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    Pump(50);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 6u) << "a refresh keeps the rows";
    AddReply("\\hostname\\Zulu", "", 27914, 3);  // Gamma's server, renamed
    AddReply("\\hostname\\Echo", "", 27916, 3);
    EXPECT_EQ(Column(0),
              (std::vector<std::string>{"aardvark", "Alpha", "beta", "Echo", "OSP Tourney DM", "Zulu", "Unknow"}));
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    AddReply("\\hostname\\Zulu", "", 27911, 3);
    AddReply("\\hostname\\Echo", "", 27912, 3);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Echo", "OSP Tourney DM", "Zulu"}));
    EXPECT_EQ(SortColumn(IDC_SERVERS), 0);
}

// With nothing selected the player list follows the row the user sees
// first, also when a remembered sort puts a later answer on top; that row
// has the focus frame.
TEST_F(ListsTest, PlayersOfTheTopRowAfterARestartWithARememberedSort) {
    testsupport::TempDir home;
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    ClickTitle(IDC_SERVERS, 0);
    ASSERT_EQ(client.Close(), 0);

    Client again;
    ASSERT_EQ(again.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    ASSERT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
    AddReply("\\hostname\\Alpha", "5 9 \"ace\"\n", 27911, 3);
    AddReply("\\hostname\\Zulu", "7 1 \"zed\"\n", 27912, 3);
    ASSERT_EQ(ListRows(IDC_SERVERS, 1), (Rows{{"Alpha"}, {"OSP Tourney DM"}, {"Zulu"}}));
    EXPECT_EQ(ListRows(IDC_PLAYERS), (Rows{{"ace", "5", "9"}}));
    EXPECT_EQ(SelectedRows(IDC_SERVERS), 0);
    EXPECT_EQ(qobject_cast<QAbstractItemView*>(Control(IDC_SERVERS))->currentIndex().row(), 0);
    EXPECT_EQ(again.Close(), 0);
}

// Every column after the first in view and not cut: each at least as wide
// as its title with the sort arrow (QHeaderView counts the arrow once one
// is shown), all of them inside the list. The first one gives up room.
void ExpectColumnsWhole(ULONG listId) {
    auto* view = qobject_cast<QTableView*>(Control(listId));
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    bool shown = header->isSortIndicatorShown();
    header->setSortIndicatorShown(true);
    for (int column = 1; column < header->count(); column++)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "column " << column;
    header->setSortIndicatorShown(shown);
    int last = header->count() - 1;
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), view->viewport()->width());
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

int HostWidth() {
    return qobject_cast<QTableView*>(Control(IDC_SERVERS))->horizontalHeader()->sectionSize(0);
}

// At the first start the window opens larger than its template, so that
// Host shows 24 characters of an ordinary name with the others whole.
TEST_F(ListsTest, FirstStartShowsTwentyFourCharactersOfHost) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    Pump(50);
    QWidget* window = WinWidget(MainWindow);
    EXPECT_GT(window->width(), window->minimumWidth());
    EXPECT_GT(window->height(), window->minimumHeight());
    const QFontMetrics metrics = Control(IDC_SERVERS)->fontMetrics();
    EXPECT_GE(HostWidth(), metrics.horizontalAdvance("Brisbane Friday Night DM") + 8);
    ExpectColumnsWhole(IDC_SERVERS);
    ExpectColumnsWhole(IDC_PLAYERS);
}

// Host keeps its width across refreshes, also when a short name answers
// first and long ones later; the other columns fitted the first refresh
// and keep that too.
TEST_F(ListsTest, HostKeepsItsWidthAcrossRefreshes) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    AddReply("\\hostname\\Brisbane Friday Night Deathmatch\\mapname\\q2dm1", "", 27911, 3);
    Pump(50);
    auto* header = qobject_cast<QTableView*>(Control(IDC_SERVERS))->horizontalHeader();
    std::vector<int> widths;
    for (int column = 0; column < header->count(); column++) widths.push_back(header->sectionSize(column));
    for (int refresh = 0; refresh < 3; refresh++) {
        SCOPED_TRACE(refresh);
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
        AddReply("\\hostname\\X\\mapname\\a", "", 27912, 3);
        Pump(50);
        AddReply("\\hostname\\A very long host name of a server far away\\mapname\\a long map name", "", 27913, 3);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() >= 2; }));
        Pump(50);
        for (int column = 0; column < header->count(); column++)
            EXPECT_EQ(header->sectionSize(column), widths[size_t(column)]) << "column " << column;
    }
}

// After a restart with a wide Host (the window was wide), a narrower window
// takes the width from Host: Map, Users, Address and Ping stay in view.
TEST_F(ListsTest, NarrowingTakesWidthFromHostFirst) {
    testsupport::TempDir home;
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    QWidget* window = WinWidget(MainWindow);
    window->resize(window->minimumSize() + QSize(30, 0));  // whole on the test's screen, 800 wide
    Pump(50);
    const int wide = HostWidth();
    ASSERT_EQ(client.Close(), 0);

    Client again;
    ASSERT_EQ(again.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    Pump(50);
    EXPECT_EQ(HostWidth(), wide);
    window = WinWidget(MainWindow);
    window->resize(window->minimumSize());
    Pump(50);
    EXPECT_LT(HostWidth(), wide);
    ExpectColumnsWhole(IDC_SERVERS);
    EXPECT_EQ(again.Close(), 0);
}

// With 30 players the player list scrolls, and User gives up the room:
// Frags and Ping keep their titles whole, with the sort arrow too.
TEST_F(ListsTest, PlayerTitlesStayWholeWithThirtyPlayers) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    std::string players;
    for (int i = 0; i < 30; i++) players += std::to_string(i * 7) + " " + std::to_string(100 + i) + " \"player" + std::to_string(i) + "\"\n";
    AddReply("\\hostname\\Full", players, 27911, 3);
    ClickRow(IDC_SERVERS, 1);
    ASSERT_EQ(ListRows(IDC_PLAYERS).size(), 30u);
    ClickTitle(IDC_PLAYERS, 2);
    Pump(50);
    ASSERT_TRUE(qobject_cast<QTableView*>(Control(IDC_PLAYERS))->verticalScrollBar()->isVisible());
    ExpectColumnsWhole(IDC_PLAYERS);
}

TEST_F(SortedListsTest, PlayerListSortsByFragsAsNumbers) {
    ClickRow(IDC_SERVERS, 1);  // beta: frags 1, 2, 3
    AddReply("\\hostname\\Frags", "10 1 \"ten\"\n-3 1 \"minus\"\n2 1 \"two\"\nbad\n", 27920, 1);
    ClickRow(IDC_SERVERS, 4);
    ClickTitle(IDC_PLAYERS, 1);
    EXPECT_EQ(ListRows(IDC_PLAYERS, 2), (Rows{{"minus", "-3"}, {"two", "2"}, {"ten", "10"}, {"Unknow", "Unknow"}}));
    ClickTitle(IDC_PLAYERS, 1);
    EXPECT_EQ(ListRows(IDC_PLAYERS, 2), (Rows{{"ten", "10"}, {"two", "2"}, {"minus", "-3"}, {"Unknow", "Unknow"}}));
    // Another server's players come in the same order.
    ClickRow(IDC_SERVERS, 1);
    EXPECT_EQ(ListRows(IDC_PLAYERS, 2), (Rows{{"c", "3"}, {"b", "2"}, {"a", "1"}}));
}

// A long host name is cut in its cell and shown whole as a tooltip.
TEST_F(ListsTest, ACutHostNameShowsWholeAsATooltip) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    const std::string name = "Saturday LAN Party - Main Hall - Counter-Strike and Quake II all night long";
    AddReply("\\hostname\\" + name, "", 27911, 5);
    Pump(50);
    auto* view = qobject_cast<QAbstractItemView*>(Control(IDC_SERVERS));
    ASSERT_NE(view, nullptr);
    QPoint at = view->visualRect(view->model()->index(1, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), name);
}

}  // namespace

namespace {

// The Host cell shows one icon: each sum of the lock (the server's
// needpass), the star, the redial and the friend (the window's marks) has
// one of its own, and no mark shows none.
TEST_F(ListsTest, EachSumOfTheMarksHasAnIconOfItsOwn) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ServerRecord open = {}, locked = {};
    open.facts.needpass = 0;
    locked.facts.needpass = 1;
    EXPECT_EQ(HostMark(&open, 0), nullptr);
    std::vector<HPOINTER> icons;
    for (unsigned sum = 1; sum < 16; sum++) {
        SCOPED_TRACE(sum);
        unsigned marks = ((sum & 2) ? SERVER_MARK_FAVOURITE : 0) | ((sum & 4) ? SERVER_MARK_REDIAL : 0) |
                         ((sum & 8) ? SERVER_MARK_FRIEND : 0);
        HPOINTER icon = HostMark((sum & 1) ? &locked : &open, marks);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(std::count(icons.begin(), icons.end(), icon), 0);
        EXPECT_EQ(icon, WinLoadPointer(HWND_DESKTOP, 0, ID_MARKS + sum));
        icons.push_back(icon);
    }
    // The full mark belongs to the Users cell: it adds no icon.
    EXPECT_EQ(HostMark(&open, SERVER_MARK_FULL), nullptr);
    EXPECT_EQ(client.Close(), 0);
}

// Pixels the game's green could be: green well above red and blue, which
// the desktop's black, grey, white and selection blue are not.
bool Greenish(QRgb pixel) { return qGreen(pixel) > qRed(pixel) + 50 && qGreen(pixel) > qBlue(pixel) + 20; }

// Where in a cell the green pixels lie: their count and the rightmost x, in
// the viewport; dark (text) pixels to the right of limit are counted too.
struct GreenFound {
    int green = 0;
    int rightmost = -1;
    int plainBeyond = 0;
};

GreenFound FindGreen(const QImage& image, QRect cell, int limit, QRgb background) {
    GreenFound found;
    for (int y = cell.top(); y <= cell.bottom(); y++)
        for (int x = cell.left(); x <= cell.right(); x++) {
            QRgb pixel = image.pixel(x, y);
            if (Greenish(pixel)) {
                found.green++;
                found.rightmost = std::max(found.rightmost, x);
            } else if (x > limit && pixel != background && !Greenish(pixel)) {
                found.plainBeyond++;
            }
        }
    return found;
}

}  // namespace

// "[Bot]" in green (DB C2 EF F4 DD) before a plain " Arena": the cell reads
// "[Bot] Arena" (also to a screen reader), and the list draws green pixels
// over "[Bot]" alone, plain or selected; a green player name likewise.
TEST_F(ListsTest, AGreenNameReadsPlainAndIsDrawnGreenWhereItWasGreen) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    AddReply("\\hostname\\\xDB\xC2\xEF\xF4\xDD Arena\\mapname\\q2dm1", "3 20 \"\xC6red\"\n", 27911, 5);
    Pump(50);
    ASSERT_EQ(ListRows(IDC_SERVERS, 2)[1], (std::vector<std::string>{"[Bot] Arena", "q2dm1"}));
    auto* view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    ASSERT_NE(view, nullptr);
    QModelIndex host = view->model()->index(1, 0);
    EXPECT_EQ(host.data(Qt::AccessibleTextRole).toString().toStdString(), "[Bot] Arena");
    const QFontMetrics metrics = view->fontMetrics();
    QRect cell = view->visualRect(host);
    // The run ends where "[Bot]" ends: after the icon's room and the margins.
    int limit = cell.left() + view->iconSize().width() + 12 + metrics.horizontalAdvance("[Bot]");
    QRgb base = view->palette().color(QPalette::Base).rgb();

    QImage plain = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    GreenFound unselected = FindGreen(plain, cell, limit, base);
    EXPECT_GT(unselected.green, 10);
    EXPECT_LE(unselected.rightmost, limit);
    EXPECT_GT(unselected.plainBeyond, 10) << "\" Arena\" in the text colour";
    EXPECT_EQ(FindGreen(plain, view->visualRect(view->model()->index(1, 1)), INT_MAX, base).green, 0)
        << "a map with no green";

    ClickRow(IDC_SERVERS, 1);
    Pump(50);
    QImage selected = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    GreenFound chosen = FindGreen(selected, cell, limit, view->palette().color(QPalette::Highlight).rgb());
    EXPECT_GT(chosen.green, 10);
    EXPECT_LE(chosen.rightmost, limit);

    ASSERT_EQ(ListRows(IDC_PLAYERS, 1), (Rows{{"Fred"}}));
    auto* players = qobject_cast<QTableView*>(Control(IDC_PLAYERS));
    QImage list = players->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect name = players->visualRect(players->model()->index(0, 0));
    GreenFound player = FindGreen(list, name, name.left() + 8 + metrics.horizontalAdvance("F"),
                                  players->palette().color(QPalette::Base).rgb());
    EXPECT_GT(player.green, 3);
    EXPECT_GT(player.plainBeyond, 3) << "\"red\" in the text colour";
}

// A green name too long for its cell is cut with "..." as any other, and
// its tooltip is the whole plain text.
TEST_F(ListsTest, ALongGreenNameIsCutAndWholeInItsTooltip) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    std::string bytes(255, '\xC8');  // 255 green H, no NUL after them in the reply
    AddReply("\\mapname\\q2dm1\\hostname\\" + bytes, "", 27911, 5);
    Pump(50);
    auto* view = qobject_cast<QTableView*>(Control(IDC_SERVERS));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(ListRows(IDC_SERVERS, 1)[1][0], std::string(255, 'H'));
    QRect cell = view->visualRect(view->model()->index(1, 0));
    QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    GreenFound found = FindGreen(image, cell, cell.right() - view->fontMetrics().horizontalAdvance("...") - 8,
                                 view->palette().color(QPalette::Base).rgb());
    EXPECT_GT(found.green, 10);
    EXPECT_GT(found.plainBeyond, 0) << "the dots, in the text colour";
    EXPECT_LT(found.rightmost, cell.right());
    QPoint at = cell.center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), std::string(255, 'H'));
}

// Sorting by Host reads the plain text: a green "aardvark" sorts first, as
// it reads, where its raw bytes would have put it last.
TEST_F(SortedListsTest, HostSortsByThePlainText) {
    AddReply("\\hostname\\\xE1\xE1rdvark", "", 27914, 5);
    Pump(50);
    ClickTitle(IDC_SERVERS, 0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"aardvark", "Alpha", "beta", "OSP Tourney DM", "Unknow"}));
}
