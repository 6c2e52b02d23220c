// SPDX-License-Identifier: GPL-2.0-or-later
// Coordinates in the platform's way: the origin at the lower left of a window
// (or of the screen for HWND_DESKTOP), y growing upwards, in pixels. A pixel
// row y of a window of height h is Qt's row h - 1 - y.
#include "window/layer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace pmqt {

namespace {

// Converts points between a window's or the desktop's coordinates and Qt's global ones, and
// answers rectangle and repaint requests in the same bottom-up system. ToGlobal and FromGlobal are
// the two halves of each mapping, with Qt's global position as the common middle step. Both look
// the widget up afresh on each call and refuse to work off the main thread. The exported functions
// build on them or on the same lookups, and turn most failures into an error code and FALSE.
QRect DesktopRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->virtualGeometry() : QRect();
}

QWidget* WidgetOf(HWND hwnd) {
    Window* window = Find(hwnd);
    return window != nullptr ? window->widget.data() : nullptr;
}

}  // namespace

bool ToGlobal(HWND hwnd, POINTL point, QPoint& global) {
    if (!OnMainThread()) return false;
    if (hwnd == HWND_DESKTOP) {
        QRect desk = DesktopRect();
        if (desk.isEmpty()) return false;
        // QRect::bottom() is top + height - 1, the last row itself, so no further 1 is subtracted:
        // on a desktop with top 0 and height 1080, y 0 gives row 1079.
        global = QPoint(desk.left() + int(point.x), desk.bottom() - int(point.y));
        return true;
    }
    QWidget* widget = WidgetOf(hwnd);
    if (widget == nullptr) return false;
    global = widget->mapToGlobal(QPoint(int(point.x), widget->height() - 1 - int(point.y)));
    return true;
}

// The inverse of ToGlobal; point is left unwritten when the result is false.
bool FromGlobal(HWND hwnd, QPoint global, POINTL& point) {
    if (!OnMainThread()) return false;
    if (hwnd == HWND_DESKTOP) {
        QRect desk = DesktopRect();
        if (desk.isEmpty()) return false;
        point = {global.x() - desk.left(), desk.bottom() - global.y()};
        return true;
    }
    QWidget* widget = WidgetOf(hwnd);
    if (widget == nullptr) return false;
    QPoint local = widget->mapFromGlobal(global);
    point = {local.x(), widget->height() - 1 - local.y()};
    return true;
}

}  // namespace pmqt

using namespace pmqt;

BOOL WinQueryPointerPos(HWND desktop, PPOINTL point) {
    // The null test must come first, since the last operand dereferences point.
    if (point == nullptr || desktop != HWND_DESKTOP || !FromGlobal(HWND_DESKTOP, QCursor::pos(), *point)) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WinMapWindowPoints(HWND from, HWND to, PPOINTL points, LONG count) {
    if (points == nullptr || count < 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    // Points are replaced in place, so those before a failing one stay converted. With count 0
    // neither handle is looked at.
    for (LONG i = 0; i < count; i++) {
        QPoint global;
        POINTL mapped;
        if (!ToGlobal(from, points[i], global) || !FromGlobal(to, global, mapped)) {
            SetError(PMERR_INVALID_HWND);
            return FALSE;
        }
        points[i] = mapped;
    }
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL rect) {
    // A default QSize is invalid, so an unknown handle or the wrong thread ends in the error
    // branch below.
    QSize size;
    if (hwnd == HWND_DESKTOP && OnMainThread()) size = DesktopRect().size();
    else if (QWidget* widget = OnMainThread() ? WidgetOf(hwnd) : nullptr) size = widget->size();
    if (rect == nullptr || !size.isValid() || size.isEmpty()) {
        SetError(rect == nullptr ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND);
        return FALSE;
    }
    *rect = {0, 0, size.width(), size.height()};
    return TRUE;
}

// The left and bottom edges belong to the rectangle, the right and top don't.
BOOL WinPtInRect(HAB, PRECTL rect, PPOINTL point) {
    if (rect == nullptr || point == nullptr) return FALSE;
    return point->x >= rect->xLeft && point->x < rect->xRight && point->y >= rect->yBottom && point->y < rect->yTop;
}

BOOL WinInvalidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren) {
    if (hwnd == HWND_DESKTOP) return TRUE;
    QWidget* widget = OnMainThread() ? WidgetOf(hwnd) : nullptr;
    if (widget == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return FALSE;
    }
    // yTop is exclusive, so it gives the first row without a - 1: with height 100, yBottom 10 and
    // yTop 30, rows 70 to 89 are repainted.
    if (rect != nullptr)
        widget->update(QRect(int(rect->xLeft), widget->height() - int(rect->yTop), int(rect->xRight - rect->xLeft),
                             int(rect->yTop - rect->yBottom)));
    else
        widget->update();
    // findChildren is recursive, so nested widgets are included; each is repainted whole, even
    // when rect is given.
    if (includeChildren)
        for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
    return TRUE;
}
