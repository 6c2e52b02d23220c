// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address: the selected server's "a.b.c.d:port" (or "[v6]:port") on the desktop's
// clipboard, from the popup menu; nothing copied without a selection.
#include "clientharness.h"

#include "resources/ids.h"
#include "ui/maindlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Sends the program the menu's copy command and compares the clipboard with the address of the
// server whose row was clicked. SetUp lists a decoyd server first and a second one from a
// hand-made reply, then puts a known text on the clipboard, so that an untouched clipboard can be
// told from a written one. The IPv6 test does without the fixture because it needs another
// configuration and a single server.
class CopyAddressTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(decoy.Start());
        ASSERT_EQ(client.Start(Config(decoy.Port())), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        testsupport::Udp other;
        // The socket lasts only as long as SetUp, so its port is kept for the test to compare
        // with.
        otherPort = other.Port();
        SendReply(other, "\\hostname\\Other", "");
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
        QGuiApplication::clipboard()->setText("left by the test");
    }
    void TearDown() override { EXPECT_EQ(client.Close(), 0); }

    static void CopyAddress() {
        // Sent rather than posted, so the command has been handled on return and the clipboard can
        // be read without pumping.
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_COPYADDRESS), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }
    static std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

    // Declared before client, so it is destroyed after it.
    Decoy decoy;
    Client client;
    unsigned short otherPort = 0;
};

TEST_F(CopyAddressTest, PutsTheSelectedServersAddressAndPortOnTheClipboard) {
    const Rows rows = ListRows(IDC_SERVERS, 1);
    for (int row = 0; row < 2; row++) {
        const std::string host = rows[row][0];
        SCOPED_TRACE(host);
        // The name decides which port to expect, so the test doesn't depend on the order of the
        // rows.
        const unsigned short port = host == "Other" ? otherPort : decoy.Port();
        ClickRow(IDC_SERVERS, row);
        CopyAddress();
        EXPECT_EQ(Clipboard(), "127.0.0.1:" + std::to_string(port));
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CopyAddressTest, WithoutASelectionTheClipboardIsLeftAlone) {
    CopyAddress();
    EXPECT_EQ(Clipboard(), "left by the test");
    EXPECT_TRUE(Boxes().empty());
}

// An IPv6 server's address goes on the clipboard as the games take it.
TEST(CopyAddressIPv6, PutsTheServerInBracketsWithItsPort) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    Decoy decoy;
    ASSERT_TRUE(decoy.Start());
    Client client;
    ASSERT_EQ(client.Start("Address ::1\nPort " + std::to_string(decoy.Port()) + "\n"), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    ClickRow(IDC_SERVERS, 0);
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_COPYADDRESS), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    // The brackets keep the port's colon apart from those of the address: port 4000 gives
    // "[::1]:4000".
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "[::1]:" + std::to_string(decoy.Port()));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
