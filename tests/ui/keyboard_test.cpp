// SPDX-License-Identifier: GPL-2.0-or-later
// The main window from the keyboard: Ctrl+C and Ctrl+Shift+C in the server
// list, Shift+F5 (Refresh This Server), Home and End, the popup menu's
// texts and mnemonics, Sort By; and what the window says of itself (its
// title, About, its role to screen readers).
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace uitest;

namespace {

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(decoy.Start());
        ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        for (int i = 0; i < 2; i++) {
            testsupport::Udp other;
            // The map in Quake's green: "q2dm0" with the high bit set on "q2".
            SendReply(other, "\\hostname\\Green " + std::to_string(i) + "\\mapname\\\xF1\xB2" + "dm" + std::to_string(i), "");
            ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == size_t(i) + 2; }));
        }
        QGuiApplication::clipboard()->setText("left by the test");
        Pump(50);
    }
    void TearDown() override { EXPECT_EQ(client.Close(), 0); }

    static std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
    static QTableView* Servers() { return qobject_cast<QTableView*>(Control(IDC_SERVERS)); }
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Servers(), Qt::Key(key), modifiers);
        Pump(50);
    }
    static int SelectedRow() {
        QModelIndexList rows = Servers()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    }
    // Opens the popup menu from the keyboard, as the menu key does.
    static QMenu* OpenMenu() {
        QWidget* viewport = Servers()->viewport();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), viewport->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(viewport, &request);
        Pump(50);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    Decoy decoy;
    Client client;
};

// The keys of the server list, each with what it must do.
TEST_F(KeyboardTest, KeysOfTheServerList) {
    ClickRow(IDC_SERVERS, 0);
    const std::string address = "127.0.0.1:" + std::to_string(decoy.Port());
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), address) << "Ctrl+C copies the address as Copy Address does";

    // The row's texts, tab-separated, as the row shows them.
    const std::vector<std::string> row = ListRows(IDC_SERVERS)[0];
    std::string expected;
    for (size_t i = 0; i < row.size(); i++) expected += (i ? "\t" : "") + row[i];
    Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Clipboard(), expected);
    EXPECT_EQ(Clipboard().rfind("OSP Tourney DM\tq4dm25\t2/255\t" + address + "\t", 0), 0u) << Clipboard();

    // A green map is copied as it reads, never as its bytes.
    ClickRow(IDC_SERVERS, 1);
    Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Clipboard().rfind("Green 0\tq2dm0\t", 0), 0u) << Clipboard();

    // The filter's words keep Ctrl+C for their own text.
    auto* words = qobject_cast<QLineEdit*>(Control(IDC_FILTER));
    ASSERT_NE(words, nullptr);
    words->setFocus();
    QTest::keyClicks(words, "zz");
    words->selectAll();
    QTest::keyClick(words, Qt::Key_C, Qt::ControlModifier);
    Pump(50);
    EXPECT_EQ(Clipboard(), "zz");
    words->clear();
    Pump(400);  // the filter's pause, so that every row is shown again

    Servers()->setFocus();
    Key(Qt::Key_End);
    EXPECT_EQ(SelectedRow(), 2) << "End goes to the last server";
    Key(Qt::Key_Home);
    EXPECT_EQ(SelectedRow(), 0) << "Home goes to the first server";
    EXPECT_TRUE(Boxes().empty());
}

// Shift+F5 asks the selected server alone, once, and its answer updates
// its row. (While a refresh runs, the server is one of its targets: it is
// asked by it.)
TEST_F(KeyboardTest, ShiftF5AsksTheSelectedServerAlone) {
    ASSERT_TRUE(PumpUntil([] { return StatusText().rfind("Querying", 0) != 0; }, 10000)) << StatusText();
    ClickRow(IDC_SERVERS, 0);
    const int before = decoy.Received();
    Key(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return decoy.Received() > before; }));
    Pump(300);
    EXPECT_EQ(decoy.Received(), before + 1) << "the one server, asked once";
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 3u);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_FALSE(RowGreyed(0));
    EXPECT_TRUE(Boxes().empty());
}

