// SPDX-License-Identifier: GPL-2.0-or-later
// The filter row against real replies: words that find a map or a player,
// the switches and Ping under, rows that arrive while a filter holds, the
// counts in the status line, the marks of locked and full servers, and
// input no one should type but someone will.
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace uitest;

namespace {

std::vector<std::string> Hosts() {
    std::vector<std::string> hosts;
    for (const auto& row : ListRows(IDC_SERVERS, 1)) hosts.push_back(row[0]);
    return hosts;
}

std::string Status() {
    auto* label = qobject_cast<QLabel*>(Control(IDC_STATUS));
    return label ? label->text().toStdString() : "";
}

QLineEdit* Entry(ULONG id) { return qobject_cast<QLineEdit*>(Control(id)); }
QCheckBox* Box(ULONG id) { return qobject_cast<QCheckBox*>(Control(id)); }

// Types into an entry as a person would and waits for the lists to follow.
void Type(ULONG id, const std::string& text) {
    QLineEdit* entry = Entry(id);
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, QString::fromStdString(text));
}

// Makes decoyd (the one server of the configuration) the one favourite of
// the user whose folder is home.
void DecoyIsAFavourite(const testsupport::TempDir& home, unsigned short port) {
    mkdir(home.File("brisvue").c_str(), 0700);
    home.Write("brisvue/favourites", "127.0.0.1:" + std::to_string(port) + "\n");
}

// The pause after typing has passed and its timer has run.
void AfterThePause() { Pump(400); }

// The window made the active one and the focus put in the server list, then
// Ctrl+F pressed there: the list, or null when the window did not become active.
QWidget* CtrlFFromTheList() {
    QWidget* window = WinWidget(MainWindow);
    QApplication::setActiveWindow(window);
    if (!PumpUntil([&] { return QApplication::activeWindow() == window; })) return nullptr;
    QWidget* list = Control(IDC_SERVERS);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    return list;
}

// The servers of these tests: decoyd (q4dm25, Tervo and Lucky, 255 places,
// measured ping) and six of the test's own that answer without being asked
// (no ping).
struct Server {
    const char* info;
    const char* players;
};
const Server Servers[] = {
    {"\\hostname\\Base One\\mapname\\base1\\maxclients\\8\\game\\ctf", "3 40 \"Big Gun\"\n1 20 \"Anna\"\n"},
    {"\\hostname\\Base Two\\mapname\\base1\\maxclients\\8", "0 30 \"Bert\"\n"},
    {"\\hostname\\Empty\\mapname\\q2dm1\\maxclients\\8", ""},
    {"\\hostname\\Full\\mapname\\q2dm2\\maxclients\\2", "1 1 \"x\"\n2 2 \"y\"\n"},
    {"\\hostname\\Locked\\mapname\\q2dm3\\maxclients\\8\\needpass\\1", "1 1 \"z\"\n"},
    {"\\hostname\\Watch\\mapname\\q2dm3\\maxclients\\8\\needpass\\2", "1 1 \"w\"\n"},
};
const std::vector<std::string> AllHosts = {"OSP Tourney DM", "Base One", "Base Two", "Empty", "Full", "Locked",
                                           "Watch"};

class FilterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoy.Start()); }

    // Starts brisvue (its settings in configHome), waits for decoyd, then has
    // every server of the table answer.
    void StartWithServers(const std::string& configHome = "") {
        client = std::make_unique<Client>();
        ASSERT_EQ(client->Start(Config(decoy.Port()), configHome), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        SendAll();
    }
    // Every server answers, decoyd (asked by the refresh) included.
    void SendAll() {
        for (size_t i = 0; i < std::size(Servers); i++) SendReply(udp[i], Servers[i].info, Servers[i].players);
        ASSERT_TRUE(PumpUntil([&] { return (size_t)ServerTable.Count() == 1 + std::size(Servers); }));
        // The counts stand in the status line once the refresh has ended.
        ASSERT_TRUE(PumpUntil([] { return Status().rfind("Querying", 0) != 0; }));
    }

    Decoy decoy;
    testsupport::Udp udp[std::size(Servers)];
    std::unique_ptr<Client> client;
};

