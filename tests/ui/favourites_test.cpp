// SPDX-License-Identifier: GPL-2.0-or-later
// Favourites end to end: Add Server and the popup menu's Add to and Remove
// from Favourites against a real decoyd, the favourites file they write (and
// keep when it can't be written), the star before a favourite's host, and
// files that are no list at all read at start without harm.
#include "clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "ui/addserver.h"
#include "ui/favourites.h"
#include "core/messages.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;

namespace {

const char* const Title = "Add Server";
const std::string DecoyHost = "OSP Tourney DM";

QAbstractItemView* ServerView() {
    QWidget* list = Control(IDC_SERVERS);
    auto* view = qobject_cast<QAbstractItemView*>(list);
    return view ? view : (list ? list->findChild<QAbstractItemView*>() : nullptr);
}

// What a screen reader is told of the Host cell of a row, besides its text.
std::string HostDescription(int row) {
    QAbstractItemView* view = ServerView();
    if (!view || !view->model() || row >= view->model()->rowCount()) return "(no row)";
    return view->model()->data(view->model()->index(row, 0), Qt::AccessibleDescriptionRole).toString().toStdString();
}

// Which icon the Host cell of a row draws (0: none).
qint64 HostIcon(int row) {
    QAbstractItemView* view = ServerView();
    if (!view || !view->model()) return 0;
    return qvariant_cast<QIcon>(view->model()->data(view->model()->index(row, 0), Qt::DecorationRole)).cacheKey();
}

void Command(USHORT id) { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE)); }

const char* FoundAsLoopback(const char* host) {
    if (std::string(host) == "decoy.test") return "127.0.0.1";
    if (std::string(host) == "many.test") return "127.0.0.1 ::1 127.0.0.2";  // nothing is sent to the others
    return nullptr;
}

class FavouritesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(decoy.Start());
        SockSetNameService(FoundAsLoopback);
    }
    void TearDown() override {
        SockSetNameService(nullptr);
        WinResetSeams();
    }

    // brisvue with only a silent server configured, so that whatever is
    // listed came from the favourites.
    void Start() { ASSERT_EQ(client->Start(Config(silent.Port()), home.Path()), 0); }
    void Restart() {
        EXPECT_EQ(client->Close(), 0);
        client = std::make_unique<Client>();
        Start();
    }

    std::string File() const {
        std::ifstream in(home.File("brisvue/favourites"), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void WriteFile(const std::string& text) const {
        mkdir(home.File("brisvue").c_str(), 0700);
        home.Write("brisvue/favourites", text);
    }
    std::string DecoyAddress() const { return "127.0.0.1:" + std::to_string(decoy.Port()); }

    // Types text into Add Server and chooses OK; the dialog's reason when
    // it stays open (then it is cancelled), "" when it ended.
    std::string AddServer(const std::string& text) {
        std::string reason;
        EXPECT_TRUE(WithModal(Title, [] { Command(IDM_ADDSERVER); }, [&](QWidget* dialog) {
            QLineEdit* entry = dialog->findChild<QLineEdit*>();
            ASSERT_NE(entry, nullptr);
            QTest::keyClicks(entry, QString::fromStdString(text));
            Click(dialog, "OK");
            PumpUntil([&] {
                if (!dialog->isVisible()) return true;
                for (QLabel* label : dialog->findChildren<QLabel*>()) {
                    std::string shown = label->text().toStdString();
                    if (shown.find("can") != std::string::npos || shown.find("must") != std::string::npos ||
                        shown.find("Type") != std::string::npos || shown.find("at most") != std::string::npos)
                        reason = shown;
                }
                return !reason.empty();
            });
            if (dialog->isVisible()) Click(dialog, "Cancel");
        }));
        return reason;
    }

    bool DecoyListed() {
        return PumpUntil([] {
            Rows rows = ListRows(IDC_SERVERS, 1);
            return rows.size() == 1 && rows[0][0] == DecoyHost;
        });
    }

    Decoy decoy;
    testsupport::Udp silent;
    testsupport::TempDir home;
    std::unique_ptr<Client> client = std::make_unique<Client>();
};

TEST_F(FavouritesTest, AddServerListsItAtOnceWritesTheFileAndARestartListsItAgain) {
    Start();
    EXPECT_EQ(AddServer(DecoyAddress()), "");
    EXPECT_TRUE(DecoyListed());
    EXPECT_NE(File().find("\n" + DecoyAddress() + "\n"), std::string::npos) << File();
    EXPECT_EQ(HostDescription(0), "favourite");

    Restart();
    EXPECT_TRUE(DecoyListed());
    EXPECT_EQ(HostDescription(0), "favourite");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// An IPv6 server is added, listed, written and listed again as "[v6]:port".
TEST_F(FavouritesTest, AnIPv6ServerIsAddedAndListedInBrackets) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    const std::string address = "[::1]:" + std::to_string(decoy.Port());
    Start();
    EXPECT_EQ(AddServer(address), "");
    EXPECT_TRUE(DecoyListed());
    EXPECT_NE(File().find("\n" + address + "\n"), std::string::npos) << File();
    Restart();
    EXPECT_TRUE(DecoyListed());
    Rows rows = ListRows(IDC_SERVERS);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(std::find(rows[0].begin(), rows[0].end(), address), rows[0].end()) << "the Address cell";
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FavouritesTest, TheMenuRemovesAFavouriteAndAddsItAgain) {
    WriteFile(DecoyAddress() + "\n");
    Start();
    ASSERT_TRUE(DecoyListed());
    ClickRow(IDC_SERVERS, 0);
    EXPECT_EQ(HostDescription(0), "favourite");
    const qint64 star = HostIcon(0);
    Command(IDM_FAVOURITE);
    EXPECT_EQ(File().find(DecoyAddress()), std::string::npos) << File();
    EXPECT_EQ(HostDescription(0), "");
    EXPECT_NE(HostIcon(0), star);

    Command(IDM_FAVOURITE);
    EXPECT_NE(File().find(DecoyAddress()), std::string::npos) << File();
    EXPECT_EQ(HostDescription(0), "favourite");
    EXPECT_EQ(HostIcon(0), star);

    // No longer a favourite, and not configured: no refresh asks it, and
    // like any server that does not answer it is greyed, then gone.
    Command(IDM_FAVOURITE);
    Command(IDC_REFRESH);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1 && RowGreyed(0); }, 5000));
    EXPECT_EQ(ListRows(IDC_SERVERS)[0][4], "no answer");
    Command(IDC_REFRESH);
    EXPECT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).empty(); }, 5000));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FavouritesTest, FavouritesOnlyShowsTheFavouritesAlone) {
    WriteFile(DecoyAddress() + "\n");
    Start();
    ASSERT_TRUE(DecoyListed());
    testsupport::Udp other;
    SendReply(other, "\\hostname\\Other", "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
    auto* check = qobject_cast<QAbstractButton*>(Control(IDC_FAVOURITESONLY));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text().remove('&').toStdString(), "Favourites only");
    check->click();
    EXPECT_EQ(ListRows(IDC_SERVERS, 1), (Rows{{DecoyHost}}));
    // A server that stops being a favourite leaves the list shown.
    ClickRow(IDC_SERVERS, 0);
    Command(IDM_FAVOURITE);
    EXPECT_TRUE(ListRows(IDC_SERVERS).empty());
    check->click();
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 2u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// A favourite that does not answer is listed all the same once the refresh
// has ended: greyed, its address for its host, "no answer" for its Ping, last
// by Ping; when it answers later its row shows its answer.
TEST_F(FavouritesTest, ASilentFavouriteIsListedGreyedWithItsAddress) {
    testsupport::Udp quiet;
    const std::string quietAddress = "127.0.0.1:" + std::to_string(quiet.Port());
    WriteFile(quietAddress + "\n" + DecoyAddress() + "\n");
    Start();
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }, 10000));
    ClickTitle(IDC_SERVERS, 4);  // Ping
    Rows rows = ListRows(IDC_SERVERS);
    EXPECT_EQ(rows[0][0], DecoyHost);
    EXPECT_EQ(rows[1][0], quietAddress);
    EXPECT_EQ(rows[1][3], quietAddress);
    EXPECT_EQ(rows[1][4], "no answer");
    EXPECT_EQ(HostDescription(1), "favourite");
    QAbstractItemView* view = ServerView();
    ASSERT_NE(view, nullptr);
    auto colour = [&](int row) {
        return qvariant_cast<QBrush>(view->model()->data(view->model()->index(row, 0), Qt::ForegroundRole)).color();
    };
    EXPECT_EQ(colour(1), view->palette().brush(QPalette::Disabled, QPalette::Text).color());
    EXPECT_NE(colour(0), colour(1));

    SendReply(quiet, "\\hostname\\Awake", "");
    ASSERT_TRUE(PumpUntil([] {
        Rows now = ListRows(IDC_SERVERS, 1);
        return now.size() == 2 && (now[0][0] == "Awake" || now[1][0] == "Awake");
    }));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// Silence takes away a server after two refreshes, but not a favourite: it