// Shift+F5 on a server that stays silent greys its row, "no answer", once
// the wait a refresh gives is over; it stays listed.
TEST_F(KeyboardTest, ShiftF5OnASilentServerGreysItsRow) {
    ASSERT_TRUE(PumpUntil([] { return StatusText().rfind("Querying", 0) != 0; }, 10000)) << StatusText();
    testsupport::Udp quiet;
    SendReply(quiet, "\\hostname\\Quiet", "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 4; }));
    ClickRow(IDC_SERVERS, 3);
    ASSERT_EQ(ListRows(IDC_SERVERS)[3][0], "Quiet");
    ASSERT_FALSE(RowGreyed(3));
    Key(Qt::Key_F5, Qt::ShiftModifier);
    std::string request;
    EXPECT_TRUE(quiet.Receive(request, 2000)) << "asked";
    ASSERT_TRUE(PumpUntil([] { return RowGreyed(3); }, 10000));
    EXPECT_EQ(ListRows(IDC_SERVERS)[3][4], "no answer");
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_TRUE(Boxes().empty());
}

// Every item of the popup menu has a mnemonic of its own, and the texts
// are the ones agreed for the menu; Sort By sorts as the column titles do.
TEST_F(KeyboardTest, PopupMenuMnemonicsAndSortBy) {
    ClickRow(IDC_SERVERS, 0);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> texts;
    std::set<QChar> mnemonics;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        QString text = action->text();
        texts.push_back(text.toStdString());
        int amp = text.indexOf('&');
        ASSERT_GE(amp, 0) << text.toStdString() << " has no mnemonic";
        EXPECT_TRUE(mnemonics.insert(text[amp + 1].toLower()).second) << text.toStdString() << " shares its mnemonic";
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"&Connect\tEnter", "S&pectate\tCtrl+Enter", "&Info", "&RCon...\tCtrl+R",
                                               "Refresh &This Server\tShift+F5", "Copy &Address\tCtrl+C",
                                               "Add to &Favourites", "Add &Server...\tInsert", "Frie&nds...",
                                               "Sort &By", "Ab&out"}));
    QMenu* sortBy = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu()) sortBy = action->menu();
    ASSERT_NE(sortBy, nullptr);
    std::vector<std::string> columns;
    for (QAction* action : sortBy->actions()) columns.push_back(action->text().toStdString());
    EXPECT_EQ(columns, (std::vector<std::string>{"&Host", "&Map", "&Users", "&Address", "&Ping", "&Game"}));

    // Chosen as a person chooses it: the submenu's item, Enter.
    struct Step {
        const char* name;
        int item;  // in Sort By
        int column;
        bool descending;
    };
    const Step steps[] = {{"map", 1, 1, false}, {"map again", 1, 1, true}, {"host", 0, 0, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        sortBy->actions()[step.item]->trigger();
        menu->hide();
        Pump(50);
        bool descending = !step.descending;
        EXPECT_EQ(SortColumn(IDC_SERVERS, &descending), step.column);
        EXPECT_EQ(descending, step.descending);
    }
    EXPECT_EQ(ListRows(IDC_SERVERS, 1), (Rows{{"Green 0"}, {"Green 1"}, {"OSP Tourney DM"}}));
}

// The window is Brisvue, a frame to screen readers; About names the build's
// version as --version prints it.
TEST_F(KeyboardTest, TheWindowIsBrisvueAndAboutNamesTheVersion) {
    QWidget* window = WinWidget(MainWindow);
    EXPECT_EQ(window->windowTitle().toStdString(), "Brisvue");
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Window);
    std::vector<std::string> texts;
    bool aboutIsDialog = false;
    EXPECT_TRUE(WithModal(
        "About", [] { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), MPVOID); },
        [&](QWidget* about) {
            for (QLabel* label : about->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(about);
            aboutIsDialog = box && box->role() == QAccessible::Dialog;
            QTest::keyClick(about, Qt::Key_Escape);
        }));
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string("Brisvue ") + BRISVUE_VERSION);
    EXPECT_EQ(texts[1], "Finds Quake II servers on your network and on the internet");
    EXPECT_EQ(texts[2], "Thank you for selecting Brisvue !");
    EXPECT_TRUE(aboutIsDialog);
}

}  // namespace
