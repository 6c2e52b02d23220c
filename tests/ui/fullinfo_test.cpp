// SPDX-License-Identifier: GPL-2.0-or-later
// Full Info: every variable of the selected server, one "key: value" line
// each in reply order, in a read-only field that any command closes.
#include "clientharness.h"

#include "core/config.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/fullinfo.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <climits>

using namespace uitest;

namespace {

const char* const Title = "Full Info about Q2 Server";

// The text of the dialog's field, and whether the user could edit it.
struct Field {
    std::string text;
    bool readOnly = false;
};

Field ReadField(QWidget* dialog) {
    Field field;
    if (auto* plain = dialog->findChild<QPlainTextEdit*>()) {
        field.text = plain->toPlainText().toStdString();
        field.readOnly = plain->isReadOnly();
    } else if (auto* rich = dialog->findChild<QTextEdit*>()) {
        field.text = rich->toPlainText().toStdString();
        field.readOnly = rich->isReadOnly();
    }
    return field;
}

// Opens Full Info for serverIndex, reads its field and ends it with key
// (0: the close button).
Field ShowAndRead(int32_t serverIndex, Qt::Key key) {
    Field field;
    bool shown = WithModal(Title, [&] { ShowFullInfo(MainWindow, ServerTable.At(serverIndex)); },
                           [&](QWidget* dialog) {
                               field = ReadField(dialog);
                               if (key) QTest::keyClick(dialog, key);
                               else dialog->close();
                           });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(WindowShown(Title));
    return field;
}

class FullInfoTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(decoy.Start());
        ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    }
    Decoy decoy;
    Client client;
};

TEST_F(FullInfoTest, InfoShowsEveryVariableOfTheSelectedServerInReplyOrder) {
    ClickRow(IDC_SERVERS, 0);
    Field field;
    EXPECT_TRUE(WithModal(
        Title, [] { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_INFO), MPVOID); },
        [&](QWidget* dialog) {
            field = ReadField(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        }));
    // The variables exactly as they are, then the rules in words.
    EXPECT_EQ(field.text, std::string(DecoyInfoText) + DecoyRulesText);
    EXPECT_TRUE(field.readOnly);
    EXPECT_TRUE(Boxes().empty());
}

// Servers of the test's own, put straight into the table.
int32_t AddRecord(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static uint16_t port = 1;
    auto* record = new ServerRecord{};
    record->address = ServerAddressV4(htonl(0x0A000001), htons(port++));  // each one a server of its own
    record->info = new PtrVector<InfoPair>(20);
    record->players = new PtrVector<PlayerEntry>(16);
    record->ping = -1;
    for (const auto& [key, value] : pairs)
        record->info->Add(NewInfoPair(key.c_str(), value.c_str()));
    return ServerTable.Add(record);
}

TEST_F(FullInfoTest, TextOfRecordsOfEveryShape) {
    const std::string longValue(3000, 'v');
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pairs;
        Qt::Key closeWith;
        std::string expected;
    };
    const Case cases[] = {
        {"no pairs at all", {}, Qt::Key_Escape, ""},
        {"variables, one of them empty", {{"ip-address", "10.0.0.7"}, {"hostname", "Arena"}, {"mapname", "base1"}, {"empty", ""}},
         Qt::Key(0), "ip-address: 10.0.0.7\nhostname: Arena\nmapname: base1\nempty: \n"},
        // The line is cut to its buffer of 2048 bytes and keeps its line feed.
        {"line too long for its buffer", {{"k", longValue}, {"next", "1"}}, Qt::Key_Escape,
         "k: " + longValue.substr(0, 2047 - 4) + "\nnext: 1\n"},
        // The rules follow the variables after a blank line, each that is
        // known; a value that is no number, or 0, has no line.
        {"rules in words",
         {{"ip-address", "10.0.0.8"}, {"dmflags", "20"}, {"needpass", "2"}, {"timelimit", "15"}, {"fraglimit", "0"},
          {"gamename", "ctf"}},
         Qt::Key_Escape,
         "ip-address: 10.0.0.8\ndmflags: 20\nneedpass: 2\ntimelimit: 15\nfraglimit: 0\ngamename: ctf\n"
         "\nDeathmatch flags: instant items, weapons stay\nPassword: needed to watch\nTime limit: 15 minutes\n"},
        {"rules that are no numbers",
         {{"dmflags", "lots"}, {"needpass", "-1"}, {"timelimit", "99999999999"}, {"fraglimit", "30"}},
         Qt::Key_Escape, "dmflags: lots\nneedpass: -1\ntimelimit: 99999999999\nfraglimit: 30\n\nFrag limit: 30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field = ShowAndRead(AddRecord(c.pairs), c.closeWith);
        EXPECT_EQ(field.text, c.expected);
    }
}

// A reply of Quake's bytes through the table as any answer: every pair is
// there, each key and value readable, one character for each byte.
TEST_F(FullInfoTest, QuakesBytesReadPlainInEveryPair) {
    const std::string reply = std::string("\xff\xff\xff\xffprint\n") + "\\hostname\\\xDB\xC2\xEF\xF4\xDD" +
                              "\\\x01\x02k\xE5y\\\xFF\xFF" + "\\mapname\\\x10q\x11" + "\\coop\\1\n";
    ServerAddress source = ServerAddressV4(htonl(0x0A000009), htons(27910));
    int32_t index = AddServer(reply.data(), reply.size(), source, 5);
    ASSERT_NE(index, INT_MAX);
    Field field = ShowAndRead(index, Qt::Key_Escape);
    EXPECT_EQ(field.text, "ip-address: 10.0.0.9\nhostname: [Bot]\n..key: ..\nmapname: [q]\ncoop: 1\n\nGame mode: coop\n");
}

// A server with more lines than the field shows opens at its top: the
// first line in view, the cursor before it and the scroll bar at the top.
TEST_F(FullInfoTest, OpensAtItsFirstLineWithTheScrollBarAtTheTop) {
    std::vector<std::pair<std::string, std::string>> pairs = {{"ip-address", "10.0.0.9"}};
    for (int i = 0; i < 60; i++) pairs.push_back({"key" + std::to_string(i), "value"});
    int32_t index = AddRecord(pairs);
    int first = -1, position = -1, value = -1, minimum = 0, maximum = 0;
    EXPECT_TRUE(WithModal(Title, [&] { ShowFullInfo(MainWindow, ServerTable.At(index)); },
                          [&](QWidget* dialog) {
                              auto* plain = dialog->findChild<QPlainTextEdit*>();
                              ASSERT_NE(plain, nullptr);
                              QApplication::processEvents();
                              first = plain->cursorForPosition(QPoint(2, 2)).blockNumber();
                              position = plain->textCursor().position();
                              value = plain->verticalScrollBar()->value();
                              minimum = plain->verticalScrollBar()->minimum();
                              maximum = plain->verticalScrollBar()->maximum();
                              QTest::keyClick(dialog, Qt::Key_Escape);
                          }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(value, minimum);
    EXPECT_GT(maximum, minimum);  // there is more below to scroll to
}

TEST_F(FullInfoTest, DialogThatCannotBeCreatedIsReported) {
    WinFailNext(SEAM_LOADDLG, 1);
    ShowFullInfo(MainWindow, ServerTable.At(0));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Could Not Create Full Info Window");
}

}  // namespace
