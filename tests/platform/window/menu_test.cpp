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

}  // namespace
