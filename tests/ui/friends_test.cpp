// SPDX-License-Identifier: GPL-2.0-or-later
// Friends end to end, against loopback servers of the test's own: the
// notice of a friend newly seen between two refreshes, a clan's pattern,
// the marks as a screen reader hears them, the Friends switch, the player
// list's menu and the dialog's Add, Replace and Remove written whole, and
// friends files that are no list at all read at start without harm.
#include "clientharness.h"
#include "support/privatebus.h"

#include "resources/ids.h"
#include "ui/friends.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;

namespace {

void Command(USHORT id) { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE)); }

QAbstractItemView* View(ULONG id) {
    QWidget* list = Control(id);
    auto* view = qobject_cast<QAbstractItemView*>(list);
    return view ? view : (list ? list->findChild<QAbstractItemView*>() : nullptr);
}

// What a screen reader is told of a row's first cell, besides its text.
std::string Description(ULONG id, int row) {
    QAbstractItemView* view = View(id);
    if (!view || !view->model() || row >= view->model()->rowCount()) return "(no row)";
    return view->model()->data(view->model()->index(row, 0), Qt::AccessibleDescriptionRole).toString().toStdString();
}

// Which icon a row's first cell draws (0: none).
qint64 IconKey(ULONG id, int row) {
    QAbstractItemView* view = View(id);
    if (!view || !view->model() || row >= view->model()->rowCount()) return 0;
    return qvariant_cast<QIcon>(view->model()->data(view->model()->index(row, 0), Qt::DecorationRole)).cacheKey();
}

// A push button posts its command: it is handled once the loop turns.
void Click(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text().remove('&') == text) button->click();
    Pump(20);
}

int Notices() { return LastFriendsNotice(nullptr, nullptr); }

std::string Summary() {
    const char* summary = nullptr;
    LastFriendsNotice(&summary, nullptr);
    return summary;
}

// A server of the test's own on 127.0.0.1: it answers every request with
// its players as they are now.
struct GameServer {
    testsupport::Udp udp;
    std::string host;
    std::string players;
    void Answer() {
        std::string request;
        while (udp.Receive(request, 0))
            SendReply(udp, "\\hostname\\" + host + "\\mapname\\q2dm1\\maxclients\\16", players);
    }
};

class FriendsTest : public testing::Test {
protected:
    void TearDown() override { WinResetSeams(); }
    void Start(const std::string& friends) {
        if (!friends.empty()) WriteFile(friends);
        ASSERT_EQ(client->Start(Config(first.udp.Port(), 1, "0", "Address 127.0.0.1\nPort " +
                                                                     std::to_string(second.udp.Port()) + "\n"),
                                home.Path()),
                  0);
    }
    void WriteFile(const std::string& text) const {
        mkdir(home.File("brisvue").c_str(), 0700);
        home.Write("brisvue/friends", text);
    }
    std::string File() const {
        std::ifstream in(home.File("brisvue/friends"), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // The names in the user's folder that hold "friends": no temporary
    // file is left beside the list.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        DIR* folder = opendir(home.File("brisvue").c_str());
        if (!folder) return names;
        while (dirent* entry = readdir(folder))
            if (strstr(entry->d_name, "friends")) names.push_back(entry->d_name);
        closedir(folder);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Answers until the refresh under way has ended and both servers are listed.
    bool Refreshed() {
        return PumpUntil([&] {
            first.Answer();
            second.Answer();
            return ListRows(IDC_SERVERS).size() == 2 && StatusText().find("Querying") == std::string::npos;
        });
    }
    int RowOf(const std::string& host) {
        Rows rows = ListRows(IDC_SERVERS, 1);
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i][0] == host) return (int)i;
        return -1;
    }

    GameServer first{testsupport::Udp(), "Arena", "5 20 \"Bob\"\n"};
    GameServer second{testsupport::Udp(), "Base", ""};
    testsupport::TempDir home;
    std::unique_ptr<Client> client = std::make_unique<Client>();
};

