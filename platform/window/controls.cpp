// SPDX-License-Identifier: GPL-2.0-or-later
// The window classes a dialog template may name, and the file that makes
// each: the dialog builder looks a template's class (and, for a button, its
// primary style) up here. A new control is one file and one row.
#include "window/layer.h"

#include <cstring>

namespace pmqt {

namespace {

Window* MleControl(const DLGITEM& item, QWidget* parent) { return CreateMle(item.id, item.style, parent); }

Window* ContainerControl(const DLGITEM& item, QWidget* parent) {
    return CreateContainer(item.id, item.style, item.text, parent);
}

struct ControlClass {
    PCSZ cls;
    ULONG styleMask;       // the style bits that choose among the class's kinds
    ULONG style;
    Window* (*create)(const DLGITEM& item, QWidget* parent);
};

const ControlClass Classes[] = {
    {WC_BUTTON, BS_PRIMARYSTYLES, BS_PUSHBUTTON, CreatePushButton},
    {WC_BUTTON, BS_PRIMARYSTYLES, BS_AUTOCHECKBOX, CreateCheckBox},
    {WC_STATIC, 0, 0, CreateStaticText},
    {WC_ENTRYFIELD, 0, 0, CreateEntryField},
    {WC_LISTBOX, 0, 0, CreateListBox},
    {WC_MLE, 0, 0, MleControl},
    {WC_CONTAINER, 0, 0, ContainerControl},
};

}  // namespace

Window* CreateControl(const DLGITEM& item, QWidget* parent) {
    if (item.cls == nullptr) return nullptr;
    for (const ControlClass& c : Classes)
        if (std::strcmp(item.cls, c.cls) == 0 && (item.style & c.styleMask) == c.style) return c.create(item, parent);
    return nullptr;
}

MRESULT NotifyDialog(Window* control, USHORT code, MPARAM mp2) {
    if (control == nullptr || control->destroyed || control->dialog == nullptr || control->dialog->destroyed)
        return 0;
    return WinSendMsg(control->dialog->handle, WM_CONTROL, MPFROM2SHORT(control->id, code), mp2);
}

}  // namespace pmqt
