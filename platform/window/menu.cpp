// SPDX-License-Identifier: GPL-2.0-or-later
// Popup menus from menu templates: text items (a tilde marks the mnemonic)
// and separators, opened at a point without blocking. The chosen item is
// posted to the owner as WM_COMMAND, so it arrives after the menu has closed.
// An item disabled by its attribute (MIA_DISABLED, in the template or by
// MM_SETITEMATTR) is greyed and cannot be chosen; MM_SETITEMTEXT renames one. Submenus, check marks and
// menu bars are not provided.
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
        for (QAction* action : menu->actions())
            if (action->data().isValid() && action->data().toInt() == itemId) return action;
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
    for (int i = 0; t->items != nullptr && i < t->itemCount; i++) {
        const MENUITEM& item = t->items[i];
        if (item.style & MIS_SEPARATOR) {
            window->menu->addSeparator();
            continue;
        }
        QAction* action = window->menu->addAction(MnemonicText(item.text));
        action->setData(int(item.id));
        action->setEnabled((item.attribute & MIA_DISABLED) == 0);
    }
    QObject::connect(window->menu, &QMenu::triggered, window, [window](QAction* action) {
        if (!window->destroyed && action->data().isValid())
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
