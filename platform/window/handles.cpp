// SPDX-License-Identifier: GPL-2.0-or-later
// Window handles: the table that maps each HWND to its window object, sending
// and posting messages, child lookup and destruction. Posting is the one call
// that other threads make; everything else belongs to the main thread.
#include "window/layer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace pmqt {

namespace {

// A message posted to a window, carried to the main thread by Qt's queue.
class PostedMessage : public QEvent {
public:
    static QEvent::Type Type() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    PostedMessage(ULONG m, MPARAM p1, MPARAM p2) : QEvent(Type()), msg(m), mp1(p1), mp2(p2) {}
    ULONG msg;
    MPARAM mp1, mp2;
};

std::mutex TableLock;
std::unordered_map<uintptr_t, Window*> Table;
// Handle values start well above HWND_DESKTOP and only grow: a destroyed
// window's handle never names another window.
uintptr_t NextHandle = 0x10000;

}  // namespace

Window::Window(Kind k, USHORT i) : kind(k), id(i) {}

Window::~Window() = default;

MRESULT Window::Handle(ULONG, MPARAM, MPARAM) { return 0; }

bool Window::event(QEvent* e) {
    // Taking the lock the poster held while it made the event makes the
    // hand-over visible to ThreadSanitizer, which can't see the locking
    // inside Qt's event queue (Qt isn't built with it).
    { std::lock_guard<std::mutex> lock(TableLock); }
    if (e->type() == PostedMessage::Type()) {
        auto* posted = static_cast<PostedMessage*>(e);
        // A message that was queued before the window went is dropped.
        if (!destroyed) Deliver(this, posted->msg, posted->mp1, posted->mp2);
        return true;
    }
    return QObject::event(e);
}

HWND Register(Window* window) {
    std::lock_guard<std::mutex> lock(TableLock);
    uintptr_t value = NextHandle++;
    window->handle = reinterpret_cast<HWND>(value);
    Table[value] = window;
    return window->handle;
}

void Unregister(Window* window) {
    std::lock_guard<std::mutex> lock(TableLock);
    Table.erase(reinterpret_cast<uintptr_t>(window->handle));
}

Window* Find(HWND hwnd) {
    std::lock_guard<std::mutex> lock(TableLock);
    auto it = Table.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == Table.end() ? nullptr : it->second;
}

std::vector<Window*> AllWindows() {
    std::vector<std::pair<uintptr_t, Window*>> entries;
    {
        std::lock_guard<std::mutex> lock(TableLock);
        entries.assign(Table.begin(), Table.end());
    }
    std::sort(entries.begin(), entries.end());
    std::vector<Window*> windows;
    for (auto& entry : entries) windows.push_back(entry.second);
    return windows;
}

// The lock is held while the event is queued, so a window cannot be
// destroyed between the lookup and the posting; once it is destroyed, Qt
// drops the events still queued for its object.
bool Post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::lock_guard<std::mutex> lock(TableLock);
    auto it = Table.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == Table.end() || QCoreApplication::instance() == nullptr) return false;
    QCoreApplication::postEvent(it->second, new PostedMessage(msg, mp1, mp2));
    return true;
}

MRESULT Deliver(Window* window, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The tooltip is the layer's for every control, whatever its class.
    if (msg == WM_SETTOOLTIP && window->kind != Kind::Frame)
        return MRFROMLONG(SetToolTip(window, static_cast<PCSZ>(PVOIDFROMMP(mp1))) ? TRUE : FALSE);
    if (window->subclass != nullptr) return window->subclass(window->handle, msg, mp1, mp2);
    return window->Handle(msg, mp1, mp2);
}

// Owned windows (dialogs and menus whose owner this is) go first, then the
// controls, then the window itself. Widgets and objects are deleted later by
// Qt's loop, because the call may come from inside one of their own handlers.
void Destroy(Window* window) {
    if (window->destroyed) return;
    window->destroyed = true;
    for (Window* other : AllWindows())
        if (other->owner == window->handle && other != window) Destroy(other);
    std::vector<Window*> children;
    children.swap(window->children);
    for (Window* child : children) Destroy(child);
    if (window->dialog != nullptr && !window->dialog->destroyed) {
        auto& siblings = window->dialog->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    for (auto& timer : window->timers) timer.second->stop();
    window->Release();
    Unregister(window);
    // A control of a dialog that goes too is deleted with the dialog's widget.
    if (window->widget != nullptr && (window->dialog == nullptr || !window->dialog->destroyed)) {
        window->widget->hide();
        window->widget->deleteLater();
    }
    window->deleteLater();
}

// The objects go at once, not at a later turn of a loop that may never run
// again: the anchor or the queue they belonged to is going.
void DestroyAll() {
    for (Window* window : AllWindows())
        if (!window->destroyed && window->dialog == nullptr) Destroy(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace pmqt

using namespace pmqt;

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!OnMainThread()) {
        SetError(PMERR_WRONG_THREAD);
        return 0;
    }
    Window* window = Find(hwnd);
    if (window == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return 0;
    }
    return Deliver(window, msg, mp1, mp2);
}

MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HWND item = WinWindowFromID(dlg, id);
    if (item == NULLHANDLE) return 0;
    return WinSendMsg(item, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (Post(hwnd, msg, mp1, mp2)) return TRUE;
    SetError(PMERR_INVALID_HWND);
    return FALSE;
}

HWND WinWindowFromID(HWND parent, ULONG id) {
    if (parent == HWND_DESKTOP) {
        for (Window* window : AllWindows())
            if (!window->destroyed && window->kind == Kind::Frame && window->id == id) return window->handle;
        return NULLHANDLE;
    }
    Window* window = Find(parent);
    if (window == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return NULLHANDLE;
    }
    for (Window* child : window->children)
        if (child->id == id) return child->handle;
    SetError(PMERR_INVALID_PARAMETER);
    return NULLHANDLE;
}

BOOL WinDestroyWindow(HWND hwnd) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    if (window == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return FALSE;
    }
    Destroy(window);
    return TRUE;
}

QWidget* WinWidget(HWND hwnd) {
    Window* window = Find(hwnd);
    return window == nullptr ? nullptr : window->widget.data();
}
