// The server and player lists against real replies: selection refills the
// player list, and rows that can't be had are reported or freed.
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <gtest/gtest.h>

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
    SendReply(other, "\\hostname\\Empty", "");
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
        EXPECT_EQ(SelectedServer(), step.row);
    }
}

TEST_F(ListsTest, NoSelectionAfterARefresh) {
    ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    ClickRow(IDC_SERVERS, 0);
    ASSERT_EQ(SelectedServer(), 0);
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    EXPECT_EQ(SelectedServer(), INT_MAX);
    EXPECT_TRUE(ListRows(IDC_PLAYERS).empty());
}

// The first answer's row can't be allocated: message 22 names the layer's
// code, the server stays in the table unlisted, and the second answer's row
// carries its true index 1 (so it shows its own players when selected).
TEST_F(ListsTest, RowThatCannotBeAllocatedIsReportedAndLaterRowsKeepTheirIndex) {
    WinFailNext(SEAM_ALLOCRECORD, 1);
    ASSERT_EQ(client.Start(Config(decoy.Port(), 2)), 0);
    ASSERT_TRUE(PumpUntil([] { return ServerTable.Count() == 2; }));
    Pump(100);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].title, "Error");
    EXPECT_EQ(Boxes()[0].text, "Don't allocate memory for a container record. ErrId=" + std::to_string(PMERR_REFUSED));
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
    EXPECT_TRUE(ListRows(IDC_PLAYERS).empty());
    ClickRow(IDC_SERVERS, 0);
    EXPECT_EQ(SelectedServer(), 1);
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
    ShowPlayers(0);
    EXPECT_EQ(ListRows(IDC_PLAYERS), DecoyPlayers);
}

// A record the container refuses to insert is freed again (the address
// sanitizer's leak check sees it otherwise), and the list stays usable.
TEST_F(ListsTest, RefusedInsertionLeavesNoRowAndTheNextAnswerIsListed) {
    WinFailNext(SEAM_INSERTRECORD, 1);
    ASSERT_EQ(client.Start(Config(decoy.Port(), 2)), 0);
    ASSERT_TRUE(PumpUntil([] { return ServerTable.Count() == 2; }));
    Pump(100);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
    // The unlisted first server does not fill the player list either.
    EXPECT_TRUE(ListRows(IDC_PLAYERS).empty());
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
