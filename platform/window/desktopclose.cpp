// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's close of a frame on X11, seen before Qt sees it. Qt drops
// the window manager's WM_DELETE_WINDOW to a window that a modal window
// blocks before any event is made of it, so that the title bar's close
// button of a frame under a message box would do nothing at all. This
// filter takes each such request to a frame of the layer and hands it on as
// a close of the frame's window (QWindow::close), which Qt lets through to
// a blocked window too; the frame then closes the boxes that hold it and
// tells its procedure (dialog.cpp). Wayland's compositor asks that way
// already. Left out: every other client message, which Qt handles as
// before, and the whole filter when the layer is built without XCB.
#include "window/layer.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#if BRISVUE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace pmqt {

namespace {

#if BRISVUE_XCB

// The atom named name on the display's connection; XCB_ATOM_NONE when the
// server did not answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// The window of a frame of the layer whose native window is id, or null.
QWindow* FrameWindowOf(xcb_window_t id) {
    for (Window* window : AllWindows()) {
        if (window->destroyed || window->kind != Kind::Frame || window->widget == nullptr) continue;
        QWindow* handle = window->widget->windowHandle();
        if (handle != nullptr && handle->handle() != nullptr && handle->winId() == WId(id)) return handle;
    }
    return nullptr;
}

class DesktopCloseFilter : public QAbstractNativeEventFilter {
public:
    DesktopCloseFilter(xcb_atom_t protocolsAtom, xcb_atom_t deleteAtom)
        : protocols(protocolsAtom), deleteWindow(deleteAtom) {}

    // Runs inside the connection's event handling: the close itself comes
    // after it, from the loop.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        auto* client = static_cast<xcb_client_message_event_t*>(message);
        if (client->format != 32 || client->type != protocols || client->data.data32[0] != deleteWindow) return false;
        QPointer<QWindow> frame = FrameWindowOf(client->window);
        if (frame == nullptr) return false;
        QMetaObject::invokeMethod(
            frame, [frame] {
                if (frame != nullptr) frame->close();
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    xcb_atom_t protocols, deleteWindow;
};

#else

class DesktopCloseFilter {};

#endif

DesktopCloseFilter* Filter = nullptr;

}  // namespace

void WatchDesktopCloses() {
#if BRISVUE_XCB
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Filter != nullptr || x11 == nullptr || x11->connection() == nullptr) return;
    xcb_atom_t protocols = InternAtom(x11->connection(), "WM_PROTOCOLS");
    xcb_atom_t deleteWindow = InternAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) return;
    Filter = new (std::nothrow) DesktopCloseFilter(protocols, deleteWindow);
    if (Filter != nullptr) QCoreApplication::instance()->installNativeEventFilter(Filter);
#endif
}

void UnwatchDesktopCloses() {
#if BRISVUE_XCB
    if (Filter == nullptr) return;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(Filter);
#endif
    delete Filter;
    Filter = nullptr;
}

}  // namespace pmqt
