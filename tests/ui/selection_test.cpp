// SPDX-License-Identifier: GPL-2.0-or-later
// The server list keeps the user's place: the selected server through F5,
// Ctrl+F5 and both in a row, and the selected row where it was on screen
// when a refresh re-sorts the list around it. Real widgets, headless,
// against servers of the test's own on 127.0.0.1.
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

class SelectionTest : public testing::Test {
protected:
    // Starts brisvue against a server of the test's own for each name
    // (names[i] its name) and waits until each has its row and the first
    // refresh has ended.
    void StartWith(const std::vector<std::string>& first) {
        names = first;
        std::string extra;
        for (size_t i = 0; i < names.size(); i++) {
            servers.push_back(std::make_unique<testsupport::Udp>());
            if (i > 0) extra += "Port " + std::to_string(servers.back()->Port()) + "\n";
        }
        // The servers are the Address x Port product, the first port the one
        // Config names.
        ASSERT_EQ(client.Start(Config(servers[0]->Port(), 1, "0", extra)), 0);
        ASSERT_TRUE(AnswerUntil([&] { return ListRows(IDC_SERVERS).size() == names.size(); }));
        ASSERT_TRUE(AnswerUntil([] { return StatusText().rfind("Querying", 0) != 0; }, 10000)) << StatusText();
    }
    // Answers every request that comes with each server's name, until done.
    bool AnswerUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        return PumpUntil([&] {
            std::string request;
            for (size_t i = 0; i < servers.size(); i++)
                while (servers[i]->Receive(request, 0)) SendReply(*servers[i], "\\hostname\\" + names[i], "");
            return done();
        }, timeoutMs);
    }
    // Refreshes as the keys do, and answers until that refresh has ended.
    bool RefreshAndAnswer(Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(Control(IDC_SERVERS), Qt::Key_F5, modifiers);
        Pump(10);  // the key's command is posted: it is carried out by then
        return AnswerUntil([&] { return ListRows(IDC_SERVERS).size() == names.size(); }) &&
               AnswerUntil([] { return StatusText().rfind("Querying", 0) != 0; }, 10000);
    }
    unsigned short SelectedPort() {
        const ServerRecord* selected = SelectedRecord();
        return selected ? ntohs(selected->address.port) : 0;
    }
    static QTableView* View() { return qobject_cast<QTableView*>(Control(IDC_SERVERS)); }
    static int SelectedRow() {
        QModelIndexList rows = View()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    }

    std::vector<std::unique_ptr<testsupport::Udp>> servers;
    std::vector<std::string> names;
    Client client;
};

// Each kind of refresh, and two in a row (the second before the first's
// answers), keeps the selected server selected, with its players shown.
TEST_F(SelectionTest, TheSelectedServerStaysSelectedThroughEveryRefresh) {
    ASSERT_NO_FATAL_FAILURE(StartWith({"one", "two", "three", "four"}));
    struct Case {
        const char* name;
        std::vector<Qt::KeyboardModifiers> keys;  // F5 with each
    };
    const Case cases[] = {
        {"F5", {Qt::NoModifier}},
        {"Ctrl+F5", {Qt::ControlModifier}},
        {"Ctrl+F5 then F5", {Qt::ControlModifier, Qt::NoModifier}},
        {"F5 then Ctrl+F5", {Qt::NoModifier, Qt::ControlModifier}},
        {"F5 twice", {Qt::NoModifier, Qt::NoModifier}},
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickRow(IDC_SERVERS, row);
        const unsigned short chosen = SelectedPort();
        ASSERT_NE(chosen, 0);
        // The keys come right after each other: no answer between them.
        for (size_t k = 0; k + 1 < c.keys.size(); k++) {
            QTest::keyClick(Control(IDC_SERVERS), Qt::Key_F5, c.keys[k]);
            Pump(10);
        }

        ASSERT_TRUE(RefreshAndAnswer(c.keys.back()));
        Pump(50);
        EXPECT_EQ(SelectedPort(), chosen);
        EXPECT_EQ(SelectedRows(IDC_SERVERS), 1);
        row = (row + 1) % 4;
    }
    EXPECT_TRUE(Boxes().empty());
}

// Sorted by Host, a refresh that renames a server below the selected one
// so that it sorts above it moves the selected row one down: the list
// scrolls with it, so that it stays where it was on screen, in sight.
TEST_F(SelectionTest, TheSelectedRowKeepsItsPlaceOnScreenWhenARefreshResortsTheList) {
    std::vector<std::string> first;
    for (int i = 10; i < 50; i++) first.push_back("server " + std::to_string(i));
    ASSERT_NO_FATAL_FAILURE(StartWith(first));
    ClickTitle(IDC_SERVERS, 0);
    QTableView* view = View();
    view->scrollTo(view->model()->index(20, 0), QAbstractItemView::PositionAtTop);
    Pump(50);
    ClickRow(IDC_SERVERS, 23);
    ASSERT_EQ(SelectedRow(), 23);
    const unsigned short chosen = SelectedPort();
    const int placeBefore = view->visualRect(view->model()->index(23, 0)).top();
    ASSERT_GT(view->verticalScrollBar()->value(), 0);

    names[35] = "server 00";  // was below the selected one; now sorts first
    ASSERT_TRUE(RefreshAndAnswer(Qt::NoModifier));
    Pump(50);
    ASSERT_EQ(SelectedPort(), chosen);
    EXPECT_EQ(SelectedRow(), 24) << "the re-sort moved the selected row";
    EXPECT_EQ(view->visualRect(view->model()->index(SelectedRow(), 0)).top(), placeBefore);

    // And back up: the renamed one sorts last again.
    names[35] = "server 99";
    ASSERT_TRUE(RefreshAndAnswer(Qt::NoModifier));
    Pump(50);
    EXPECT_EQ(SelectedRow(), 23);
    EXPECT_EQ(view->visualRect(view->model()->index(SelectedRow(), 0)).top(), placeBefore);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
