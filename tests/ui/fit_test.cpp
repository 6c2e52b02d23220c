// SPDX-License-Identifier: GPL-2.0-or-later
// Texts that fit the main window: the server list's columns as wide as
// their longest text of the first refresh, the player list's share of a
// wide window, the status line cut beside Refresh with its whole text for
// screen readers and a bounded tooltip, and nothing drawn below the status
// line but the frame.
#include "clientharness.h"

#include "resources/ids.h"
#include "ui/maindlg.h"
#include "ui/statusline.h"
#include "window/pmtest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace uitest;

namespace {

QTableView* Table(ULONG id) { return qobject_cast<QTableView*>(Control(id)); }

// The width a cell's text needs, as the list's own delegate measures it.
int CellNeeds(QTableView* view, int row, int column) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    return view->itemDelegate()->sizeHint(option, view->model()->index(row, column)).width();
}

// A port bound on 127.0.0.1 and not listening: a list there can't connect.
class ClosedPort {
public:
    ClosedPort() {
        s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (s >= 0) close(s);
    }
    int s = -1;
    unsigned short port = 0;
};

class FitTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoy.Start()); }
    void WriteFavourites(const std::string& text) const {
        mkdir(home.File("brisvue").c_str(), 0700);
        home.Write("brisvue/favourites", text);
    }
    Decoy decoy;
    testsupport::TempDir home;
    Client client;
};

// The first refresh fits Map, Users, Address, Ping and Game to their
// longest text, also in rows out of sight, the silent favourite's "no
// answer" among them.
TEST_F(FitTest, FirstRefreshFitsEveryColumnToItsLongestText) {
    testsupport::Udp quiet;
    WriteFavourites("127.0.0.1:" + std::to_string(quiet.Port()) + "\n");
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return !ListRows(IDC_SERVERS).empty(); }));
    // Enough short rows before them that the long texts come out of sight.
    for (int i = 0; i < 40; i++) AddReply("\\hostname\\s\\mapname\\q2\\maxclients\\8", "", (unsigned short)(28000 + i), 5);
    Pump(50);
    std::string players;
    for (int i = 0; i < 16; i++) players += "0 50 \"p" + std::to_string(i) + "\"\n";
    AddReply("\\hostname\\Arena\\mapname\\ra2map1\\maxclients\\16\\gamename\\Rocket Arena 2", players, 27911, 1234);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 43 && RowGreyed(42); }, 10000));
    Pump(50);
    QTableView* view = Table(IDC_SERVERS);
    ASSERT_NE(view, nullptr);
    Rows rows = ListRows(IDC_SERVERS);
    for (int column = 1; column < view->model()->columnCount(); column++)
        for (int row = 0; row < view->model()->rowCount(); row++) {
            SCOPED_TRACE(rows[size_t(row)][size_t(column)]);
            EXPECT_GE(view->horizontalHeader()->sectionSize(column), CellNeeds(view, row, column)) << "column " << column;
        }
    EXPECT_EQ(client.Close(), 0);
}


// The player list takes its share of a wide window, User what Frags and Ping
// leave; the smallest window keeps the template's widths.
TEST_F(FitTest, PlayerListTakesItsShareOfAWideWindow) {
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_PLAYERS).size() == 2; }));
    QWidget* window = WinWidget(MainWindow);
    window->resize(window->minimumSize());
    Pump(50);
    const int smallest = Control(IDC_PLAYERS)->width();
    const int gap = Control(IDC_PLAYERS)->x() - Control(IDC_SERVERS)->geometry().right();
    window->resize(1270, 600);
    Pump(50);
    QWidget* servers = Control(IDC_SERVERS);
    QWidget* players = Control(IDC_PLAYERS);
    const int room = servers->width() + players->width();
    EXPECT_GE(players->width(), room * 3 / 10 - 1);
    EXPECT_LE(players->width(), room * 3 / 10 + 1);
    EXPECT_EQ(players->x() - servers->geometry().right(), gap) << "the lists keep their gap";
    QTableView* view = Table(IDC_PLAYERS);
    QHeaderView* header = view->horizontalHeader();
    EXPECT_GT(header->sectionSize(0), header->sectionSize(1) + header->sectionSize(2)) << "User takes the room";
    EXPECT_LE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), view->viewport()->width());
    window->resize(window->minimumSize());
    Pump(50);
    EXPECT_EQ(Control(IDC_PLAYERS)->width(), smallest);
    EXPECT_EQ(client.Close(), 0);
}