// One notice per refresh for the friends it newly found, a clan's pattern
// among them; a friend seen again at the next refresh is not told again,
// one who left for a refresh is.
TEST_F(FriendsTest, AFriendJoiningBetweenTwoRefreshesGivesOneNotice) {
    first.players = "5 20 \"Bob\"\n3 30 \"[ABC]Zed\"\n";
    Start("Fred\n[ABC]*\n");
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(Summary(), "[ABC]Zed is playing on Arena (q2dm1, 2 of 16)");

    first.players += "1 40 \"Fred\"\n";
    Command(IDC_REFRESH);
    ASSERT_TRUE(Refreshed());
    ASSERT_TRUE(PumpUntil([] { return Notices() == 2; }));
    EXPECT_EQ(Summary(), "Fred is playing on Arena (q2dm1, 3 of 16)");
    EXPECT_NE(StatusText().find("2 friends playing"), std::string::npos) << StatusText();

    Command(IDC_REFRESH);
    ASSERT_TRUE(Refreshed());
    Pump(50);
    EXPECT_EQ(Notices(), 2) << "the same friends on the same server";

    first.players = "5 20 \"Bob\"\n";
    Command(IDC_REFRESH);
    ASSERT_TRUE(Refreshed());
    first.players = "5 20 \"Bob\"\n1 40 \"Fred\"\n3 30 \"[ABC]Zed\"\n";
    second.players = "2 10 \"fred\"\n";
    Command(IDC_REFRESH);
    ASSERT_TRUE(Refreshed());
    ASSERT_TRUE(PumpUntil([] { return Notices() == 3; }));
    EXPECT_EQ(Summary(), "Fred, [ABC]Zed and 1 more friend are playing");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// The notice goes to the desktop's notification service with its servers
// in the body, once per refresh that finds a friend newly playing; Notify 0
// sends nothing, and the status line counts the friends all the same.
TEST_F(FriendsTest, TheNoticeGoesToTheDesktopUnlessNotifyIsZero) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Start());
    first.players = "1 40 \"Fred\"\n";
    Start("Fred\n");
    ASSERT_TRUE(Refreshed());
    ASSERT_TRUE(PumpUntil([] { return Notices() == 1; }));
    const char* body = nullptr;
    LastFriendsNotice(nullptr, &body);
    EXPECT_EQ(bus.Notifications(1, 5000),
              (std::vector<std::string>{"brisvue|brisvue|Fred is playing on Arena (q2dm1, 1 of 16)|" +
                                        std::string(body) + "|0"}));
    EXPECT_EQ(client->Close(), 0);

    client = std::make_unique<Client>();
    ASSERT_EQ(client->Start(Config(first.udp.Port(), 1, "0", "Notify 0\n"), home.Path()), 0);
    ASSERT_TRUE(PumpUntil([&] {
        first.Answer();
        return StatusText().find("1 friend playing") != std::string::npos;
    }));
    EXPECT_EQ(bus.Notifications(2, 500).size(), 1u) << "Notify 0 sends nothing";
    EXPECT_EQ(client->Close(), 0);
}

