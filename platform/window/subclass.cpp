// SPDX-License-Identifier: GPL-2.0-or-later
// A procedure of the program's in front of a control's: WinSubclassWindow.
// Messages sent to the control reach it first (Deliver), and so do the keys
// pressed in it, as WM_CHAR, before the control's widget sees them. Key
// releases, the scan code and the dead keys of the platform are not given.
#include "window/layer.h"

#include <QKeyEvent>

namespace pmqt {

namespace {

// The platform's virtual key of a Qt key, 0 for one that has none.
USHORT VirtualKey(int key) {
    switch (key) {
    case Qt::Key_Backspace: return VK_BACKSPACE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return: return VK_NEWLINE;
    case Qt::Key_Enter: return VK_ENTER;
    case Qt::Key_Escape: return VK_ESC;
    case Qt::Key_PageUp: return VK_PAGEUP;
    case Qt::Key_PageDown: return VK_PAGEDOWN;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// Hands each key pressed in the control to its procedure as WM_CHAR; a key
// the procedure takes never reaches the widget.
class KeyForwarder : public QObject {
public:
    KeyForwarder(Window* w) : QObject(w), window(w) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || window->destroyed || window->subclass == nullptr) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        USHORT flags = 0;
        USHORT vkey = VirtualKey(key->key());
        USHORT character = 0;
        if (vkey != 0) flags |= KC_VIRTUALKEY;
        QString text = key->text();
        if (!text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
            QByteArray cp = ToCp850(text.left(1));
            character = cp.isEmpty() ? 0 : static_cast<unsigned char>(cp[0]);
            flags |= KC_CHAR;
        }
        Qt::KeyboardModifiers modifiers = key->modifiers();
        if (modifiers & Qt::ShiftModifier) flags |= KC_SHIFT;
        if (modifiers & Qt::ControlModifier) flags |= KC_CTRL;
        if (modifiers & Qt::AltModifier) flags |= KC_ALT;
        if (!(flags & (KC_VIRTUALKEY | KC_CHAR))) return false;
        MRESULT taken = Deliver(window, WM_CHAR, MPFROM2SHORT(flags, 1), MPFROM2SHORT(character, vkey));
        return LONGFROMMR(taken) != 0;
    }

private:
    Window* window;
};

// The control's own procedure, which the subclass passes messages on to.
MRESULT ControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    if (window == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return 0;
    }
    if (msg == WM_CHAR) return MRFROMLONG(FALSE);  // the widget takes it as typed
    return window->Handle(msg, mp1, mp2);
}

}  // namespace

}  // namespace pmqt

using namespace pmqt;

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    if (window == nullptr || window->kind == Kind::Frame || window->kind == Kind::Menu || window->widget == nullptr) {
        SetError(window == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return nullptr;
    }
    PFNWP before = window->subclass != nullptr ? window->subclass : ControlProc;
    if (window->subclass == nullptr) window->widget->installEventFilter(new KeyForwarder(window));
    window->subclass = proc;
    return before;
}
