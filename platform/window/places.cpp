// SPDX-License-Identifier: GPL-2.0-or-later
// Where windows are and how big: placing a window (WinSetWindowPos), asking
// where it is (WinQueryWindowPos), and keeping a frame's size, place and its
// containers' column widths and sorts from one run to the next
// (WinStoreWindowPos, WinRestoreWindowPos). The kept places live in a
// profile, windowpos.ini, in the user's configuration folder for the program
// (PrfUserFolder); one group per key. Z-order (hwndInsertBehind) and the
// other SWP_ flags are not provided.
#include "window/layer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pmqt {

namespace {

// Bounds of what a kept place may say; anything beyond is a damaged file.
constexpr int MaxExtent = 16384;
constexpr int MaxColumnWidth = 10000;

// The parent's height in pixels: a control's dialog, or the desktop's.
bool ParentHeight(Window* window, int& height) {
    if (window->dialog != nullptr) {
        if (window->dialog->widget == nullptr) return false;
        height = window->dialog->widget->height();
        return true;
    }
    RECTL desk;
    if (!WinQueryWindowRect(HWND_DESKTOP, &desk)) return false;
    height = int(desk.yTop);
    return true;
}

// A control's rectangle in its dialog, or a frame's on the desktop, in the
// platform's coordinates.
bool PlatformRect(Window* window, RECTL& rect) {
    QWidget* widget = window->widget;
    int parentHeight = 0;
    if (widget == nullptr || !ParentHeight(window, parentHeight)) return false;
    QRect g = widget->geometry();
    if (window->dialog == nullptr) {
        POINTL lowerLeft;
        if (!FromGlobal(HWND_DESKTOP, widget->mapToGlobal(QPoint(0, g.height() - 1)), lowerLeft)) return false;
        rect = {lowerLeft.x, lowerLeft.y, lowerLeft.x + g.width(), lowerLeft.y + g.height()};
        return true;
    }
    int bottom = parentHeight - (g.y() + g.height());
    rect = {g.x(), bottom, g.x() + g.width(), bottom + g.height()};
    return true;
}

// The profile that holds the places of `app`, or null when there is no
// configuration folder, the name could reach outside it, or the file can't
// be used (the profile layer has said why).
HINI OpenPlaces(PCSZ app) {
    char folder[4096];
    const char name[] = "windowpos.ini";
    ULONG length = PrfUserFolder(app, folder, sizeof folder);
    if (length == 0 || length + sizeof name > sizeof folder) return NULLHANDLE;
    memcpy(folder + length, name, sizeof name);
    return PrfOpenProfile(NULLHANDLE, folder);
}

// Closes the profile on every way out.
struct PlacesProfile {
    HINI hini;
    explicit PlacesProfile(PCSZ app) : hini(OpenPlaces(app)) {}
    ~PlacesProfile() {
        if (hini != NULLHANDLE) PrfCloseProfile(hini);
    }
};

// A key names one group: letters, digits and underscores only.
bool ValidKey(PCSZ key) {
    if (key == nullptr || *key == '\0') return false;
    for (const char* c = key; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

// The text kept under group and name, or an empty one.
QString ReadText(HINI hini, PCSZ group, const QString& name) {
    char value[1024];
    if (PrfQueryProfileString(hini, group, name.toLatin1().constData(), nullptr, value, sizeof value) == 0) return {};
    QString text = QString::fromLatin1(value);
    // An older release quoted a text with commas in it.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) text = text.mid(1, text.size() - 2);
    return text;
}

bool ReadInt(HINI hini, PCSZ group, const QString& name, int low, int high, int& value) {
    bool ok = false;
    int v = ReadText(hini, group, name).toInt(&ok);
    if (!ok || v < low || v > high) return false;
    value = v;
    return true;
}

// A container's values live in its frame's group, under "list<id>\\name".
QString ContainerKey(const Window* child, const char* name) {
    return QStringLiteral("list%1\\%2").arg(child->id).arg(QLatin1String(name));
}

// Where the window system lets a program place its windows: not under
// Wayland, where only the size is the program's.
bool PlacesWindows() { return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }

// Whole inside one screen's free area (panels left out): a window with one
// pixel on a screen is out of sight for a person.
// FIXME: the rectangle is the client area; the window manager's frame
// around it is not counted, since it is not known before the first show.
bool OnSomeScreen(const QRect& rect) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(rect)) return true;
    return false;
}

// The free area of the screen at point, else of the primary screen.
QRect FreeAreaAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// A frame that its procedure or the program has placed is not centred.
const char PlacedProperty[] = "pmqtPlaced";

void MarkPlaced(QWidget* widget) { widget->setProperty(PlacedProperty, true); }

// The frame whose places are kept under key; null (and an error code) when
// it can't be had.
Window* PlacesFrame(PCSZ key, HWND hwnd) {
    Window* frame = OnMainThread() ? Find(hwnd) : nullptr;
    if (frame == nullptr || frame->kind != Kind::Frame || frame->widget == nullptr || !ValidKey(key)) {
        SetError(frame == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return nullptr;
    }
    return frame;
}

void RestoreContainers(Window* frame, HINI hini, PCSZ key) {
    for (Window* child : frame->children) {
        if (child->kind != Kind::Container) continue;
        ContainerPlaces places;
        bool whole = true;
        const QStringList widths = ReadText(hini, key, ContainerKey(child, "widths")).split(u',', Qt::SkipEmptyParts);
        for (const QString& text : widths) {
            bool ok = false;
            int width = text.trimmed().toInt(&ok);
            if (!ok || width < 1 || width > MaxColumnWidth) whole = false;
            places.widths.push_back(width);
        }
        if (!whole) places.widths.clear();
        int column = -1, descending = 0;
        if (!ReadInt(hini, key, ContainerKey(child, "sortColumn"), -1, 255, column)) column = -2;  // keep the list's own
        if (!ReadInt(hini, key, ContainerKey(child, "descending"), 0, 1, descending)) descending = 0;
        places.sortColumn = column;
        places.descending = descending != 0;
        RestoreContainerPlaces(child, places);
    }
}

}  // namespace

// A frame on the desktop that nothing placed while it was made (no kept
// place came back) opens centred: over its owner's frame when it has one,
// else on the primary screen, and inside that screen's free area, which a
// template's place at the lower left of the screen is not once panels are
// counted.
void PlaceNewFrame(Window* frame, HWND parent) {
    QWidget* widget = frame->widget;
    if (widget == nullptr || (parent != HWND_DESKTOP && parent != NULLHANDLE) ||
        widget->property(PlacedProperty).toBool())
        return;
    Window* owner = frame->owner != nullptr ? Find(frame->owner) : nullptr;
    QWidget* over = owner != nullptr && owner->widget != nullptr ? owner->widget->window() : nullptr;
    QScreen* primary = QGuiApplication::primaryScreen();
    QRect around = over != nullptr ? over->geometry() : primary != nullptr ? primary->availableGeometry() : QRect();
    QRect area = FreeAreaAt(around.center());
    if (area.isEmpty()) return;
    QRect placed(QPoint(0, 0), widget->size());
    placed.moveCenter(around.center());
    // Inside the free area as far as it fits, its top left corner first.
    if (placed.right() > area.right()) placed.moveRight(area.right());
    if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    if (placed.top() < area.top()) placed.moveTop(area.top());
    widget->setGeometry(placed);  // the client area, as WinSetWindowPos places it
}

}  // namespace pmqt