TEST_F(FilterTest, AMapNameShowsOnlyItsServersAndTheCountSaysSo) {
    StartWithServers();
    EXPECT_EQ(Hosts(), AllHosts);
    EXPECT_EQ(Status(), "7 servers, 9 players");
    Type(IDC_FILTER, "BASE1");
    EXPECT_EQ(Hosts(), AllHosts) << "acted on after a pause, not at every key";
    AfterThePause();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"Base One", "Base Two"}));
    EXPECT_EQ(Status(), "2 of 7 servers shown, 3 players");
    // Every word must be found, in any of the row's texts.
    Type(IDC_FILTER, "base1 ctf");
    AfterThePause();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"Base One"}));
    Type(IDC_FILTER, "");
    AfterThePause();
    EXPECT_EQ(Hosts(), AllHosts) << "hidden rows come back in their places";
    EXPECT_EQ(Status(), "7 servers, 9 players");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FilterTest, APlayersNameShowsTheirServerWithThePlayerSelected) {
    StartWithServers();
    Type(IDC_FILTER, "big gun");
    AfterThePause();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"Base One"}));
    EXPECT_EQ(ListRows(IDC_PLAYERS), (Rows{{"Big Gun", "3", "40"}, {"Anna", "1", "20"}}));
    auto* players = qobject_cast<QAbstractItemView*>(Control(IDC_PLAYERS));
    ASSERT_NE(players, nullptr);
    ASSERT_EQ(players->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(players->selectionModel()->selectedRows()[0].row(), 0);
    // A map word and a name: the player is still the one named.
    Type(IDC_FILTER, "base1 anna");
    AfterThePause();
    ASSERT_EQ(players->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(players->selectionModel()->selectedRows()[0].row(), 1);
    EXPECT_EQ(Status(), "1 of 7 servers shown, 2 players");
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FilterTest, EachSwitchHidesWhatItShouldAndIsKeptForTheNextRun) {
    testsupport::TempDir home;
    DecoyIsAFavourite(home, decoy.Port());
    StartWithServers(home.Path());
    struct Case {
        ULONG id;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {IDC_FAVOURITESONLY, {"Base One", "Base Two", "Empty", "Full", "Locked", "Watch"}},
        {IDC_NOTEMPTY, {"Empty"}},
        {IDC_NOTFULL, {"Full"}},
        {IDC_NOPASSWORD, {"Locked"}},  // a password to watch only is no password to play
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QTest::mouseClick(Box(c.id), Qt::LeftButton);
        std::vector<std::string> expected;
        for (const auto& host : AllHosts)
            if (std::find(c.hidden.begin(), c.hidden.end(), host) == c.hidden.end()) expected.push_back(host);
        EXPECT_EQ(Hosts(), expected);
        QTest::mouseClick(Box(c.id), Qt::LeftButton);
        EXPECT_EQ(Hosts(), AllHosts);
    }
    // Ping under: only servers with a measured ping below it stay.
    Type(IDC_PINGUNDER, "2000");
    AfterThePause();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"OSP Tourney DM"}));
    Type(IDC_PINGUNDER, "");
    AfterThePause();

    // Two switches set, and words typed: the switches come back, the words not.
    QTest::mouseClick(Box(IDC_NOTEMPTY), Qt::LeftButton);
    QTest::mouseClick(Box(IDC_NOPASSWORD), Qt::LeftButton);
    Type(IDC_FILTER, "base1");
    AfterThePause();
    EXPECT_EQ(client->Close(), 0);
    client.reset();
    StartWithServers(home.Path());
    EXPECT_TRUE(Box(IDC_NOTEMPTY)->isChecked());
    EXPECT_FALSE(Box(IDC_NOTFULL)->isChecked());
    EXPECT_TRUE(Box(IDC_NOPASSWORD)->isChecked());
    EXPECT_EQ(Entry(IDC_FILTER)->text(), "");
    EXPECT_FALSE(Box(IDC_FAVOURITESONLY)->isChecked());
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"OSP Tourney DM", "Base One", "Base Two", "Full", "Watch"}));
    EXPECT_EQ(Status(), "5 of 7 servers shown, 8 players");

    // Favourites only is kept as the others are.
    QTest::mouseClick(Box(IDC_FAVOURITESONLY), Qt::LeftButton);
    QTest::mouseClick(Box(IDC_NOPASSWORD), Qt::LeftButton);
    EXPECT_EQ(client->Close(), 0);
    client.reset();
    StartWithServers(home.Path());
    EXPECT_TRUE(Box(IDC_FAVOURITESONLY)->isChecked());
    EXPECT_TRUE(Box(IDC_NOTEMPTY)->isChecked());
    EXPECT_FALSE(Box(IDC_NOPASSWORD)->isChecked());
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"OSP Tourney DM"}));
    EXPECT_EQ(Status(), "1 of 7 servers shown, 2 players");
    QTest::mouseClick(Box(IDC_FAVOURITESONLY), Qt::LeftButton);
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"OSP Tourney DM", "Base One", "Base Two", "Full", "Locked", "Watch"}));

    // Ping under is kept as the switches are, as it was typed.
    Type(IDC_PINGUNDER, "2000");
    AfterThePause();
    EXPECT_EQ(client->Close(), 0);
    client.reset();
    StartWithServers(home.Path());
    EXPECT_EQ(Entry(IDC_PINGUNDER)->text(), "2000");
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"OSP Tourney DM"}));
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FilterTest, ServersThatArriveDuringARefreshAreFilteredAsTheyCome) {
    StartWithServers();
    Type(IDC_FILTER, "q2dm3");
    AfterThePause();
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
    EXPECT_TRUE(Hosts().empty());
    SendAll();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"Locked", "Watch"}));
    EXPECT_EQ(Status(), "2 of 7 servers shown, 2 players");
    // The players shown are those of the first server shown, not decoyd's.
    EXPECT_EQ(ListRows(IDC_PLAYERS), (Rows{{"z", "1", "1"}}));
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FilterTest, LockedAndFullServersAreMarkedAndSaidSo) {
    StartWithServers();
    auto* view = qobject_cast<QAbstractItemView*>(Control(IDC_SERVERS));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    QColor disabled = view->palette().color(QPalette::Disabled, QPalette::Text);
    auto drawn = [](const QIcon& icon) {
        QImage image = icon.pixmap(16, 16).toImage();
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                if (qAlpha(image.pixel(x, y)) != 0) return true;
        return false;
    };
    for (int row = 0; row < model->rowCount(); row++) {
        std::string host = model->index(row, 0).data().toString().toStdString();
        SCOPED_TRACE(host);
        bool locked = host == "Locked", full = host == "Full";
        EXPECT_EQ(drawn(model->index(row, 0).data(Qt::DecorationRole).value<QIcon>()), locked);
        EXPECT_EQ(model->index(row, 0).data(Qt::AccessibleDescriptionRole).toString().toStdString(),
                  locked ? "password" : "");
        EXPECT_EQ(model->index(row, 2).data(Qt::AccessibleDescriptionRole).toString().toStdString(),
                  full ? "full" : "");
        QVariant colour = model->index(row, 2).data(Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid() && colour.value<QBrush>().color() == disabled, full);
        EXPECT_FALSE(model->index(row, 0).data(Qt::ForegroundRole).isValid());  // the cell alone
    }
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FilterTest, CtrlFGoesToTheWordsAndEscapeEmptiesThem) {
    StartWithServers();
    QWidget* list = CtrlFFromTheList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(PumpUntil([] { return Entry(IDC_FILTER)->hasFocus(); }));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(MainWindow, IDC_FILTER));
    QTest::keyClicks(Entry(IDC_FILTER), "base1");
    AfterThePause();
    EXPECT_EQ(Hosts().size(), 2u);
    QTest::keyClick(Entry(IDC_FILTER), Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([] { return Entry(IDC_FILTER)->text().isEmpty(); }));
    AfterThePause();
    EXPECT_EQ(Hosts(), AllHosts);
    EXPECT_TRUE(WindowShown("Brisvue")) << "Escape does not close the window";
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FilterTest, ARefusedPingUnderSaysWhyAndIsIgnored) {
    StartWithServers();
    QColor normal = Entry(IDC_PINGUNDER)->palette().color(QPalette::Text);
    for (const char* value : {"fast", "0", "10000", "-5"}) {
        SCOPED_TRACE(value);
        Type(IDC_PINGUNDER, value);
        AfterThePause();
        EXPECT_EQ(Hosts(), AllHosts);
        std::string tip = Entry(IDC_PINGUNDER)->toolTip().toStdString();
        EXPECT_NE(tip.find("Ping under"), std::string::npos) << tip;
        EXPECT_NE(Status().find(tip), std::string::npos) << Status();
        EXPECT_NE(Entry(IDC_PINGUNDER)->palette().color(QPalette::Text), normal);
    }
    Type(IDC_PINGUNDER, " 2000 ");
    AfterThePause();
    EXPECT_TRUE(Entry(IDC_PINGUNDER)->toolTip().isEmpty());
    EXPECT_EQ(Entry(IDC_PINGUNDER)->palette().color(QPalette::Text), normal);
    EXPECT_EQ(Status(), "1 of 7 servers shown, 2 players");
    EXPECT_EQ(client->Close(), 0);
}

