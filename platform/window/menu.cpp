// SPDX-License-Identifier: GPL-2.0-or-later
// Popup menus from menu templates: text items (a tilde marks the mnemonic)
// and separators, opened at a point without blocking. The chosen item is
// posted to the owner as WM_COMMAND, so it arrives after the menu has closed.
// An item disabled by its attribute (MIA_DISABLED, in the template or by
// MM_SETITEMATTR) is greyed and cannot be chosen; MM_SETITEMTEXT renames one.
// An item with MIS_SUBMENU opens a submenu of its items, one level deep;
// the owner hears a submenu's items as it hears the others'. Check marks
// and menu bars are not provided.
#include "window/layer.h"

#include <QAction>
#include <QMenu>

namespace pmqt {

namespace {

class MenuWindow : public Window {
public:
    MenuWindow(USHORT i) : Window(Kind::Menu, i) {}
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        if (msg != MM_SETITEMATTR && msg != MM_SETITEMTEXT) return 0;
        QAction* action = Item(SHORT1FROMMP(mp1));
        if (action == nullptr) return MRFROMLONG(FALSE);
        if (msg == MM_SETITEMTEXT) {
            const char* text = (const char*)PVOIDFROMMP(mp2);
            action->setText(MnemonicText(text != nullptr ? text : ""));
            return MRFROMLONG(TRUE);
        }
        USHORT mask = SHORT1FROMMP(mp2), values = SHORT2FROMMP(mp2);
        if (mask & MIA_DISABLED) action->setEnabled((values & MIA_DISABLED) == 0);
        return MRFROMLONG(TRUE);
    }
    QAction* Item(int itemId) const {
        for (QAction* action : menu->actions()) {
            if (action->data().isValid() && action->data().toInt() == itemId) return action;
            if (action->menu() == nullptr) continue;
            for (QAction* inner : action->menu()->actions())
                if (inner->data().isValid() && inner->data().toInt() == itemId) return inner;
        }
        return nullptr;
    }
    QMenu* menu = nullptr;
    HWND notify = nullptr;   // where the chosen item goes
};

const MENUTEMPLATE* FindMenu(HMODULE module, ULONG id) {
    return FindTemplate(AppResources.menus, AppResources.menuCount, module, id);
}

MenuWindow* FindMenuWindow(HWND hwnd) {
    Window* window = Find(hwnd);
    return window != nullptr && window->kind == Kind::Menu ? static_cast<MenuWindow*>(window) : nullptr;
}

// Adds the items to menu: text items and separators; a submenu item's own
// items go into a menu of their own (deep is false there: one level).
void AddItems(QMenu* menu, const MENUITEM* items, int count, bool deep) {
    for (int i = 0; items != nullptr && i < count; i++) {
        const MENUITEM& item = items[i];
        if (item.style & MIS_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if ((item.style & MIS_SUBMENU) && deep) {
            QMenu* inner = menu->addMenu(MnemonicText(item.text));
            AddItems(inner, item.submenu, item.submenuCount, false);
            action = inner->menuAction();
        } else {
            action = menu->addAction(MnemonicText(item.text));
        }
        action->setData(int(item.id));
        action->setEnabled((item.attribute & MIA_DISABLED) == 0);
    }
}

}  // namespace

}  // namespace pmqt

using namespace pmqt;

// The menu's owner is the frame; it goes with it.
HWND WinLoadMenu(HWND frame, HMODULE module, ULONG id) {
    Window* owner = OnMainThread() ? Find(frame) : nullptr;
    const MENUTEMPLATE* t = FindMenu(module, id);
    if (owner == nullptr || t == nullptr) {
        SetError(owner == nullptr ? PMERR_INVALID_HWND : PMERR_RESOURCE_NOT_FOUND);
        return NULLHANDLE;
    }
    auto* window = new MenuWindow(t->id);
    window->owner = frame;
    window->notify = frame;
    QWidget* parent = owner->widget != nullptr ? owner->widget->window() : nullptr;
    window->menu = new QMenu(parent);
    window->widget = window->menu;
    ApplyPresParams(window->menu, t->presParams, t->presParamCount);
    AddItems(window->menu, t->items, t->itemCount, true);
    QObject::connect(window->menu, &QMenu::triggered, window, [window](QAction* action) {
        // A submenu's item reaches the menu it opens from too; the submenu's
        // own action is never triggered.
        if (!window->destroyed && action->data().isValid() && action->menu() == nullptr)
            Post(window->notify, WM_COMMAND, MPFROMSHORT(action->data().toInt()), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    });
    Register(window);
    return window->handle;
}

// (x, y) are in the parent's coordinates. PU_SELECTITEM opens the menu with
// idItem active, so that Enter chooses it.
BOOL WinPopupMenu(HWND parent, HWND owner, HWND menu, LONG x, LONG y, LONG idItem, ULONG flags) {
    MenuWindow* window = OnMainThread() ? FindMenuWindow(menu) : nullptr;
    QPoint global;
    if (window == nullptr || window->menu == nullptr || (owner != HWND_DESKTOP && Find(owner) == nullptr) ||
        !ToGlobal(parent, {x, y}, global)) {
        SetError(PMERR_INVALID_HWND);
        return FALSE;
    }
    window->notify = owner;
    if (window->menu->isVisible()) window->menu->hide();
    window->menu->popup(global);
    // A disabled item is selected too: a screen reader then says that the
    // command is there but cannot act now.
    QAction* selected = (flags & PU_SELECTITEM) ? window->Item(int(idItem)) : nullptr;
    if (selected != nullptr) window->menu->setActiveAction(selected);
    return TRUE;
}