// stays greyed for as long as it is one, and goes once it is one no more.
TEST_F(FavouritesTest, ASilentFavouriteStaysUntilItIsNoLongerOne) {
    testsupport::Udp quiet;
    const std::string quietAddress = "127.0.0.1:" + std::to_string(quiet.Port());
    WriteFile(quietAddress + "\n");
    Start();
    auto quietRow = [&] {
        Rows rows = ListRows(IDC_SERVERS);
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i][3] == quietAddress) return (int)i;
        return -1;
    };
    ASSERT_TRUE(PumpUntil([&] { return quietRow() >= 0; }, 10000));
    for (int refresh = 0; refresh < 3; refresh++) {
        SCOPED_TRACE(refresh);
        Pump(1200);  // the refresh before has ended
        ServerRecord* record = ServerTable.Find(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(quiet.Port())));
        ASSERT_NE(record, nullptr);
        const int missed = record->missed;
        Command(IDC_REFRESH);
        ASSERT_TRUE(PumpUntil([&] {
            const ServerRecord* now = ServerTable.Find(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(quiet.Port())));
            return now && now->missed == missed + 1;
        }));
        ASSERT_GE(quietRow(), 0);
        EXPECT_TRUE(RowGreyed(quietRow()));
        EXPECT_EQ(ListRows(IDC_SERVERS)[quietRow()][4], "no answer");
    }
    ClickRow(IDC_SERVERS, quietRow());
    Command(IDM_FAVOURITE);  // Remove from Favourites
    EXPECT_EQ(quietRow(), -1);
    EXPECT_EQ(ServerTable.Find(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(quiet.Port()))), nullptr);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FavouritesTest, AddServerSaysWhatCantBeAddedAndStaysOpen) {
    Start();
    struct Case {
        const char* typed;
        const char* reason;
    };
    const Case cases[] = {
        {"", "Type a host name or an address, and a port after a colon if it is not 27910."},
        {"bad name!", "Type a host name or an address, and a port after a colon if it is not 27910."},
        {"1.2.3", "Type a host name or an address, and a port after a colon if it is not 27910."},
        {"127.1", "Type a host name or an address, and a port after a colon if it is not 27910."},
        {"127.0.0.1:99999", "The port must be a number from 1 to 65535."},
        {"127.0.0.1:0", "The port must be a number from 1 to 65535."},
        {"127.0.0.1:", "The port must be a number from 1 to 65535."},
        {"no.such.host", "The host no.such.host can't be found."},
        {"224.0.0.1", "224.0.0.1:27910 can't be a game server (multicast)."},
        {"[::]:27911", "[::]:27911 can't be a game server (this network)."},
        {"ff02::1", "[ff02::1]:27910 can't be a game server (multicast)."},
        {"[fe80::1]:27911", "[fe80::1]:27911 can't be a game server (link-local)."},
        {"[::1]:0", "The port must be a number from 1 to 65535."},
        {"[::1]:65536", "The port must be a number from 1 to 65535."},
    };
    // IPv6 forms that name no address are told how one is written.
    const std::string ipv6Reason =
        "Type an IPv6 address whole, without a zone, in brackets when a port follows: [2001:db8::7]:27911.";
    for (const std::string& typed : std::vector<std::string>{"[::1", "[::1]x", ":::", "1::2::3", "fe80::1%eth0", "[fe80::1%eth0]:27910",
                                    "[" + std::string(40, 'f') + "]", "2001:db8::1:27910"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(AddServer(typed), ipv6Reason);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(AddServer(c.typed), c.reason);
    }
    const std::string tooLong(300, 'a');
    EXPECT_EQ(AddServer(tooLong), "A host name has at most 253 characters.");
    EXPECT_EQ(File(), "") << "nothing was added";

    // A name is looked up off the window's thread and then taken.
    EXPECT_EQ(AddServer("decoy.test:" + std::to_string(decoy.Port())), "");
    EXPECT_TRUE(DecoyListed());
    EXPECT_NE(File().find(DecoyAddress()), std::string::npos) << File();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FavouritesTest, InsertOpensAddServer) {
    Start();
    QWidget* window = WinWidget(MainWindow);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_TRUE(WithModal(
        Title,
        [&] {
            // The key's command is posted: the dialog opens as the loop runs.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Insert);
            Pump(500);
        },
        [](QWidget* dialog) { Click(dialog, "Cancel"); }));
    EXPECT_EQ(client->Close(), 0);
}

TEST_F(FavouritesTest, AFileThatCantBeWrittenIsKeptAsItWasAndABoxSaysWhy) {
    WriteFile("# kept\n");
    Start();
    WinFailNext(SEAM_PRFWRITE, 1);
    EXPECT_EQ(AddServer(DecoyAddress()), "");
    EXPECT_EQ(File(), "# kept\n");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("could not be written"), std::string::npos) << Boxes()[0].text;
    EXPECT_NE(Boxes()[0].text.find("the file is kept as it was"), std::string::npos) << Boxes()[0].text;
    Pump(300);
    EXPECT_TRUE(ListRows(IDC_SERVERS).empty()) << "not a favourite, so not asked";
    EXPECT_EQ(client->Close(), 0);
}