// Every control of the main window with what a person reads on it (its
// text, or its screen-reader name) and its place.
struct Placed {
    std::string name;
    QWidget* widget;
};
std::vector<Placed> WindowControls() {
    std::vector<Placed> controls;
    for (QObject* child : WinWidget(MainWindow)->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || !widget->isVisible()) continue;
        QString name = widget->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) name = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget)) name = label->text();
        controls.push_back({name.toStdString(), widget});
    }
    return controls;
}

// No two controls of the window overlap.
void ExpectNoOverlap(const char* size) {
    SCOPED_TRACE(size);
    std::vector<Placed> controls = WindowControls();
    ASSERT_EQ(controls.size(), 13u) << "both lists, Refresh, the status line and the filter row's nine";
    for (size_t a = 0; a < controls.size(); a++)
        for (size_t b = a + 1; b < controls.size(); b++) {
            QRect first = controls[a].widget->geometry(), second = controls[b].widget->geometry();
            EXPECT_FALSE(first.intersects(second))
                << "\"" << controls[a].name << "\" " << first.x() << "," << first.y() << " " << first.width() << "x"
                << first.height() << " and \"" << controls[b].name << "\" " << second.x() << "," << second.y()
                << " " << second.width() << "x" << second.height();
        }
    // The row's switches and labels show their texts whole.
    for (const Placed& control : controls) {
        bool label = qobject_cast<QLabel*>(control.widget) && control.widget != Control(IDC_STATUS);
        if (label || qobject_cast<QCheckBox*>(control.widget)) {
            EXPECT_GE(control.widget->width(), control.widget->sizeHint().width()) << control.name;
        }
    }
}

