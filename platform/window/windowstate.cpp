// SPDX-License-Identifier: GPL-2.0-or-later
// What a running window changes of itself: the keyboard focus, its frame
// brought forward, a colour set and taken back again (presentation
// parameters), and the tooltip that says why a control looks as it does.
#include "window/layer.h"

#include <QApplication>
#include <QPalette>

namespace pmqt {

namespace {

Window* Shown(HWND hwnd) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    if (window == nullptr || window->widget == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return nullptr;
    }
    return window;
}

// The same, for the calls that name the desktop first.
Window* ShownOnDesktop(HWND desktop, HWND hwnd) {
    if (desktop != HWND_DESKTOP) {
        SetError(PMERR_INVALID_PARAMETER);
        return nullptr;
    }
    return Shown(hwnd);
}

}  // namespace

}  // namespace pmqt

using namespace pmqt;

BOOL WinSetFocus(HWND desktop, HWND hwnd) {
    Window* window = ShownOnDesktop(desktop, hwnd);
    if (window == nullptr) return FALSE;
    QWidget* widget = window->widget;
    if (!widget->isEnabled()) {
        SetError(PMERR_REFUSED);
        return FALSE;
    }
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

BOOL WinSetActiveWindow(HWND desktop, HWND hwnd) {
    Window* window = ShownOnDesktop(desktop, hwnd);
    if (window == nullptr) return FALSE;
    QWidget* frame = window->widget->window();
    if (frame->isMinimized()) frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    frame->show();
    frame->raise();
    frame->activateWindow();
    // Where the desktop refuses to hand the focus over, the frame is marked
    // as wanting attention; an active frame is left as it is.
    QApplication::alert(frame);
    return TRUE;
}

HWND WinQueryFocus(HWND desktop) {
    if (desktop != HWND_DESKTOP || !OnMainThread()) return NULLHANDLE;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return NULLHANDLE;
    for (Window* window : AllWindows())
        if (!window->destroyed && window->widget == focus) return window->handle;
    return NULLHANDLE;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
    Window* window = Shown(hwnd);
    if (window == nullptr) return FALSE;
    if ((id != PP_FOREGROUNDCOLORINDEX && id != PP_BACKGROUNDCOLORINDEX) || cbParam != sizeof(LONG) ||
        pbParam == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    PRESPARAM param = {id, nullptr, *static_cast<const LONG*>(pbParam)};
    ApplyPresParams(window->widget, &param, 1);
    return TRUE;
}

// The colours go back to what the widget inherits, whichever was set.
BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
    Window* window = Shown(hwnd);
    if (window == nullptr) return FALSE;
    if (id != PP_FOREGROUNDCOLORINDEX && id != PP_BACKGROUNDCOLORINDEX) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    window->widget->setPalette(QPalette());
    return TRUE;
}

BOOL WinSetToolTip(HWND hwnd, PCSZ text) {
    Window* window = Shown(hwnd);
    if (window == nullptr) return FALSE;
    window->widget->setToolTip(text != nullptr ? FromCp850(text) : QString());
    return TRUE;
}
