// SPDX-License-Identifier: GPL-2.0-or-later
// The multi-line entry field: import at an insertion point, read-only, no
// word wrap.
#include "windowtest.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <cstring>

namespace {

class MleTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        dialog = Load(TD_TEXT);
        ASSERT_NE(dialog, nullptr);
        edit = qobject_cast<QPlainTextEdit*>(WinWidget(WinWindowFromID(dialog, TC_TEXT)));
        ASSERT_NE(edit, nullptr);
    }
    // Imports `text` at *ipt the way the program does: buffer, then import.
    ULONG Import(IPT* ipt, const char* text) {
        WinSendDlgItemMsg(dialog, TC_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(text), MPFROMLONG(std::strlen(text)));
        return LONGFROMMR(WinSendDlgItemMsg(dialog, TC_TEXT, MLM_IMPORT, MPFROMP(ipt), MPFROMLONG(std::strlen(text))));
    }
    HWND dialog = nullptr;
    QPlainTextEdit* edit = nullptr;
};

TEST_F(MleTest, ImportAtPointZeroPutsTextInFront) {
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_DISABLEREFRESH, MPVOID, MPVOID);
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_FORMAT, MPFROMLONG(MLFIE_NOTRANS), MPVOID);
    const char* lines[] = {"ip-address: 127.0.0.1\n", "hostname: <b>box</b>\n", "mapname: q2dm1\n"};
    for (int i = 2; i >= 0; i--) {
        IPT ipt = 0;
        EXPECT_EQ(Import(&ipt, lines[i]), std::strlen(lines[i]));
        EXPECT_EQ(ipt, IPT(std::strlen(lines[i])));  // advanced past the text
    }
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_ENABLEREFRESH, MPVOID, MPVOID);
    EXPECT_EQ(edit->toPlainText(), "ip-address: 127.0.0.1\nhostname: <b>box</b>\nmapname: q2dm1\n");
    EXPECT_TRUE(edit->updatesEnabled());
}

TEST_F(MleTest, InsertionPointAdvancesAndStaysInRange) {
    IPT ipt = 0;
    Import(&ipt, "ac");
    ipt = 1;
    Import(&ipt, "b");
    EXPECT_EQ(ipt, 2);
    ipt = 1000;  // beyond the end: appended
    Import(&ipt, "\r\nd\x82");
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("abc\nd\xC3\xA9"));
    EXPECT_EQ(ipt, 6);
    // The import never reads past the buffer it was given.
    char buffer[4] = {'x', 'y', 'z', 'w'};
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(2));
    ipt = 0;
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dialog, TC_TEXT, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(100))), 2u);
    EXPECT_TRUE(edit->toPlainText().startsWith("xyabc"));
}

// Imports in order leave the field's own cursor at the start, where the
// text is shown from; a cursor after the insertion point moves along.
TEST_F(MleTest, ImportsLeaveTheFieldsCursorWhereItWas) {
    IPT ipt = 0;
    for (const char* line : {"first\n", "second\n", "third\n"}) Import(&ipt, line);
    EXPECT_EQ(edit->textCursor().position(), 0);
    EXPECT_EQ(edit->toPlainText(), "first\nsecond\nthird\n");
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(6);  // the start of "second"
    edit->setTextCursor(cursor);
    ipt = 0;
    Import(&ipt, "0\n");
    EXPECT_EQ(edit->textCursor().position(), 8);
}

TEST_F(MleTest, ReadOnlyWithoutWrap) {
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(edit->tabChangesFocus());
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(edit->accessibleName(), "Text Field");  // named after its dialog
}

}  // namespace

namespace {

LONG Send(HWND dialog, ULONG msg, LONG mp1 = 0, LONG mp2 = 0) {
    return LONG(LONGFROMMR(WinSendDlgItemMsg(dialog, TC_TEXT, msg, MPFROMLONG(mp1), MPFROMLONG(mp2))));
}

// Text at the end, as a console's output comes: plain, its NULs and
// carriage returns dropped; lengths, lines and deletion from the start.
TEST_F(MleTest, InsertAtEndCountAndDeleteFromTheStart) {
    const char text[] = "one\r\n<b>two</b>\0\nthree";
    EXPECT_EQ(Send(dialog, MLM_INSERTEND, LONG((uintptr_t)0), 0), 0);
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dialog, TC_TEXT, MLM_INSERTEND, MPFROMP(text), MPFROMLONG(sizeof text - 1))),
              20u);
    EXPECT_EQ(edit->toPlainText(), "one\n<b>two</b>\nthree");
    EXPECT_EQ(Send(dialog, MLM_QUERYTEXTLENGTH), 20);
    EXPECT_EQ(Send(dialog, MLM_QUERYLINECOUNT), 3);
    EXPECT_EQ(Send(dialog, MLM_CHARFROMLINE, 2), 15);
    EXPECT_EQ(Send(dialog, MLM_CHARFROMLINE, 3), -1);
    EXPECT_EQ(Send(dialog, MLM_DELETE, 0, 15), 15);
    EXPECT_EQ(edit->toPlainText(), "three");
    EXPECT_EQ(Send(dialog, MLM_DELETE, 2, 100), 3);  // cut to the text
    EXPECT_EQ(edit->toPlainText(), "th");
    EXPECT_EQ(Send(dialog, MLM_SETREADONLY, FALSE), TRUE);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(Send(dialog, MLM_SETREADONLY, TRUE), FALSE);
    EXPECT_TRUE(edit->isReadOnly());
}

// The view follows what comes at the end only when it stood at the end: a
// reader further up stays where the text is, also as lines go at the start.
TEST_F(MleTest, InsertAtEndScrollsOnlyFromTheEnd) {
    std::string lines;
    for (int i = 0; i < 300; i++) lines += "line " + std::to_string(i) + "\n";
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_INSERTEND, MPFROMP(lines.c_str()), MPFROMLONG(lines.size()));
    QScrollBar* bar = edit->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    const char more[] = "more\n";
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_INSERTEND, MPFROMP(more), MPFROMLONG(5));
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(100);
    WinSendDlgItemMsg(dialog, TC_TEXT, MLM_INSERTEND, MPFROMP(more), MPFROMLONG(5));
    EXPECT_EQ(bar->value(), 100);
    Send(dialog, MLM_DELETE, 0, Send(dialog, MLM_CHARFROMLINE, 10));
    EXPECT_EQ(bar->value(), 90);
}

}  // namespace
