// SPDX-License-Identifier: GPL-2.0-or-later
// The list box: items inserted at the end, in ascending order and at an
// index; read back in code page 850 and cut to the buffer; replaced and
// deleted; the selection and its LN_SELECT, and LN_ENTER.
#include "windowtest.h"

#include <QListWidget>
#include <QTest>

#include <string>

namespace {

// Drives a list box through its window messages and checks the answers, partly against the
// QListWidget behind it. SetUp loads the dialog, finds the control by its id and clears Log last,
// so that nothing recorded during loading counts in a test. The helpers that talk to the control
// go through Send; Item and Items read the texts back in code page 850, while Notices counts the
// WM_CONTROL messages received.
class ListBoxTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        dialog = Load(TD_LISTBOX);
        ASSERT_NE(dialog, nullptr);
        list = qobject_cast<QListWidget*>(WinWidget(WinWindowFromID(dialog, TC_LIST)));
        ASSERT_NE(list, nullptr);
        Log.clear();
    }
    LONG Send(ULONG msg, MPARAM mp1, MPARAM mp2 = MPVOID) {
        return LONGFROMMR(WinSendDlgItemMsg(dialog, TC_LIST, msg, mp1, mp2));
    }
    LONG Insert(SHORT where, const char* text) { return Send(LM_INSERTITEM, MPFROMSHORT(where), MPFROMP(text)); }
    // `room` counts the closing NUL and must not exceed the 64 bytes of the buffer. The buffer
    // starts as "?" so that an empty answer shows the control wrote it: for a missing index the
    // test expects "", not "?".
    std::string Item(int index, SHORT room = 64) {
        char buffer[64] = "?";
        LONG length = Send(LM_QUERYITEMTEXT, MPFROM2SHORT(index, room), MPFROMP(buffer));
        EXPECT_EQ(length, (LONG)std::string(buffer).size());
        return buffer;
    }
    std::string Items() {
        std::string all;
        for (LONG i = 0; i < Send(LM_QUERYITEMCOUNT, MPVOID); i++) all += (i ? "," : "") + Item((int)i);
        return all;
    }
    int Notices(USHORT code) {
        int count = 0;
        // mp1 carries the control's id in its low half and the notice code in its high half.
        for (const Received& r : Messages(WM_CONTROL))
            if (SHORT1FROMMP(r.mp1) == TC_LIST && SHORT2FROMMP(r.mp1) == code) count++;
        return count;
    }
    HWND dialog = nullptr;
    QListWidget* list = nullptr;
};

TEST_F(ListBoxTest, ItemsGoWhereTheyAreToldAndReadBackCut) {
    EXPECT_EQ(Insert(LIT_SORTASCENDING, "Fred"), 0);
    EXPECT_EQ(Insert(LIT_SORTASCENDING, "Ann"), 0);
    // A bytewise compare would put "bob" after "Fred", at 2, since 'b' sorts above 'F'.
    EXPECT_EQ(Insert(LIT_SORTASCENDING, "bob"), 1);  // case-blind order
    EXPECT_EQ(Insert(LIT_END, "Abe"), 3);
    EXPECT_EQ(Insert(0, "Caf\x82"), 0);
    EXPECT_EQ(Items(), "Caf\x82,Ann,bob,Fred,Abe");
    EXPECT_EQ(list->item(0)->text().toStdString(), "Caf\xc3\xa9") << "code page 850 both ways";
    EXPECT_EQ(Item(3, 3), "Fr");
    EXPECT_EQ(Item(9), "");
    EXPECT_EQ(Send(LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(3)), 4);
    EXPECT_EQ(Send(LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(9)), LIT_ERROR);
    EXPECT_EQ(Send(LM_INSERTITEM, MPFROMSHORT(LIT_END), MPVOID), LIT_ERROR);

    EXPECT_TRUE(Send(LM_SETITEMTEXT, MPFROMSHORT(2), MPFROMP("Anna")));
    EXPECT_FALSE(Send(LM_SETITEMTEXT, MPFROMSHORT(7), MPFROMP("x")));
    // The answer is the number of items left: five less one. Index 5 below is past the end, so
    // nothing goes and the count stays 4.
    EXPECT_EQ(Send(LM_DELETEITEM, MPFROMSHORT(1)), 4);
    EXPECT_EQ(Send(LM_DELETEITEM, MPFROMSHORT(5)), 4);
    EXPECT_EQ(Items(), "Caf\x82,Anna,Fred,Abe");
    Send(LM_DELETEALL, MPVOID);
    EXPECT_EQ(Send(LM_QUERYITEMCOUNT, MPVOID), 0);
}

TEST_F(ListBoxTest, ASelectionNotifiesTheDialogAndEnterIsItsOwn) {
    Insert(LIT_END, "Ann");
    Insert(LIT_END, "Bob");
    EXPECT_EQ(Send(LM_QUERYSELECTION, MPVOID), LIT_NONE);
    EXPECT_TRUE(Send(LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE)));
    EXPECT_EQ(Send(LM_QUERYSELECTION, MPVOID), 1);
    EXPECT_EQ(Notices(LN_SELECT), 1);
    list->setFocus();
    // Selecting by key notifies as the message did, taking the count from 1 to 2.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Send(LM_QUERYSELECTION, MPVOID), 0);
    EXPECT_EQ(Notices(LN_SELECT), 2);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Notices(LN_ENTER), 1);
    EXPECT_TRUE(Messages(WM_COMMAND).empty()) << "Enter on an item does not press OK";
    Send(LM_SELECTITEM, MPFROMSHORT(LIT_NONE), MPFROMSHORT(FALSE));
    EXPECT_EQ(Send(LM_QUERYSELECTION, MPVOID), LIT_NONE);
}

}  // namespace