// The Host cell names the friends on the server after its other marks; a
// friend's player row has the mark before the name, said "friend"; the
// Friends switch shows only the servers friends play on.
TEST_F(FriendsTest, MarksAreSpokenAndTheSwitchShowsFriendsServersAlone) {
    first.players = "5 20 \"Bob\"\n3 30 \"[ABC]Zed\"\n1 40 \"\xC6red\"\n";  // Fred drawn green
    Start("fred\n[ABC]*\n");
    ASSERT_TRUE(Refreshed());
    int arena = RowOf("Arena"), base = RowOf("Base");
    ASSERT_GE(arena, 0);
    EXPECT_EQ(Description(IDC_SERVERS, arena), "friend: [ABC]Zed, Fred");
    EXPECT_EQ(Description(IDC_SERVERS, base), "");
    ClickRow(IDC_SERVERS, arena);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_PLAYERS).size() == 3; }));
    Rows players = ListRows(IDC_PLAYERS, 1);
    ASSERT_EQ(players[0][0], "Bob");
    for (size_t i = 0; i < players.size(); i++) {
        SCOPED_TRACE(players[i][0]);
        bool isFriend = i > 0;
        EXPECT_EQ(Description(IDC_PLAYERS, (int)i), isFriend ? "friend" : "");
        if (isFriend) {
            EXPECT_NE(IconKey(IDC_PLAYERS, (int)i), IconKey(IDC_PLAYERS, 0));
            EXPECT_EQ(IconKey(IDC_PLAYERS, (int)i), IconKey(IDC_PLAYERS, 1));
        }
    }

    auto* check = qobject_cast<QAbstractButton*>(Control(IDC_FRIENDSONLY));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text().remove('&').toStdString(), "Friends");
    check->click();
    EXPECT_EQ(ListRows(IDC_SERVERS, 1), (Rows{{"Arena"}}));
    check->click();
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 2u);
    // Kept from one run to the next, as the other switches are.
    check->click();
    EXPECT_EQ(client->Close(), 0);
    client = std::make_unique<Client>();
    Start("");
    ASSERT_TRUE(PumpUntil([&] {
        first.Answer();
        second.Answer();
        return ListRows(IDC_SERVERS, 1) == Rows{{"Arena"}};
    }));
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(Control(IDC_FRIENDSONLY))->isChecked());
    EXPECT_EQ(client->Close(), 0);
}

// The player list's menu adds the selected player's plain name and removes
// every line that names them; each change is written at once.
TEST_F(FriendsTest, ThePlayerMenuAddsAndRemovesAFriend) {
    first.players = "5 20 \"Bob\"\n";
    Start("");
    ASSERT_TRUE(Refreshed());
    ClickRow(IDC_SERVERS, RowOf("Arena"));
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_PLAYERS).size() == 1; }));
    ClickRow(IDC_PLAYERS, 0);
    // Shift+F10 in the player list opens its own menu, for the selected player.
    View(IDC_PLAYERS)->setFocus();
    ASSERT_TRUE(PumpUntil([] { return View(IDC_PLAYERS)->hasFocus(); }));
    QTest::keyClick(View(IDC_PLAYERS), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Add to &Friends");
    menu->actions()[0]->trigger();
    menu->hide();
    ASSERT_TRUE(PumpUntil([&] { return File().find("\nBob\n") != std::string::npos; })) << File();
    EXPECT_EQ(Description(IDC_PLAYERS, 0), "friend");
    EXPECT_EQ(Description(IDC_SERVERS, RowOf("Arena")), "friend: Bob");
    EXPECT_NE(StatusText().find("1 friend playing"), std::string::npos) << StatusText();

    ClickRow(IDC_PLAYERS, 0);
    Command(IDM_FRIEND);
    EXPECT_EQ(File().find("Bob"), std::string::npos) << File();
    EXPECT_EQ(Description(IDC_PLAYERS, 0), "");
    EXPECT_EQ(Description(IDC_SERVERS, RowOf("Arena")), "");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"friends"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// A file that can't be written stays as it was, a box says why, and the
// friends are as before: the player is not marked.
TEST_F(FriendsTest, AFileThatCantBeWrittenIsKeptAsItWasAndABoxSaysWhy) {
    Start("Ann\n");
    ASSERT_TRUE(Refreshed());
    ClickRow(IDC_SERVERS, RowOf("Arena"));
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_PLAYERS).size() == 1; }));
    ClickRow(IDC_PLAYERS, 0);
    WinFailNext(SEAM_PRFWRITE, 1);
    Command(IDM_FRIEND);
    EXPECT_EQ(File(), "Ann\n");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("could not be written"), std::string::npos) << Boxes()[0].text;
    EXPECT_EQ(Description(IDC_PLAYERS, 0), "");
    EXPECT_EQ(Description(IDC_SERVERS, RowOf("Arena")), "");
    EXPECT_EQ(client->Close(), 0);
}