// Favourites only is a switch of the filter row: in the row, after the
// words and before Not empty, next after the words in the tab order, read
// by its text, with Alt+F its own key. The status line has the strip left
// of Refresh to itself, and no control covers another, neither at the
// window's smallest size nor at the larger one of a first start.
TEST_F(FilterTest, FavouritesOnlyStandsInTheRowAndNothingOverlaps) {
    StartWithServers();
    QWidget* window = WinWidget(MainWindow);
    QCheckBox* favourites = Box(IDC_FAVOURITESONLY);
    ASSERT_NE(favourites, nullptr);
    const QSize opened = window->size();
    // What the first start adds to the template's size, in dialog units.
    POINTL extra = {86, 40};
    ASSERT_TRUE(WinMapDlgPoints(MainWindow, &extra, 1, TRUE));
    const QSize firstStart = window->minimumSize() + QSize(extra.x, extra.y);
    // On a screen of 1024 by 768 that size is not cut to the screen.
    EXPECT_LE(firstStart.width(), 1024 - 32);
    EXPECT_LE(firstStart.height(), 768 - 2 * 32);

    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"smallest", window->minimumSize()}, {"as opened", opened}, {"first start", firstStart}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        window->resize(size.size);
        ASSERT_TRUE(PumpUntil([&] { return window->size() == size.size; }));
        Pump(20);
        ExpectNoOverlap(size.name);
        const QRect box = favourites->geometry(), words = Entry(IDC_FILTER)->geometry();
        const QRect notEmpty = Box(IDC_NOTEMPTY)->geometry(), servers = Control(IDC_SERVERS)->geometry();
        EXPECT_LT(box.bottom(), servers.top()) << "above the lists";
        EXPECT_EQ(box.top(), notEmpty.top()) << "in the row";
        EXPECT_EQ(box.center().y(), words.center().y());
        EXPECT_LT(words.right(), box.left());
        EXPECT_LT(box.right(), notEmpty.left());
        const QRect status = Control(IDC_STATUS)->geometry(), refresh = Control(IDC_REFRESH)->geometry();
        EXPECT_EQ(status.left(), servers.left()) << "the status line starts at the left edge";
        EXPECT_LT(status.right(), refresh.left());
        EXPECT_GT(status.width(), refresh.left() - servers.left() - 10);
    }
    // The words keep room for a map and a name at the smallest size.
    window->resize(window->minimumSize());
    ASSERT_TRUE(PumpUntil([&] { return window->size() == window->minimumSize(); }));
    POINTL words = {80, 0};
    ASSERT_TRUE(WinMapDlgPoints(MainWindow, &words, 1, TRUE));
    EXPECT_GE(Entry(IDC_FILTER)->width(), words.x - 1);

    EXPECT_EQ(favourites->nextInFocusChain(), Box(IDC_NOTEMPTY));
    EXPECT_EQ(Entry(IDC_FILTER)->nextInFocusChain(), favourites);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(favourites);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Favourites only");
    // F is the one mnemonic of the window (Ctrl+F, the words' key, is another key).
    for (const Placed& control : WindowControls()) {
        if (control.widget != favourites) {
            EXPECT_EQ(QString::fromStdString(control.name).indexOf("&f", 0, Qt::CaseInsensitive), -1) << control.name;
        }
    }
    EXPECT_EQ(client->Close(), 0);
}

