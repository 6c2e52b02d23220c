// SPDX-License-Identifier: GPL-2.0-or-later
// The push button: a click (or Enter on the default button) posts
// WM_COMMAND with its id to the dialog. A tilde in its text marks the
// mnemonic. Other button styles have files of their own.
#include "window/layer.h"

#include <QPushButton>

namespace pmqt {

Window* CreatePushButton(const DLGITEM& item, QWidget* parent) {
    auto* window = new Window(Kind::Button, item.id);
    auto* button = new QPushButton(MnemonicText(item.text), parent);
    button->setAccessibleName(PlainLabel(item.text));
    button->setDefault((item.style & BS_DEFAULT) != 0);
    window->widget = button;
    QObject::connect(button, &QPushButton::clicked, window, [window] {
        if (window->dialog != nullptr && !window->destroyed)
            Post(window->dialog->handle, WM_COMMAND, MPFROMSHORT(window->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    return window;
}

}  // namespace pmqt