// The dialog edits a copy: Add takes the entry's text (refusing a line
// that would mark everyone), Replace the selected line, Remove it; OK
// writes the whole file, Cancel leaves it as it was.
TEST_F(FriendsTest, TheDialogAddsReplacesAndRemovesAndOkWritesTheFile) {
    Start("Ann\nBob\n");
    ASSERT_TRUE(Refreshed());
    std::string refusal;
    EXPECT_TRUE(WithModal("Friends", [] { Command(IDM_FRIENDS); }, [&](QWidget* dialog) {
        QLineEdit* entry = dialog->findChild<QLineEdit*>();
        QListWidget* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        entry->setText("*");
        Click(dialog, "Add");
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().startsWith("Not taken")) refusal = label->text().toStdString();
        EXPECT_EQ(list->count(), 2);
        entry->setText("[ABC]*");
        Click(dialog, "Add");
        EXPECT_EQ(list->count(), 3);
        list->setCurrentRow(0);  // Ann: the entry shows the line
        EXPECT_EQ(entry->text().toStdString(), "Ann");
        entry->setText("Anna");
        Click(dialog, "Replace");
        list->setCurrentRow(1);
        Click(dialog, "Remove");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text().toStdString(), "Anna");
        EXPECT_EQ(list->item(1)->text().toStdString(), "[ABC]*");
        EXPECT_EQ(File(), "Ann\nBob\n") << "nothing written before OK";
        Click(dialog, "OK");
    }));
    EXPECT_EQ(refusal, "Not taken: it would name everyone.");
    const std::string written = File();
    EXPECT_EQ(written.substr(written.find('\n') + 1), "Anna\n[ABC]*\n") << written;
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"friends"}));

    EXPECT_TRUE(WithModal("Friends", [] { Command(IDM_FRIENDS); }, [&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>()->setText("Carl");
        Click(dialog, "Add");
        Click(dialog, "Cancel");
    }));
    EXPECT_EQ(File(), written);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// What lies in the friends file's place is read within its bounds at start,
// and the status line says what was refused; the window never waits on it.
TEST_F(FriendsTest, FilesThatAreNoListAreReadWithinBounds) {
    std::string many;
    for (int i = 0; i < 10000; i++) many += "player" + std::to_string(i) + "\n";
    std::string garbage(4096, '\0');
    for (size_t i = 0; i < garbage.size(); i++) garbage[i] = (char)(i * 131 + 7);
    const struct {
        const char* name;
        std::string text;
        const char* said;
    } cases[] = {
        {"10,000 lines", many, "friends file: 9000 lines refused"},
        {"long lines and a star", std::string(1000, 'x') + "\n*\nBob\n", "friends file: 2 lines refused"},
        {"binary garbage", garbage, "lines refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client = std::make_unique<Client>();
        Start(c.text);
        ASSERT_TRUE(Refreshed());
        EXPECT_NE(StatusText().find(c.said), std::string::npos) << StatusText();
        EXPECT_EQ(client->Close(), 0);
    }
    // A folder and a FIFO in its place: refused at once, said on the status line.
    const std::string path = home.File("brisvue/friends");
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "FIFO");
        unlink(path.c_str());
        rmdir(path.c_str());
        ASSERT_EQ(folder ? mkdir(path.c_str(), 0700) : mkfifo(path.c_str(), 0600), 0);
        client = std::make_unique<Client>();
        Start("");
        ASSERT_TRUE(Refreshed());
        EXPECT_NE(StatusText().find("can't be read"), std::string::npos) << StatusText();
        EXPECT_EQ(client->Close(), 0);
    }
}

}  // namespace
