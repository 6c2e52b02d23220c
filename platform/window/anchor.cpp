// SPDX-License-Identifier: GPL-2.0-or-later
// Anchor block and message queue: the one QApplication of the process, the
// last error, the failure seams of the tests and the tests' event pump.
// There is one anchor and one queue, both the main thread's; the options and
// the queue size of the platform mean nothing here.
#include "window/layer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <cstring>

struct HAB_s {
    int unused;
};
struct HMQ_s {
    int unused;
};

namespace pmqt {

namespace {

HAB_s Anchor;
HMQ_s Queue;
bool Initialized = false;
bool QueueCreated = false;
QApplication* OwnApp = nullptr;  // the one this layer made; others are the caller's

// QApplication keeps references to these for its whole life.
int AppArgc = 1;
char AppName[] = "brisvue";
char* AppArgv[] = {AppName, nullptr};

std::atomic<ERRORID> LastError{0};
std::atomic<int> SeamCounts[SEAM_COUNT];

// Qt ends the process when no display can be reached; the platform's answer
// is a null anchor instead. A platform named in QT_QPA_PLATFORM that needs no
// display (offscreen, minimal, vnc, ...) is left to Qt.
bool DisplayReachable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    bool x11 = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0';
    bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr && *std::getenv("WAYLAND_DISPLAY") != '\0';
    if (platform == nullptr || *platform == '\0') return x11 || wayland;
    // A list such as "wayland;xcb" works when one of its entries does.
    QStringList names = QString::fromLocal8Bit(platform).split(u';', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        QString base = name.section(u':', 0, 0);
        if (base == u"xcb") {
            if (x11) return true;
        } else if (base.startsWith(u"wayland")) {
            if (wayland) return true;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace

bool EnsureApp() {
    if (QCoreApplication::instance() != nullptr) return qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!DisplayReachable()) return false;
    OwnApp = new (std::nothrow) QApplication(AppArgc, AppArgv);
    if (OwnApp == nullptr) return false;
    // Dialogs hide when they are dismissed; that must never end a loop.
    QApplication::setQuitOnLastWindowClosed(false);
    WatchClosingSignals();
    WatchDesktopCloses();
    return true;
}

bool OnMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void SetError(ERRORID code) { LastError.store(code); }

bool SeamFails(WINSEAM seam) {
    if (seam < 0 || seam >= SEAM_COUNT) return false;
    int left = SeamCounts[seam].load();
    while (left > 0) {
        if (SeamCounts[seam].compare_exchange_weak(left, left - 1)) {
            SetError(PMERR_REFUSED);
            return true;
        }
    }
    return false;
}

}  // namespace pmqt

using namespace pmqt;

HAB WinInitialize(ULONG) {
    if (SeamFails(SEAM_INITIALIZE)) return nullptr;
    if (!EnsureApp()) {
        SetError(PMERR_NOT_INITIALIZED);
        return nullptr;
    }
    Initialized = true;
    return &Anchor;
}

// Every window still there goes with the anchor (the main window is never
// destroyed by the program), and then the application this layer made.
BOOL WinTerminate(HAB hab) {
    if (hab != &Anchor || !Initialized) {
        SetError(PMERR_NOT_INITIALIZED);
        return FALSE;
    }
    DestroyAll();
    Initialized = false;
    QueueCreated = false;
    if (OwnApp != nullptr) {
        UnwatchClosingSignals();
        UnwatchDesktopCloses();
        delete OwnApp;
        OwnApp = nullptr;
    }
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
    if (SeamFails(SEAM_CREATEMSGQUEUE)) return nullptr;
    if (hab != &Anchor || !Initialized || !OnMainThread()) {
        SetError(PMERR_NOT_INITIALIZED);
        return nullptr;
    }
    QueueCreated = true;
    return &Queue;
}

// The windows of the thread go with its queue.
BOOL WinDestroyMsgQueue(HMQ hmq) {
    if (hmq != &Queue || !QueueCreated) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    DestroyAll();
    QueueCreated = false;
    return TRUE;
}

// The code of the last failure, then 0 until the next one.
ERRORID WinGetLastError(HAB) { return LastError.exchange(0); }

HAB WinQueryAnchorBlock(HWND hwnd) {
    if (hwnd == HWND_DESKTOP) return Initialized ? &Anchor : nullptr;
    if (Find(hwnd) == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return nullptr;
    }
    return &Anchor;
}

void WinFailNext(WINSEAM seam, int count) {
    if (seam >= 0 && seam < SEAM_COUNT) SeamCounts[seam].store(count < 0 ? 0 : count);
}

void WinResetSeams() {
    for (auto& count : SeamCounts) count.store(0);
}

BOOL WinPumpUntil(bool (*done)(void*), void* context, int milliseconds) {
    if (!OnMainThread()) return FALSE;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done != nullptr && done(context)) return TRUE;
        qint64 left = milliseconds - clock.elapsed();
        if (left <= 0) return done == nullptr;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(left < 5 ? left : 5), &loop, &QEventLoop::quit);
        loop.exec();
    }
}