using namespace pmqt;

// (x, y) is the lower left corner in the parent's coordinates; without
// SWP_MOVE the lower left stays where it is, as the platform keeps it.
BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    RECTL now;
    if (window == nullptr || window->widget == nullptr || !PlatformRect(window, now)) {
        SetError(PMERR_INVALID_HWND);
        return FALSE;
    }
    if ((fl & SWP_SIZE) && (cx < 0 || cy < 0 || cx > MaxExtent || cy > MaxExtent)) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    QWidget* widget = window->widget;
    QSize size = (fl & SWP_SIZE) ? QSize(int(cx), int(cy)) : widget->size();
    // A frame keeps the smallest size its template gives.
    size = size.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    LONG left = (fl & SWP_MOVE) ? x : now.xLeft;
    LONG bottom = (fl & SWP_MOVE) ? y : now.yBottom;
    if (window->dialog == nullptr) {
        QPoint topLeft;
        if (!ToGlobal(HWND_DESKTOP, {left, bottom + size.height() - 1}, topLeft)) {
            SetError(PMERR_INVALID_HWND);
            return FALSE;
        }
        widget->setGeometry(QRect(topLeft, size));
        if (fl & SWP_MOVE) MarkPlaced(widget);
    } else {
        int parentHeight = 0;
        ParentHeight(window, parentHeight);
        widget->setGeometry(QRect(int(left), parentHeight - int(bottom) - size.height(), size.width(), size.height()));
    }
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP swp) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    RECTL rect;
    if (swp == nullptr || window == nullptr || !PlatformRect(window, rect)) {
        SetError(swp == nullptr ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND);
        return FALSE;
    }
    *swp = {0, rect.yTop - rect.yBottom, rect.xRight - rect.xLeft, rect.yBottom, rect.xLeft, NULLHANDLE, hwnd};
    return TRUE;
}