// Alt+F checks Favourites only from wherever the focus is and Ctrl+F leaves
// it alone. With no favourite kept, it hides every server.
TEST_F(FilterTest, AltFIsFavouritesOnlyAndCtrlFTheWords) {
    StartWithServers();
    QWidget* list = CtrlFFromTheList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(PumpUntil([] { return Entry(IDC_FILTER)->hasFocus(); }));
    Pump(50);
    EXPECT_FALSE(Box(IDC_FAVOURITESONLY)->isChecked());
    EXPECT_EQ(Hosts(), AllHosts);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([] { return Box(IDC_FAVOURITESONLY)->isChecked(); }));
    EXPECT_TRUE(PumpUntil([] { return Hosts().empty(); }));
    EXPECT_EQ(Status(), "0 of 7 servers shown, 0 players");
    QTest::keyClick(Entry(IDC_FILTER), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([] { return Hosts() == AllHosts; }));
    EXPECT_FALSE(Box(IDC_FAVOURITESONLY)->isChecked());
    EXPECT_EQ(Entry(IDC_FILTER)->text(), "") << "Alt+F types nothing";
    EXPECT_EQ(client->Close(), 0);
}

// A filter of 10,000 characters (cut to the entry's limit), of pattern and
// markup characters, of bytes above 0x7F; a server of 300 players with one
// of them named: no crash, every match exact.
TEST_F(FilterTest, InputNoOneShouldTypeIsHandled) {
    StartWithServers();
    struct Case {
        std::string text;
        std::vector<std::string> hosts;
    };
    const Case cases[] = {
        {std::string(10000, 'a'), {}},
        {".* [a-z]+ (base1|q2dm1) \\", {}},
        {"<b>Base</b> &amp;", {}},
        {"%s%n%x", {}},
        {"B\xe9se", {}},
        {"base", {"Base One", "Base Two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        WinSetWindowText(WinWindowFromID(MainWindow, IDC_FILTER), c.text.c_str());
        AfterThePause();
        EXPECT_EQ(Hosts(), c.hosts);
    }
    WinSetWindowText(WinWindowFromID(MainWindow, IDC_FILTER), std::string(10000, 'a').c_str());
    EXPECT_EQ(Entry(IDC_FILTER)->text().size(), 512) << "cut to the entry's limit, far above 32";

    std::string many;
    // Lines as short as a reply can hold: a quoted name of two letters.
    for (int i = 0; i < 300; i++) many += "\"" + std::string{char('a' + i % 26), char('a' + i / 26)} + "\"\n";
    testsupport::Udp crowded;
    SendReply(crowded, "\\hostname\\Crowded\\maxclients\\-4\\needpass\\99999999999\\dmflags\\x", many);
    ASSERT_TRUE(PumpUntil([] { return ServerTable.Count() == 8; }));
    ASSERT_EQ(ServerTable.At(7)->players->Count(), 300);
    WinSetWindowText(WinWindowFromID(MainWindow, IDC_FILTER), "QK");
    AfterThePause();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"Crowded"}));
    auto* players = qobject_cast<QAbstractItemView*>(Control(IDC_PLAYERS));
    ASSERT_EQ(players->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(players->model()->index(players->selectionModel()->selectedRows()[0].row(), 0).data().toString(),
              "qk");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

}  // namespace
