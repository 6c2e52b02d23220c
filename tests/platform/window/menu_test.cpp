// SPDX-License-Identifier: GPL-2.0-or-later
// Popup menus from templates: items, mnemonics, the selected item, and the
// choice coming back as WM_COMMAND.
#include "windowtest.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

class MenuTest : public WindowTest {};

TEST_F(MenuTest, ChoiceReachesTheOwnerAsCommand) {
    HWND dialog = Load(TD_LISTS);
    HWND menuHwnd = WinLoadMenu(dialog, 0, TM_POPUP);
    ASSERT_NE(menuHwnd, nullptr);
    auto* menu = qobject_cast<QMenu*>(WinWidget(menuHwnd));
    ASSERT_NE(menu, nullptr);
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "&Connect");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "&About");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 4);
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), "Connect");  // read without the mnemonic mark
    EXPECT_EQ(accessible->child(0)->role(), QAccessible::MenuItem);

    HWND list = WinWindowFromID(dialog, TC_SERVERS);
    EXPECT_TRUE(WinPopupMenu(list, dialog, menuHwnd, 10, 20, TM_CONNECT,
                             PU_SELECTITEM | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD));
    EXPECT_TRUE(menu->isVisible());  // open, and the call did not wait for a choice
    EXPECT_EQ(menu->activeAction(), actions[0]);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([] { return !Messages(WM_COMMAND).empty(); }));
    std::vector<Received> commands = Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, dialog);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), TM_INFO);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_MENU);
    EXPECT_FALSE(menu->isVisible());

    // Opened again, at the point in the parent's lower-left coordinates.
    POINTL at = {10, 20};
    ASSERT_TRUE(WinMapWindowPoints(list, HWND_DESKTOP, &at, 1));
    EXPECT_TRUE(WinPopupMenu(list, dialog, menuHwnd, 10, 20, TM_ABOUT, PU_SELECTITEM));
    EXPECT_EQ(menu->activeAction(), actions[3]);
    EXPECT_EQ(menu->pos().x(), at.x);
    menu->hide();
}

TEST_F(MenuTest, BadMenuRequestsFail) {
    HWND dialog = Load(TD_LISTS);
    EXPECT_EQ(WinLoadMenu(dialog, 0, 999), nullptr);
    EXPECT_EQ(WinLoadMenu(reinterpret_cast<HWND>(0x5555), 0, TM_POPUP), nullptr);
    EXPECT_FALSE(WinPopupMenu(dialog, dialog, dialog, 0, 0, 0, 0));  // not a menu
    HWND menu = WinLoadMenu(dialog, 0, TM_POPUP);
    WinDestroyWindow(dialog);  // the menu goes with its frame
    EXPECT_EQ(WinWidget(menu), nullptr);
    EXPECT_FALSE(WinPopupMenu(HWND_DESKTOP, HWND_DESKTOP, menu, 0, 0, 0, 0));
}

// A disabled item is greyed, passed over by the keyboard and cannot be
// chosen; enabled again, it can.
TEST_F(MenuTest, DisabledItemsCannotBeChosen) {
    HWND dialog = Load(TD_LISTS);
    HWND menuHwnd = WinLoadMenu(dialog, 0, TM_POPUP);
    auto* menu = qobject_cast<QMenu*>(WinWidget(menuHwnd));
    ASSERT_NE(menu, nullptr);
    auto setDisabled = [&](USHORT item, bool disabled) {
        return LONGFROMMR(WinSendMsg(menuHwnd, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE),
                                     MPFROM2SHORT(MIA_DISABLED, disabled ? MIA_DISABLED : 0)));
    };
    EXPECT_TRUE(setDisabled(TM_INFO, true));
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(setDisabled(999, true));  // no such item
    HWND list = WinWindowFromID(dialog, TC_SERVERS);
    ASSERT_TRUE(WinPopupMenu(list, dialog, menuHwnd, 10, 20, TM_CONNECT, PU_SELECTITEM | PU_KEYBOARD));
    QTest::keyClick(menu, Qt::Key_Down);  // over Info to About
    EXPECT_EQ(menu->activeAction(), menu->actions()[3]);
    menu->actions()[1]->trigger();        // what a click on the greyed item would do
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([] { return !Messages(WM_COMMAND).empty(); }));
    Pump(20);
    ASSERT_EQ(Messages(WM_COMMAND).size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(Messages(WM_COMMAND)[0].mp1), TM_ABOUT);

    EXPECT_TRUE(setDisabled(TM_INFO, false));
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    // Changing another attribute leaves this one alone.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(menuHwnd, MM_SETITEMATTR, MPFROM2SHORT(TM_INFO, TRUE), MPFROM2SHORT(0, MIA_DISABLED))));
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
}

}  // namespace