// A hundred lists that can't connect: the line says the first twenty in
// words and counts the rest, and is cut with "..." before Refresh; its
// whole text is what a screen reader reads; the tooltip has a line for
// each phrase, libcurl's text after the sources' words.
TEST_F(FitTest, AHundredFailingSourcesAreCutAndTheirTooltipIsBounded) {
    ClosedPort closed;
    ASSERT_NE(closed.port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(closed.port) + "/";
    std::string lists;
    for (int i = 0; i < 100; i++) lists += "ServerList " + base + std::to_string(i) + "\n";
    ASSERT_EQ(client.Start(Config(decoy.Port(), 1, "0", lists + "MasterTimeout 2\n"), home.Path()), 0);
    const std::string first = "1 server, 2 players; " + base + "0: can't connect";
    ASSERT_TRUE(PumpUntil([&] { return StatusText().rfind(first, 0) == 0; }, 10000)) << StatusText();
    auto* label = qobject_cast<QLabel*>(Control(IDC_STATUS));
    ASSERT_NE(label, nullptr);
    const std::string line = StatusText();
    EXPECT_EQ(label->accessibleName().toStdString(), line);
    EXPECT_EQ(line.find("Failed to connect"), std::string::npos) << "libcurl's text stays in the tooltip";
    EXPECT_NE(line.find(base + "19: can't connect; 80 more sources with problems"), std::string::npos) << line;
    EXPECT_LT(label->geometry().right(), Control(IDC_REFRESH)->geometry().left());
    EXPECT_NE(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width()),
              label->text()) << "drawn cut";

    const std::string tip = label->toolTip().toStdString();
    EXPECT_LE(tip.size(), size_t(STATUS_TIP_LIMIT));
    std::vector<std::string> lines;
    for (size_t at = 0, end; at <= tip.size(); at = end + 1) {
        end = tip.find('\n', at);
        if (end == std::string::npos) end = tip.size();
        lines.push_back(tip.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), size_t(1 + STATUS_SOURCES_NAMED + 1)) << tip;
    EXPECT_EQ(lines[0], "1 server, 2 players");
    EXPECT_EQ(lines[1].rfind(base + "0: can't connect (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("onnect"), lines[1].rfind("onnect")) << "libcurl's words after ours: " << lines[1];
    EXPECT_EQ(lines.back(), "80 more sources with problems");
    EXPECT_EQ(label->accessibleDescription(), label->toolTip());
    EXPECT_EQ(client.Close(), 0);
}

// Below the status line and Refresh the window shows only its own
// background, at its smallest, at a wide and at a tall size, with lists
// that scroll.
TEST_F(FitTest, NothingIsDrawnBelowTheStatusLine) {
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return !ListRows(IDC_SERVERS).empty(); }));
    std::string players;
    for (int i = 0; i < 30; i++) players += "0 50 \"a player with a long name " + std::to_string(i) + "\"\n";
    for (int i = 0; i < 60; i++) AddReply("\\hostname\\s\\mapname\\q2\\maxclients\\32", players, (unsigned short)(28000 + i), 5);
    ClickRow(IDC_SERVERS, 3);
    QWidget* window = WinWidget(MainWindow);
    for (QSize size : {window->minimumSize(), QSize(1270, 500), QSize(900, 700)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        Pump(50);
        QImage image = window->grab().toImage();
        int below = std::max(Control(IDC_STATUS)->geometry().bottom(), Control(IDC_REFRESH)->geometry().bottom()) + 1;
        ASSERT_LT(below, image.height());
        QRgb background = window->palette().color(window->backgroundRole()).rgb();
        int drawn = 0;
        for (int y = below; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++) drawn += image.pixel(x, y) != background;
        EXPECT_EQ(drawn, 0);
    }
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
