// SPDX-License-Identifier: GPL-2.0-or-later
// Connect on a server that asks for a password to play: the Server Password
// dialog first, then the fake game started with "+set password" before
// "+connect"; Cancel starts nothing, and a password the game's command line
// can't carry unchanged is refused in the dialog with its reason.
#include "clientharness.h"
#include "gamerecords.h"

#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace uitest;

namespace {

const std::string FakeGame = FAKEGAME_PATH;
const char* const Title = "Server Password";

// Whether any file below folder holds text.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            found = found || AnyFileHolds(path, text);
        } else if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            found = found || bytes.str().find(text) != std::string::npos;
        }
    }
    closedir(dir);
    return found;
}

class PasswordTest : public testing::Test {
protected:
    void SetUp() override {
        // No game may be found by name: PATH holds only a folder of the test's.
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", bin.Path().c_str(), 1);
        ASSERT_TRUE(decoy.Start());
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    // Starts brisvue with the fake game, waits for decoyd's row, then has a
    // server of the test's own answer with infoLine: its row is selected.
    void StartWithServer(const std::string& infoLine, const std::string& extra = "") {
        ASSERT_EQ(client.Start(Config(decoy.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n" + extra)), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        SendReply(server, infoLine, "");
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
        SelectServer();
    }

    void SelectServer() {
        Rows rows = ListRows(IDC_SERVERS, 4);
        for (size_t row = 0; row < rows.size(); row++)
            if (rows[row][3] == Address()) ClickRow(IDC_SERVERS, (int)row);
        ASSERT_NE(SelectedIndex(), INT_MAX);
    }

    static void Connect() {
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_CONNECT), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    std::string oldPath;
    testsupport::TempDir bin;
    GameRecords records;
    testsupport::Udp server;
    Decoy decoy;
    Client client;
};

// Each way of choosing Connect asks first; OK gives the game the password
// as one argument after the configured ones and before "+connect". The
// password is found in no file brisvue wrote.
TEST_F(PasswordTest, ConnectAsksAndOkStartsTheGameWithThePassword) {
    const std::string password = "s3cr3t!#$%&'()*+,-./:<=>?@[\\]^_`{|}~";
    StartWithServer("\\hostname\\Locked\\needpass\\1", "Quake2Arguments +set skill 1\n");
    QWidget* list = Control(IDC_SERVERS);
    auto* view = qobject_cast<QAbstractItemView*>(list);
    ASSERT_NE(view, nullptr);
    struct Way {
        const char* name;
        std::function<void()> choose;
    };
    const Way ways[] = {
        {"menu", [] { Connect(); }},
        {"Enter", [&] {
             list->setFocus();
             QTest::keyClick(list, Qt::Key_Return);
         }},
        {"double-click", [&] {
             QModelIndex row = view->selectionModel()->selectedRows().value(0);
             QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bool unreadable = false;
        std::string labels;
        EXPECT_TRUE(WithModal(Title, way.choose, [&](QWidget* dialog) {
            QLineEdit* entry = dialog->findChild<QLineEdit*>();
            ASSERT_NE(entry, nullptr);
            unreadable = entry->echoMode() == QLineEdit::Password;
            labels = Labels(dialog);
            QTest::keyClicks(entry, QString::fromStdString(password));
            Click(dialog, "OK");
        }));
        EXPECT_TRUE(unreadable);
        EXPECT_NE(labels.find("The server " + Address() + " asks for a password to play:"), std::string::npos)
            << labels;
        EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+set", "skill", "1", "+set", "password", password,
                                                              "+connect", Address()}));
        EXPECT_FALSE(WindowShown(Title));
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
    EXPECT_FALSE(AnyFileHolds(client.Dir().Path(), password));
}

// Cancel, Escape and the close button start nothing; Connect asks again.
TEST_F(PasswordTest, CancelStartsNothing) {
    StartWithServer("\\hostname\\Locked\\needpass\\1");
    const std::function<void(QWidget*)> ends[] = {
        [](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), "typed");
            Click(dialog, "Cancel");
        },
        [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
        [](QWidget* dialog) { dialog->close(); },
    };
    for (const auto& end : ends) {
        EXPECT_TRUE(WithModal(Title, Connect, end));
        EXPECT_FALSE(WindowShown(Title));
    }
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Bit 1 of needpass asks for a password to play; bit 2 alone (a password to
// watch), a value that is no number and no needpass at all do not ask.
TEST_F(PasswordTest, OnlyAPasswordToPlayIsAskedFor) {
    struct Case {
        const char* name;
        const char* needpass;  // null: none in the reply
        bool asks;
    };
    const Case cases[] = {
        {"needpass 1", "1", true},     {"needpass 3", "3", true},     {"needpass 2", "2", false},
        {"needpass 0", "0", false},    {"not a number", "yes", false}, {"negative", "-1", false},
        {"no needpass", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string info = "\\hostname\\Server";
        if (c.needpass) info += std::string("\\needpass\\") + c.needpass;
        StartWithServer(info);
        bool asked = WithModal(Title, Connect, [](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), "pw");
            Click(dialog, "OK");
        });
        EXPECT_EQ(asked, c.asks);
        std::vector<std::string> expected = {"+connect", Address()};
        if (c.asks) expected.insert(expected.begin(), {"+set", "password", "pw"});
        EXPECT_EQ(Args(records.NextRun()), expected);
        EXPECT_EQ(client.Close(), 0);
    }
}

// Each refused value shows its reason and the dialog stays open; a good one
// typed after them starts the game with it alone. A 10,000-character paste
// is refused as too long, not cut to a password the user never gave.
TEST_F(PasswordTest, PasswordsTheCommandLineCannotCarryAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", "Type the password, or choose Cancel."},
        {"blank", "open sesame", "A blank can't be given to the game: it splits its command line at blanks."},
        {"semicolon", "pw;quit", "A semicolon can't be given to the game: it runs what follows as a command."},
        {"double quote", "pw\"x", "A double quote can't be given to the game: its command line has no escape."},
        {"tab", "pw\tx", "A control character can't be given to the game."},
        {"beyond ASCII", "p\xc3\xa4ss", "Only ASCII letters, digits and signs can be given to the game."},
        // The code page lacks the euro sign: what was typed is checked, not its '?'.
        {"beyond the code page", "pass\xe2\x82\xac", "Only ASCII letters, digits and signs can be given to the game."},
        {"10,000 characters", std::string(10000, 'x'), "Too long: a password has at most 256 characters."},
        {"257 characters", std::string(257, 'x'), "Too long: a password has at most 256 characters."},
    };
    StartWithServer("\\hostname\\Locked\\needpass\\1");
    const std::string longest(256, 'y');
    bool stayedOpen = true;
    EXPECT_TRUE(WithModal(Title, Connect, [&](QWidget* dialog) {
        QLineEdit* entry = dialog->findChild<QLineEdit*>();
        ASSERT_NE(entry, nullptr);
        QLabel* reason = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().isEmpty()) reason = label;
        ASSERT_NE(reason, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Pasted, as a long one would be.
            entry->clear();
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.value.c_str(), (qsizetype)c.value.size()));
            entry->paste();
            reason->clear();
            Click(dialog, "OK");
            EXPECT_TRUE(PumpUntil([&] { return !reason->text().isEmpty(); }, 2000));
            EXPECT_EQ(reason->text().toStdString(), c.reason);
            stayedOpen = stayedOpen && dialog->isVisible();
        }
        entry->clear();
        QTest::keyClicks(entry, QString::fromStdString(longest));
        Click(dialog, "OK");
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+set", "password", longest, "+connect", Address()}));
    EXPECT_EQ(records.RunsAfterAWhile(), 1u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// A refresh that starts over while the dialog is open takes the server's
// row away (it was never asked, it answered on its own): OK then starts
// nothing and says so,
// rather than giving the password to whichever server is selected by then,
// or to none.
TEST_F(PasswordTest, APasswordGoesOnlyToTheServerItWasAskedFor) {
    StartWithServer("\\hostname\\Locked\\needpass\\1");
    EXPECT_TRUE(WithModal(Title, Connect, [&](QWidget* dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), "pw");
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
        PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; });
        Click(dialog, "OK");
    }));
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "The server is no longer selected: the game was not started.");
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
