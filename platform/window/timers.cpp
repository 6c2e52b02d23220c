// SPDX-License-Identifier: GPL-2.0-or-later
// Window timers: one Qt timer per window and timer id, delivering WM_TIMER
// (mp1: the id) to the window. They run in every loop, modal ones included,
// and stop when the window goes.
#include "window/layer.h"

#include <QTimer>

#include <climits>

using namespace pmqt;

// (Re)starts the timer; answers its id, or 0 for a window that is not there.
// A period beyond what Qt's timers hold is cut to the longest they hold.
ULONG WinStartTimer(HAB, HWND hwnd, ULONG id, ULONG milliseconds) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    if (window == nullptr || id == 0) {
        SetError(window == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return 0;
    }
    QTimer*& timer = window->timers[id];
    if (timer == nullptr) {
        timer = new QTimer(window);
        QObject::connect(timer, &QTimer::timeout, window, [window, id] {
            if (!window->destroyed) Deliver(window, WM_TIMER, MPFROMSHORT(id), MPVOID);
        });
    }
    int period = milliseconds > ULONG(INT_MAX) ? INT_MAX : int(milliseconds);
    timer->start(period < 1 ? 1 : period);
    return id;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG id) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    auto it = window != nullptr ? window->timers.find(id) : std::map<ULONG, QTimer*>::iterator();
    if (window == nullptr || it == window->timers.end()) {
        SetError(window == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    it->second->stop();
    it->second->deleteLater();
    window->timers.erase(it);
    return TRUE;
}