// Whatever lies in the file, the window opens, the good lines count and the
// status line says what was refused.
TEST_F(FavouritesTest, BadFilesCostNothingButTheirBadLines) {
    const std::string good = DecoyAddress() + "\n";
    std::string manyLines;
    for (int i = 0; i < 100000; i++) manyLines += good;
    struct Case {
        const char* name;
        std::string text;
        const char* status;  // part of the status line
        bool listed;
    };
    const Case cases[] = {
        {"binary junk", std::string("\x01\xff\0\x7f junk\n", 10) + good + "\x80\x81\n", "refused", true},
        {"100,000 lines, all the same server", manyLines, "", true},
        {"a line of 100,000 characters", std::string(100000, 'x') + "\n" + good, "line too long 1", true},
        {"a host name", "decoy.test:1\n" + good, "host not found 1", true},
        {"a broken IPv6 address", "[::1\n" + good, "bad line 1", true},
        {"a link-local IPv6 address", "[fe80::1]:1\n" + good, "link-local 1", true},
        {"6 MiB of one line", std::string(6u << 20, 'y'), "only the first 4 MiB read", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.text);
        Start();
        if (c.listed) {
            EXPECT_TRUE(DecoyListed());
        }
        EXPECT_NE(StatusText().find(c.status), std::string::npos) << StatusText();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(client->Close(), 0);
        client = std::make_unique<Client>();
    }

    // A folder, a FIFO, a device and a file that can't be read in its
    // place: each says what it is.
    const std::string file = home.File("brisvue/favourites");
    unlink(file.c_str());
    struct {
        const char* kind;
        std::function<int()> make;
    } notFiles[] = {
        {"a folder", [&] { return mkdir(file.c_str(), 0700); }},
        {"a FIFO", [&] { return mkfifo(file.c_str(), 0600); }},
        {"a device", [&] { return symlink("/dev/zero", file.c_str()); }},
    };
    for (const auto& c : notFiles) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(c.make(), 0);
        client = std::make_unique<Client>();
        Start();
        EXPECT_NE(StatusText().find("Favourites: " + file + " is " + c.kind + ", not a file: it is not read."),
                  std::string::npos)
            << StatusText();
        EXPECT_EQ(client->Close(), 0);
        if (rmdir(file.c_str()) != 0) unlink(file.c_str());
    }

    if (geteuid() != 0) {  // root reads whatever the mode says
        client = std::make_unique<Client>();
        WriteFile(good);
        chmod(home.File("brisvue/favourites").c_str(), 0);
        Start();
        EXPECT_NE(StatusText().find("Permission denied"), std::string::npos) << StatusText();
        EXPECT_EQ(client->Close(), 0);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Rows are found by their server however many there are and whichever
// are taken away with their records; the rest are still found.
TEST_F(FavouritesTest, RowsAreFoundByTheirServerAfterOthersAreRemoved) {
    Start();
    const int count = 1000;
    for (int i = 0; i < count; i++) AddReply("\\hostname\\s" + std::to_string(i), "", (unsigned short)(20000 + i), 1);
    auto address = [](int i) { return ServerAddressV4(htonl(0x7f000001), htons((unsigned short)(20000 + i))); };
    for (int i = 0; i < count; i += 3) {
        ServerRecord* record = ServerTable.Find(address(i));
        ASSERT_NE(record, nullptr) << i;
        DropServer(address(i));
    }
    int found = 0;
    for (int i = 0; i < count; i++) {
        ListRow* row = FindServerRow(address(i));
        if (i % 3 == 0) {
            EXPECT_EQ(row, nullptr) << i;
        } else if (row) {
            EXPECT_EQ(row->address, address(i)) << i;
            found++;
        }
    }
    EXPECT_EQ(found, count - (count + 2) / 3);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), (size_t)found);
    EXPECT_EQ(ServerTable.Count(), found) << "their records went with them";
    EXPECT_EQ(client->Close(), 0);
}

