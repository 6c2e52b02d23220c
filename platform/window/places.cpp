// SPDX-License-Identifier: GPL-2.0-or-later
// Where windows are and how big: placing a window (WinSetWindowPos), asking
// where it is (WinQueryWindowPos), and keeping a frame's size, place and its
// containers' column widths and sorts from one run to the next
// (WinStoreWindowPos, WinRestoreWindowPos). The kept places live in an INI
// file, windowpos.ini, in the user's configuration folder for the program
// ($XDG_CONFIG_HOME/app/, or ~/.config/app/); one group per key. Z-order
// (hwndInsertBehind) and the other SWP_ flags are not provided.
#include "window/layer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <memory>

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

// The file that holds the places of `app`, or an empty text when there is
// no configuration folder or the name could reach outside it.
QString PlacesFile(PCSZ app) {
    if (app == nullptr || *app == '\0') return {};
    QString name = QString::fromLocal8Bit(app);
    if (name.contains(u'/') || name == u"." || name == u"..") return {};
    QString base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path.
    if (xdg != nullptr && xdg[0] == '/') base = QString::fromLocal8Bit(xdg);
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        base = QString::fromLocal8Bit(home) + QStringLiteral("/.config");
    if (base.isEmpty()) return {};
    return base + u'/' + name + QStringLiteral("/windowpos.ini");
}

// A key names one group: letters, digits and underscores only.
bool ValidKey(PCSZ key) {
    if (key == nullptr || *key == '\0') return false;
    for (const char* c = key; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

bool ReadInt(const QSettings& settings, const QString& name, int low, int high, int& value) {
    bool ok = false;
    int v = settings.value(name).toString().toInt(&ok);
    if (!ok || v < low || v > high) return false;
    value = v;
    return true;
}

QString ContainerGroup(const Window* child) { return QStringLiteral("list%1").arg(child->id); }

// Where the window system lets a program place its windows: not under
// Wayland, where only the size is the program's.
bool PlacesWindows() { return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }

bool OnSomeScreen(const QRect& rect) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(rect)) return true;
    return false;
}

// The frame whose places are kept under app and key, with the file that
// keeps them; null (and an error code) when either can't be had.
Window* PlacesFrame(PCSZ app, PCSZ key, HWND hwnd, QString& file) {
    Window* frame = OnMainThread() ? Find(hwnd) : nullptr;
    file = PlacesFile(app);
    if (frame == nullptr || frame->kind != Kind::Frame || frame->widget == nullptr || file.isEmpty() ||
        !ValidKey(key)) {
        SetError(frame == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return nullptr;
    }
    return frame;
}

void RestoreContainers(Window* frame, QSettings& settings) {
    for (Window* child : frame->children) {
        if (child->kind != Kind::Container) continue;
        settings.beginGroup(ContainerGroup(child));
        ContainerPlaces places;
        bool whole = true;
        const QStringList widths = settings.value(QStringLiteral("widths")).toString().split(u',', Qt::SkipEmptyParts);
        for (const QString& text : widths) {
            bool ok = false;
            int width = text.trimmed().toInt(&ok);
            if (!ok || width < 1 || width > MaxColumnWidth) whole = false;
            places.widths.push_back(width);
        }
        if (!whole) places.widths.clear();
        int column = -1, descending = 0;
        if (!ReadInt(settings, QStringLiteral("sortColumn"), -1, 255, column)) column = -2;  // keep the list's own
        if (!ReadInt(settings, QStringLiteral("descending"), 0, 1, descending)) descending = 0;
        places.sortColumn = column;
        places.descending = descending != 0;
        settings.endGroup();
        RestoreContainerPlaces(child, places);
    }
}

}  // namespace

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
// (which is kept beside it).
BOOL WinStoreWindowPos(PCSZ app, PCSZ key, HWND hwnd) {
    QString file;
    Window* frame = PlacesFrame(app, key, hwnd, file);
    if (frame == nullptr) return FALSE;
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        SetError(PMERR_REFUSED);
        return FALSE;
    }
    QWidget* widget = frame->widget;
    bool maximized = widget->isMaximized();
    QRect normal = maximized ? widget->normalGeometry() : widget->geometry();
    QSettings settings(file, QSettings::IniFormat);
    settings.remove(QString::fromLatin1(key));
    settings.beginGroup(QString::fromLatin1(key));
    settings.setValue(QStringLiteral("x"), QString::number(normal.x()));
    settings.setValue(QStringLiteral("y"), QString::number(normal.y()));
    settings.setValue(QStringLiteral("width"), QString::number(normal.width()));
    settings.setValue(QStringLiteral("height"), QString::number(normal.height()));
    settings.setValue(QStringLiteral("maximized"), QString::number(maximized ? 1 : 0));
    for (Window* child : frame->children) {
        ContainerPlaces places;
        if (!QueryContainerPlaces(child, places)) continue;
        QStringList widths;
        for (int width : places.widths) widths << QString::number(width);
        settings.beginGroup(ContainerGroup(child));
        settings.setValue(QStringLiteral("widths"), widths.join(u','));
        settings.setValue(QStringLiteral("sortColumn"), QString::number(places.sortColumn));
        settings.setValue(QStringLiteral("descending"), QString::number(places.descending ? 1 : 0));
        settings.endGroup();
    }
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        SetError(PMERR_REFUSED);
        return FALSE;
    }
    return TRUE;
}

// Nothing changes unless the kept size is whole and sound; the place is
// taken only where programs may place windows and only when it lies on a
// screen, so that a window never comes back out of sight.
BOOL WinRestoreWindowPos(PCSZ app, PCSZ key, HWND hwnd) {
    QString file;
    Window* frame = PlacesFrame(app, key, hwnd, file);
    if (frame == nullptr) return FALSE;
    if (!QFileInfo(file).isFile()) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return FALSE;
    }
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return FALSE;
    }
    settings.beginGroup(QString::fromLatin1(key));
    int x = 0, y = 0, width = 0, height = 0, maximized = 0;
    if (!ReadInt(settings, QStringLiteral("width"), 1, MaxExtent, width) ||
        !ReadInt(settings, QStringLiteral("height"), 1, MaxExtent, height)) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return FALSE;
    }
    bool placed = ReadInt(settings, QStringLiteral("x"), -MaxExtent, MaxExtent, x) &&
                  ReadInt(settings, QStringLiteral("y"), -MaxExtent, MaxExtent, y);
    ReadInt(settings, QStringLiteral("maximized"), 0, 1, maximized);
    QWidget* widget = frame->widget;
    QSize size = QSize(width, height).expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    QRect wanted(QPoint(x, y), size);
    if (placed && PlacesWindows() && OnSomeScreen(wanted)) widget->setGeometry(wanted);
    else widget->resize(size);
    if (maximized && (widget->windowFlags() & Qt::WindowMaximizeButtonHint))
        widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    RestoreContainers(frame, settings);
    settings.endGroup();
    return TRUE;
}