// The size kept is the frame's normal one, also while it is maximised
// (which is kept beside it). The frame's group is written whole, in one
// write of the profile.
BOOL WinStoreWindowPos(PCSZ app, PCSZ key, HWND hwnd) {
    Window* frame = PlacesFrame(key, hwnd);
    if (frame == nullptr) return FALSE;
    PlacesProfile profile(app);
    if (profile.hini == NULLHANDLE) {
        SetError(PMERR_REFUSED);
        return FALSE;
    }
    QWidget* widget = frame->widget;
    bool maximized = widget->isMaximized();
    QRect normal = maximized ? widget->normalGeometry() : widget->geometry();
    std::vector<std::pair<std::string, std::string>> keys = {
        {"x", std::to_string(normal.x())},
        {"y", std::to_string(normal.y())},
        {"width", std::to_string(normal.width())},
        {"height", std::to_string(normal.height())},
        {"maximized", maximized ? "1" : "0"},
    };
    for (Window* child : frame->children) {
        ContainerPlaces places;
        if (!QueryContainerPlaces(child, places)) continue;
        QStringList widths;
        for (int width : places.widths) widths << QString::number(width);
        keys.emplace_back(ContainerKey(child, "widths").toStdString(), widths.join(u',').toStdString());
        keys.emplace_back(ContainerKey(child, "sortColumn").toStdString(), std::to_string(places.sortColumn));
        keys.emplace_back(ContainerKey(child, "descending").toStdString(), places.descending ? "1" : "0");
    }
    return ReplaceProfileGroup(profile.hini, key, keys) ? TRUE : FALSE;
}

// Nothing changes unless the kept size is whole and sound; the place is
// taken only where programs may place windows and only when the whole
// window lies in a screen's free area, so that a window never comes back out
// of sight.
BOOL WinRestoreWindowPos(PCSZ app, PCSZ key, HWND hwnd) {
    Window* frame = PlacesFrame(key, hwnd);
    if (frame == nullptr) return FALSE;
    PlacesProfile profile(app);
    int x = 0, y = 0, width = 0, height = 0, maximized = 0;
    if (profile.hini == NULLHANDLE || !ReadInt(profile.hini, key, QStringLiteral("width"), 1, MaxExtent, width) ||
        !ReadInt(profile.hini, key, QStringLiteral("height"), 1, MaxExtent, height)) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return FALSE;
    }
    bool placed = ReadInt(profile.hini, key, QStringLiteral("x"), -MaxExtent, MaxExtent, x) &&
                  ReadInt(profile.hini, key, QStringLiteral("y"), -MaxExtent, MaxExtent, y);
    ReadInt(profile.hini, key, QStringLiteral("maximized"), 0, 1, maximized);
    QWidget* widget = frame->widget;
    // A size larger than the free area of its screen is cut to it, never
    // below the template's.
    QRect area = FreeAreaAt(placed ? QPoint(x, y) : widget->geometry().center());
    QSize size = QSize(width, height);
    if (!area.isEmpty()) size = size.boundedTo(area.size());
    size = size.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    QRect wanted(QPoint(x, y), size);
    if (placed && PlacesWindows() && OnSomeScreen(wanted)) {
        widget->setGeometry(wanted);
        MarkPlaced(widget);
    } else {
        widget->resize(size);
    }
    if (maximized && (widget->windowFlags() & Qt::WindowMaximizeButtonHint))
        widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    RestoreContainers(frame, profile.hini, key);
    return TRUE;
}
