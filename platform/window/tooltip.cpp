// SPDX-License-Identifier: GPL-2.0-or-later
// Tooltips of controls (WM_SETTOOLTIP, the layer's own): the text shown
// when the pointer rests on a control, also given to screen readers as the
// control's description. Leaves out tooltips of frames and menu items.
#include "window/layer.h"

namespace pmqt {

bool SetToolTip(Window* window, PCSZ text) {
    if (window == nullptr || window->widget == nullptr || window->kind == Kind::Frame || window->kind == Kind::Menu)
        return false;
    QString tip = text != nullptr ? FromCp850(text) : QString();
    window->widget->setToolTip(tip);
    window->widget->setAccessibleDescription(tip);
    return true;
}

}  // namespace pmqt