// A name of many addresses: the dialog says how many it has and which is
// kept (its first, as for a configured name), and OK again adds that one.
TEST_F(FavouritesTest, AddServerOnANameOfManyAddressesSaysSoAndKeepsTheFirst) {
    Start();
    std::string note;
    EXPECT_TRUE(WithModal(Title, [] { Command(IDM_ADDSERVER); }, [&](QWidget* dialog) {
        QLineEdit* entry = dialog->findChild<QLineEdit*>();
        ASSERT_NE(entry, nullptr);
        QTest::keyClicks(entry, QString::fromStdString("many.test:" + std::to_string(decoy.Port())));
        Click(dialog, "OK");
        PumpUntil([&] {
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text().contains("addresses")) note = label->text().toStdString();
            return !note.empty();
        });
        EXPECT_TRUE(dialog->isVisible());
        Click(dialog, "OK");
    }));
    EXPECT_EQ(note, "many.test has 3 addresses; its first, " + DecoyAddress() + ", is the one kept. Choose OK to add it.");
    EXPECT_TRUE(DecoyListed());
    EXPECT_NE(File().find("\n" + DecoyAddress() + "\n"), std::string::npos) << File();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// The server just added is selected and in view once it answers, far down
// a sorted list, and the filter's words do not hide it before the next
// refresh; from then on they do.
TEST_F(FavouritesTest, AServerAddedIsSelectedInViewAndShownUntilTheNextRefresh) {
    Start();
    std::vector<std::unique_ptr<testsupport::Udp>> others;
    for (int i = 0; i < 40; i++) {
        others.push_back(std::make_unique<testsupport::Udp>());
        SendReply(*others.back(), "\\hostname\\Aaa " + std::to_string(10 + i), "");
    }
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 40; }));
    ClickTitle(IDC_SERVERS, 0);  // Host: decoyd's "OSP Tourney DM" comes last
    QTest::keyClicks(qobject_cast<QLineEdit*>(Control(IDC_FILTER)), "Aaa");
    Pump(400);  // the filter's pause
    ASSERT_EQ(ListRows(IDC_SERVERS).size(), 40u);

    EXPECT_EQ(AddServer(DecoyAddress()), "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 41; }));
    const ServerRecord* selected = SelectedRecord();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(ntohs(selected->address.port), decoy.Port());
    QAbstractItemView* view = ServerView();
    QModelIndexList rows = view->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 40);
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(rows[0]).center())) << "in view";
    EXPECT_EQ(ListRows(IDC_SERVERS, 1).back(), (std::vector<std::string>{DecoyHost}));

    // The next refresh's answer is filtered as any.
    Command(IDC_REFRESH);
    EXPECT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 40; }));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// A server added that stays silent is listed greyed, "no answer", after
