// SPDX-License-Identifier: GPL-2.0-or-later
// The check box (BS_AUTOCHECKBOX): the user's click or space bar toggles
// it, then WM_CONTROL with BN_CLICKED goes to the dialog, which reads the
// new state with BM_QUERYCHECK. BM_SETCHECK sets it quietly. Three-state
// boxes, radio buttons and boxes that leave the toggling to the program are
// not provided.
#include "window/layer.h"

#include <QCheckBox>

namespace pmqt {

namespace {

class CheckBoxWindow : public Window {
public:
    CheckBoxWindow(USHORT i, QCheckBox* b) : Window(Kind::CheckBox, i), box(b) { widget = b; }
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM) override {
        switch (msg) {
        case BM_QUERYCHECK:
            return MRFROMLONG(box->isChecked() ? 1 : 0);
        case BM_SETCHECK: {
            bool was = box->isChecked();
            box->setChecked(SHORT1FROMMP(mp1) != 0);
            return MRFROMLONG(was ? 1 : 0);
        }
        default:
            return 0;
        }
    }

private:
    QCheckBox* box;
};

}  // namespace

Window* CreateCheckBox(const DLGITEM& item, QWidget* parent) {
    auto* box = new QCheckBox(MnemonicText(item.text), parent);
    box->setAccessibleName(PlainLabel(item.text));
    auto* window = new CheckBoxWindow(item.id, box);
    // clicked, not toggled: it comes from the user alone, after the toggle.
    QObject::connect(box, &QCheckBox::clicked, window, [window] { NotifyDialog(window, BN_CLICKED, window->handle); });
    return window;
}

}  // namespace pmqt
