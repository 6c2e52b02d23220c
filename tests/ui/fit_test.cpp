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