// the wait a refresh gives, and selected; with Favourites only on, the
// status line counts the greyed row it shows.
TEST_F(FavouritesTest, ASilentServerAddedIsGreyedSelectedAndCountedByFavouritesOnly) {
    Start();
    ASSERT_TRUE(PumpUntil([] { return StatusText().rfind("Querying", 0) != 0; }, 10000)) << StatusText();
    testsupport::Udp quiet;
    const std::string quietAddress = "127.0.0.1:" + std::to_string(quiet.Port());
    EXPECT_EQ(AddServer(quietAddress), "");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }, 10000));
    EXPECT_EQ(ListRows(IDC_SERVERS)[0][4], "no answer");
    EXPECT_TRUE(RowGreyed(0));
    ASSERT_NE(SelectedRecord(), nullptr);
    EXPECT_EQ(ntohs(SelectedRecord()->address.port), quiet.Port());

    auto* check = qobject_cast<QAbstractButton*>(Control(IDC_FAVOURITESONLY));
    ASSERT_NE(check, nullptr);
    check->click();
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
    EXPECT_EQ(StatusText(), "1 server, 0 players") << "the greyed row shown is counted";
    check->click();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client->Close(), 0);
}

// The favourites file is read as a server list, up to 65,535 servers: one
// more is refused with its reason, and the file keeps what the next start
// reads whole. Only the file is read here: no request goes out.
TEST(FavouritesBound, OneBeyondWhatTheFileIsReadToIsRefused) {
    testsupport::TempDir home;
    UseConfigFolder(home.Path());
    mkdir(home.File("brisvue").c_str(), 0700);
    // 64 ports to a host, as many as a list may name of one.
    std::string text;
    for (int i = 0; i < 65535; i++)
        text += "127.1." + std::to_string(i / 64 / 256) + "." + std::to_string(i / 64 % 256) + ":" +
                std::to_string(27910 + i % 64) + "\n";
    home.Write("brisvue/favourites", text);
    AppAnchor = WinInitialize(0);
    ASSERT_TRUE(AppAnchor);
    static std::vector<std::string> seen;
    seen.clear();
    WinSetMessageBoxHook([](PCSZ, PCSZ shown, ULONG) -> BOOL {
        seen.push_back(shown);
        return TRUE;
    });
    LoadFavourites();
    EXPECT_EQ(FavouriteCount(), 65535);
    EXPECT_STREQ(FavouritesRefusal(), "");
    const ServerAddress kept = ServerAddressV4(htonl(0x7F010000), htons(27910));
    EXPECT_TRUE(AddFavourite(kept)) << "one kept already is no new one";
    EXPECT_TRUE(seen.empty());
    const ServerAddress beyond = ServerAddressV4(htonl(0x7F020000), htons(27910));
    EXPECT_FALSE(AddFavourite(beyond));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "There are 65535 favourites already, as many as the file keeps.");
    EXPECT_FALSE(IsFavourite(beyond));
    std::ifstream in(home.File("brisvue/favourites"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), text) << "the file is as it was";
    ReleaseFavourites();
    WinSetMessageBoxHook(nullptr);
}

}  // namespace
