// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic check box: the user toggles it and the dialog hears
// BN_CLICKED; the program reads and sets it without a notification.
#include "windowtest.h"

#include <QCheckBox>
#include <QTest>

namespace {

class CheckBoxTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        dialog = Load(TD_FORM);
        ASSERT_NE(dialog, nullptr);
        check = WinWindowFromID(dialog, TC_CHECK);
        box = qobject_cast<QCheckBox*>(WinWidget(check));
        ASSERT_NE(box, nullptr);
        Log.clear();
    }
    ULONG Checked() { return LONGFROMMR(WinSendMsg(check, BM_QUERYCHECK, MPVOID, MPVOID)); }
    HWND dialog = nullptr, check = nullptr;
    QCheckBox* box = nullptr;
};

TEST_F(CheckBoxTest, ClickAndSpaceToggleItAndNotifyTheDialogAfterTheToggle) {
    EXPECT_EQ(Checked(), 0u);
    std::vector<ULONG> seen;
    OnMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
        if (msg != WM_CONTROL) return;
        EXPECT_EQ(hwnd, dialog);
        EXPECT_EQ(SHORT1FROMMP(mp1), TC_CHECK);
        EXPECT_EQ(SHORT2FROMMP(mp1), BN_CLICKED);
        EXPECT_EQ(mp2, MPARAM(check));
        seen.push_back(Checked());
    };
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(seen, (std::vector<ULONG>{1, 0}));
    EXPECT_EQ(Checked(), 0u);
}

TEST_F(CheckBoxTest, SetCheckIsQuietAndAnswersTheStateBefore) {
    EXPECT_EQ(LONGFROMMR(WinSendMsg(check, BM_SETCHECK, MPFROMSHORT(1), MPVOID)), 0u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(check, BM_SETCHECK, MPFROMSHORT(1), MPVOID)), 1u);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Checked(), 1u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(check, BM_SETCHECK, MPFROMSHORT(0), MPVOID)), 1u);
    Pump(10);
    EXPECT_TRUE(Messages(WM_CONTROL).empty());
    // Its label, with the mnemonic as the platform writes it and as a screen
    // reader reads it.
    char text[32];
    EXPECT_GT(WinQueryWindowText(check, sizeof text, text), 0);
    EXPECT_STREQ(text, "Not ~empty");
    EXPECT_EQ(box->text(), "Not &empty");
    EXPECT_EQ(box->accessibleName(), "Not empty");
    EXPECT_TRUE(WinSetWindowText(check, "A & ~B"));
    EXPECT_EQ(WinQueryWindowText(check, sizeof text, text), 6);
    EXPECT_STREQ(text, "A & ~B");
}

}  // namespace
