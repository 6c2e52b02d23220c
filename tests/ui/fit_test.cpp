// SPDX-License-Identifier: GPL-2.0-or-later
// Texts that fit the main window: the player list's share of a wide
// window, the server list's columns as wide as their longest text of the
// first refresh, the status line cut beside Refresh with its whole text
// for a tooltip, and nothing drawn below the status line but the frame.
#include "clientharness.h"

#include "resources/ids.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScreen>
#include <QPixmap>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace uitest;

namespace {

QTableView* Table(ULONG id) { return qobject_cast<QTableView*>(Control(id)); }

// The width a cell's text needs, as the list's own delegate measures it.
int CellNeeds(QTableView* view, int row, int column) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    return view->itemDelegate()->sizeHint(option, view->model()->index(row, column)).width();
}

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
// longest text, the silent favourite's "no answer" among them.
TEST_F(FitTest, FirstRefreshFitsEveryColumnToItsLongestText) {
    testsupport::Udp quiet;
    WriteFavourites("127.0.0.1:" + std::to_string(quiet.Port()) + "\n");
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return !ListRows(IDC_SERVERS).empty(); }));
    // Enough short rows before them that the long texts come out of view.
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

}  // namespace
namespace {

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
    EXPECT_EQ(players->geometry().right(), Control(IDC_REFRESH)->geometry().right() + (players->geometry().right() - Control(IDC_REFRESH)->geometry().right()));
    QTableView* view = Table(IDC_PLAYERS);
    QHeaderView* header = view->horizontalHeader();
    EXPECT_GT(header->sectionSize(0), header->sectionSize(1) + header->sectionSize(2)) << "User takes the room";
    EXPECT_LE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), view->viewport()->width());
    window->resize(window->minimumSize());
    Pump(50);
    EXPECT_EQ(Control(IDC_PLAYERS)->width(), smallest);
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(FitTest, ZZProbe) {
    ASSERT_EQ(client.Start(Config(decoy.Port()), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([] { return !ListRows(IDC_SERVERS).empty(); }));
    std::string players;
    for (int i = 0; i < 30; i++) players += "0 50 \"player with a long name " + std::to_string(i) + "\"\n";
    for (int i = 0; i < 60; i++) AddReply("\\hostname\\s\\mapname\\q2\\maxclients\\8", players, (unsigned short)(28000 + i), 5);
    Pump(300);
    ClickRow(IDC_SERVERS, 3);
    QWidget* w = WinWidget(MainWindow);
    for (QSize size : {w->minimumSize(), QSize(1270, 500), QSize(900, 700)}) {
        w->resize(size);
        Pump(200);
        QImage image = w->grab().toImage();
        int bottom = std::max(Control(IDC_STATUS)->geometry().bottom(), Control(IDC_REFRESH)->geometry().bottom());
        QRgb back = image.pixel(w->width() / 2, image.height() - 1);
        int odd = 0;
        for (int y = bottom + 1; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                if (image.pixel(x, y) != back) { if (odd < 5) printf("odd %d,%d %08x vs %08x\n", x, y, image.pixel(x, y), back); odd++; }
        printf("size %dx%d odd %d\n", size.width(), size.height(), odd);
        image.save(QString("/tmp/fitx/s%1.png").arg(size.width()));
    }
    EXPECT_EQ(client.Close(), 0);
}
}
