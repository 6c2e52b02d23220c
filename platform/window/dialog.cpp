// SPDX-License-Identifier: GPL-2.0-or-later
// Dialogs from templates: the frame (title, icon, minimise, maximise and
// close buttons, a fixed size or a sizing border whose smallest size is the
// template's, an accelerator table), the controls' places and anchors, the
// modal loop and the default dialog procedure. Each control comes from its
// own file, through the table of window classes (controls.cpp). Dialog units follow the dialog font: a quarter of its
// average character width across, an eighth of its height up; positions
// count from the lower left of the parent.
//
// A frame with a sizing border sends WM_SIZE to its procedure whenever its
// size changes (after WM_INITDLG); the procedure places the controls. A
// frame that is dismissed while shown first gets WM_SAVEAPPLICATION, so that
// it can store its place. The desktop's close of a frame that a message box
// holds blocked closes the open boxes first, as an ending signal does, so
// that the procedure that opened them returns. The menu key and Shift+F10 anywhere in a dialog
// send WM_CONTEXTMENU with the pointer flag FALSE; the right button on a
// part of the frame that is no list sends it with TRUE.
#include "window/layer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pmqt {

namespace {

class FrameWindow : public Window {
public:
    FrameWindow(USHORT i) : Window(Kind::Frame, i) {}
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        return proc != nullptr ? proc(handle, msg, mp1, mp2) : WinDefDlgProc(handle, msg, mp1, mp2);
    }
    // A dialog destroyed while it runs modally ends its loop (with result 0).
    void Release() override {
        result = 0;
        if (loop != nullptr) loop->exit(0);
    }
    PFNWP proc = nullptr;
    QEventLoop* loop = nullptr;     // while WinProcessDlg runs
    bool dismissed = false;
    bool initialized = false;       // WM_INITDLG has been delivered
    bool sizable = false;
    ULONG result = 0;
    // Each control's place as the template gives it, in pixels of the
    // template's client size, and the edges it keeps to (ANCHOR_).
    struct Placed {
        HWND control;
        QRect place;
        ULONG anchor;
    };
    std::vector<Placed> placed;
    QSize templateSize;
};

// The frame's widget. The platform's frame never closes itself: the close
// button and Escape become messages to the dialog procedure, which decides.
class DialogFrame : public QDialog {
public:
    DialogFrame(FrameWindow* w, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), window(w) {}
    FrameWindow* window;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowBlocked) blocked = true;
        if (e->type() == QEvent::WindowUnblocked) blocked = false;
        return QDialog::event(e);
    }
    // A frame that a message box holds blocked can't end while the box's
    // loop runs above its own, and the box was opened by a procedure (a
    // timer's, a refresh's) that waits for it: the boxes are closed first,
    // as for an ending signal, then the procedure hears the close.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (window == nullptr || window->destroyed) return;
        if (blocked) DismissMessageBoxes();
        Post(window->handle, WM_CLOSE, MPVOID, MPVOID);
    }
    void reject() override {
        if (window != nullptr && !window->destroyed)
            Post(window->handle, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    }
    void resizeEvent(QResizeEvent* e) override {
        QDialog::resizeEvent(e);
        if (window == nullptr || window->destroyed || !window->sizable || !window->initialized) return;
        QSize old = e->oldSize().isValid() ? e->oldSize() : e->size();
        WinSendMsg(window->handle, WM_SIZE, MPFROM2SHORT(old.width(), old.height()),
                   MPFROM2SHORT(e->size().width(), e->size().height()));
    }
    // Requests that no control took: the keyboard's from a button, the
    // pointer's over the frame itself.
    void contextMenuEvent(QContextMenuEvent* e) override {
        e->accept();
        if (window == nullptr || window->destroyed) return;
        bool pointer = e->reason() == QContextMenuEvent::Mouse;
        SendContextMenu(window, pointer ? mapFromGlobal(e->globalPos()) : QPoint(0, 0), pointer);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_F10 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            e->accept();
            if (window != nullptr && !window->destroyed) SendContextMenu(window, QPoint(0, 0), false);
            return;
        }
        QDialog::keyPressEvent(e);
    }

private:
    bool blocked = false;  // by a modal window: a box or a dialog of its own
};

struct Units {
    double x, y;
};

Units DialogUnits(const QFont& font) {
    QFontMetricsF metrics(font);
    return {metrics.averageCharWidth() / 4.0, metrics.height() / 8.0};
}

// Edges are rounded, not sizes, so that neighbouring controls stay flush.
QRect ToPixels(const Units& u, const DLGITEM& item, int parentHeight) {
    int left = static_cast<int>(std::lround(item.x * u.x));
    int right = static_cast<int>(std::lround((item.x + item.cx) * u.x));
    int bottom = static_cast<int>(std::lround(item.y * u.y));
    int top = static_cast<int>(std::lround((item.y + item.cy) * u.y));
    return QRect(left, parentHeight - top, right - left, top - bottom);
}

const DLGTEMPLATE* FindDialog(HMODULE module, ULONG id) {
    const DLGTEMPLATE* t = FindTemplate(AppResources.dialogs, AppResources.dialogCount, module, id);
    return t != nullptr && t->items != nullptr && t->itemCount > 0 ? t : nullptr;
}

bool IsClass(const char* cls, const char* wanted) { return cls != nullptr && std::strcmp(cls, wanted) == 0; }

Qt::WindowFlags FrameFlags(ULONG fcf, bool sizable) {
    // A frame in the window list, or one that can be minimised, is a main
    // window to the desktop; the others are dialogs of their owner.
    Qt::WindowFlags flags = (fcf & (FCF_TASKLIST | FCF_MINBUTTON)) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (fcf & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
    if (fcf & (FCF_SYSMENU | FCF_CLOSEBUTTON)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (fcf & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
    if ((fcf & FCF_MAXBUTTON) && sizable) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Qt's name of an accelerator's key, or an empty sequence for one this layer
// does not know.
QKeySequence AccelKey(const ACCEL& accel) {
    int key = 0;
    if (accel.fs & AF_VIRTUALKEY) {
        if (accel.key >= VK_F1 && accel.key < VK_F1 + 24) key = Qt::Key_F1 + (accel.key - VK_F1);
        if (accel.key == VK_INSERT) key = Qt::Key_Insert;
        if (accel.key == VK_NEWLINE) key = Qt::Key_Return;
        if (accel.key == VK_ENTER) key = Qt::Key_Enter;
    } else if (accel.key > ' ' && accel.key < 0x7F) {
        key = QChar(accel.key).toUpper().unicode();
    }
    if (key == 0) return {};
    if (accel.fs & AF_SHIFT) key |= Qt::ShiftModifier;
    if (accel.fs & AF_CONTROL) key |= Qt::ControlModifier;
    if (accel.fs & AF_ALT) key |= Qt::AltModifier;
    return QKeySequence(key);
}

// The frame's accelerator table (the one with its id): each key posts
// WM_COMMAND (WM_SYSCOMMAND with AF_SYSCOMMAND) with its command while the
// frame is the active window.
void LoadAccelerators(FrameWindow* frame, QWidget* widget) {
    const ACCELTABLE* table =
        FindTemplate(AppResources.accelTables, AppResources.accelTableCount, 0, frame->id);
    if (table == nullptr || table->accels == nullptr) return;
    for (int i = 0; i < table->accelCount; i++) {
        const ACCEL& accel = table->accels[i];
        QKeySequence sequence = AccelKey(accel);
        if (sequence.isEmpty()) continue;
        auto* shortcut = new QShortcut(sequence, widget);
        shortcut->setContext(Qt::WindowShortcut);
        USHORT command = accel.cmd;
        ULONG msg = (accel.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
        QObject::connect(shortcut, &QShortcut::activated, frame, [frame, command, msg] {
            if (!frame->destroyed)
                Post(frame->handle, msg, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        });
    }
}

// The frame's place: dialog units from the lower left of its parent (the
// desktop's work area, or a window). The result is the top left of the client.
QPoint FramePosition(HWND parent, int left, int bottom, int height) {
    QPoint global;
    if (parent != HWND_DESKTOP && parent != NULLHANDLE && ToGlobal(parent, {left, bottom}, global))
        return global - QPoint(0, height - 1);
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    return QPoint(area.left() + left, area.bottom() + 1 - bottom - height);
}

void SetTabOrder(Window* frame) {
    QWidget* previous = nullptr;
    for (Window* child : frame->children) {
        QWidget* widget = child->widget;
        if (widget == nullptr || widget->focusPolicy() != Qt::StrongFocus) continue;
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// A frame that is a main window to the desktop (in the window list, or one
// that can be minimised) is a frame to screen readers too, not a dialog:
// Qt would name every QDialog a dialog. Installed factories are asked
// before the ones installed earlier.
QAccessibleInterface* FrameAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String("QDialog")) return nullptr;
    auto* frame = dynamic_cast<DialogFrame*>(object);
    if (frame == nullptr || frame->windowType() != Qt::Window) return nullptr;
    return new QAccessibleWidget(frame, QAccessible::Window);
}

// Put last, so that it is asked first, at every frame: a new QApplication
// (a program may make one after another) puts Qt's own after it.
void InstallFrameAccessible() {
    QAccessible::removeFactory(FrameAccessible);
    QAccessible::installFactory(FrameAccessible);
}

FrameWindow* FindFrame(HWND hwnd) {
    Window* window = Find(hwnd);
    return window != nullptr && window->kind == Kind::Frame ? static_cast<FrameWindow*>(window) : nullptr;
}

// Builds the frame and its controls, unshown; null when the template holds a
// class this layer does not know.
FrameWindow* BuildDialog(const DLGTEMPLATE& t, HWND parent, HWND owner, PFNWP proc) {
    const DLGITEM& item = t.items[0];
    if (!IsClass(item.cls, WC_FRAME)) return nullptr;
    Window* ownerWindow = (owner != HWND_DESKTOP && owner != NULLHANDLE) ? Find(owner) : nullptr;
    QWidget* ownerWidget = ownerWindow != nullptr && ownerWindow->widget != nullptr ? ownerWindow->widget->window() : nullptr;

    InstallFrameAccessible();
    auto* frame = new FrameWindow(item.id);
    frame->proc = proc;
    frame->owner = ownerWindow != nullptr ? owner : nullptr;
    frame->sizable = (item.style & FS_SIZEBORDER) || (item.frameFlags & FCF_SIZEBORDER);
    auto* widget = new DialogFrame(frame, ownerWidget, FrameFlags(item.frameFlags, frame->sizable));
    frame->widget = widget;
    ApplyPresParams(widget, item.presParams, item.presParamCount);
    widget->setWindowTitle(FromCp850(item.text));
    widget->setAccessibleName(widget->windowTitle());
    if (ownerWidget != nullptr) widget->setWindowModality(Qt::WindowModal);

    Units units = DialogUnits(widget->font());
    QRect client = ToPixels(units, item, 0);
    // The template's size is the smallest a sizing border allows.
    if (frame->sizable) widget->setMinimumSize(client.size());
    else widget->setFixedSize(client.size());
    // The client area is placed, not the window manager's frame around it, so
    // that a dialog at the bottom of the screen stays whole.
    widget->setGeometry(QRect(FramePosition(parent, client.left(), -client.bottom() - 1, client.height()), client.size()));
    Register(frame);

    for (int i = 1; i < t.itemCount; i++) {
        const DLGITEM& c = t.items[i];
        Window* control = CreateControl(c, widget);
        if (control == nullptr) {
            Destroy(frame);
            return nullptr;
        }
        control->dialog = frame;
        frame->children.push_back(control);
        Register(control);
        QWidget* w = control->widget;
        ApplyPresParams(w, c.presParams, c.presParamCount);
        QRect place = ToPixels(units, c, client.height());
        // A one-line text in a font larger than its box would lose its
        // descenders: the box grows downwards to the line's height, as far
        // as the client area allows.
        if (control->kind == Kind::Static) {
            int line = w->fontMetrics().height();
            if (place.height() < line) place.setBottom(std::min(place.top() + line - 1, client.height() - 1));
        }
        w->setGeometry(place);
        frame->placed.push_back({control->handle, place, c.anchor});
        if (c.style & WS_TABSTOP)
            w->setFocusPolicy(Qt::StrongFocus);
        else if (w->focusPolicy() != Qt::NoFocus)
            w->setFocusPolicy(Qt::ClickFocus);
        w->setEnabled((c.style & WS_DISABLED) == 0);
        w->setVisible((c.style & WS_VISIBLE) != 0);
        // An entry field has no text of its own to be known by: it takes its
        // dialog's title.
        if (control->kind == Kind::Mle) w->setAccessibleName(widget->windowTitle());
        // A one-line entry field is known by the static text before it, its
        // label on the platform (a screen reader reads the label with it).
        if (control->kind == Kind::EntryField) {
            Window* previous = frame->children.size() > 1 ? frame->children[frame->children.size() - 2] : nullptr;
            auto* label = previous != nullptr ? qobject_cast<QLabel*>(previous->widget.data()) : nullptr;
            if (label != nullptr && !label->text().isEmpty()) {
                label->setBuddy(w);
                w->setAccessibleName(PlainLabel(t.items[i - 1].text));
            } else {
                w->setAccessibleName(widget->windowTitle());
            }
        }
    }
    frame->templateSize = client.size();
    SetTabOrder(frame);
    if (item.frameFlags & FCF_ACCELTABLE) LoadAccelerators(frame, widget);

    // A frame asking for its icon gets the pointer resource of its own id.
    if (item.frameFlags & FCF_ICON) {
        HPOINTER icon = LoadPointerResource(0, item.id);
        if (icon != nullptr) FrameSetIcon(frame, icon);
    }
    return frame;
}

// Places each control for the frame's new size by its anchors; the
// template's size is the smallest, so the controls never shrink below
// their template places.
void PlaceAnchored(FrameWindow* frame, int cx, int cy) {
    int dx = std::max(0, cx - frame->templateSize.width());
    int dy = std::max(0, cy - frame->templateSize.height());
    for (const FrameWindow::Placed& p : frame->placed) {
        Window* control = Find(p.control);
        if (control == nullptr || control->widget == nullptr) continue;
        QRect r = p.place;
        if ((p.anchor & ANCHOR_LEFT) && (p.anchor & ANCHOR_RIGHT)) r.setWidth(r.width() + dx);
        else if (p.anchor & ANCHOR_RIGHT) r.translate(dx, 0);
        // Qt counts from the top: a control that keeps to the bottom edge
        // moves down as the frame grows.
        if ((p.anchor & ANCHOR_BOTTOM) && (p.anchor & ANCHOR_TOP)) r.setHeight(r.height() + dy);
        else if (!(p.anchor & ANCHOR_TOP)) r.translate(0, dy);
        control->widget->setGeometry(r);
    }
}

Window* FirstTabStop(Window* frame) {
    for (Window* child : frame->children)
        if (child->widget != nullptr && child->widget->focusPolicy() == Qt::StrongFocus && child->widget->isEnabled())
            return child;
    return nullptr;
}

}  // namespace

void SendContextMenu(Window* dialog, QPoint at, bool pointer) {
    if (dialog == nullptr || dialog->destroyed || dialog->widget == nullptr) return;
    int height = dialog->widget->height();
    WinSendMsg(dialog->handle, WM_CONTEXTMENU, MPFROM2SHORT(at.x(), height - 1 - at.y()),
               MPFROM2SHORT(pointer ? TRUE : FALSE, 0));
}

bool FrameSetIcon(Window* frame, HPOINTER pointer) {
    QIcon icon;
    if (frame == nullptr || frame->widget == nullptr || !PointerIcon(pointer, icon)) return false;
    frame->widget->setWindowIcon(icon);
    return true;
}

}  // namespace pmqt

using namespace pmqt;

// WM_INITDLG reaches the procedure before the call returns (mp1: the control
// that will get the focus, mp2: createParams); a procedure that answers TRUE
// has set the focus itself. The dialog is shown afterwards if its template
// asks for WS_VISIBLE and the procedure has not dismissed or destroyed it.
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dlgProc, HMODULE module, ULONG id, PVOID createParams) {
    if (SeamFails(SEAM_LOADDLG)) return NULLHANDLE;
    if (!OnMainThread() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        SetError(PMERR_NOT_INITIALIZED);
        return NULLHANDLE;
    }
    const DLGTEMPLATE* t = FindDialog(module, id);
    if (t == nullptr) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return NULLHANDLE;
    }
    FrameWindow* frame = BuildDialog(*t, parent, owner, dlgProc);
    if (frame == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return NULLHANDLE;
    }
    QPointer<FrameWindow> guard(frame);
    HWND hwnd = frame->handle;
    Window* focus = FirstTabStop(frame);
    MRESULT focusSet = Deliver(frame, WM_INITDLG, focus != nullptr ? focus->handle : NULLHANDLE, createParams);
    if (guard == nullptr || frame->destroyed) return NULLHANDLE;
    frame->initialized = true;
    PlaceNewFrame(frame, parent);
    if (!LONGFROMMR(focusSet) && focus != nullptr && focus->widget != nullptr) focus->widget->setFocus();
    if ((t->items[0].style & WS_VISIBLE) && !frame->dismissed) frame->widget->show();
    return hwnd;
}

// Dialog units of the dialog's font in pixels (toWindow TRUE) or back. The
// points are sizes and distances: no origin is moved.
BOOL WinMapDlgPoints(HWND dlg, PPOINTL points, ULONG count, BOOL toWindow) {
    Window* window = OnMainThread() ? Find(dlg) : nullptr;
    if (window == nullptr || window->widget == nullptr || points == nullptr) {
        SetError(window == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    Units units = DialogUnits(window->widget->font());
    if (units.x <= 0 || units.y <= 0) return FALSE;
    for (ULONG i = 0; i < count; i++) {
        double x = toWindow ? points[i].x * units.x : points[i].x / units.x;
        double y = toWindow ? points[i].y * units.y : points[i].y / units.y;
        points[i] = {LONG(std::lround(x)), LONG(std::lround(y))};
    }
    return TRUE;
}

// Runs the dialog modally: a nested loop that goes on dispatching every
// window's timers and posted messages, until WinDismissDlg. A dialog that was
// dismissed before (in WM_INITDLG) returns at once.
ULONG WinProcessDlg(HWND dlg) {
    FrameWindow* frame = OnMainThread() ? FindFrame(dlg) : nullptr;
    if (frame == nullptr || frame->loop != nullptr) {
        SetError(frame == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return 0;
    }
    if (!frame->dismissed) {
        if (frame->widget != nullptr && !frame->widget->isVisible()) frame->widget->show();
        QPointer<FrameWindow> guard(frame);
        QEventLoop loop;
        frame->loop = &loop;
        loop.exec();
        if (guard == nullptr) return 0;
        frame->loop = nullptr;
    }
    frame->dismissed = false;
    return frame->result;
}

BOOL WinDismissDlg(HWND dlg, ULONG result) {
    FrameWindow* frame = OnMainThread() ? FindFrame(dlg) : nullptr;
    if (frame == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return FALSE;
    }
    // A window the user has seen may keep its place; one dismissed before it
    // was ever shown has none.
    if (!frame->dismissed && frame->widget != nullptr && frame->widget->isVisible()) {
        QPointer<FrameWindow> guard(frame);
        Deliver(frame, WM_SAVEAPPLICATION, MPVOID, MPVOID);
        if (guard == nullptr || frame->destroyed) return TRUE;
    }
    frame->result = result;
    frame->dismissed = true;
    if (frame->widget != nullptr) frame->widget->hide();
    if (frame->loop != nullptr) frame->loop->exit(0);
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    FrameWindow* frame = OnMainThread() ? FindFrame(hwnd) : nullptr;
    if (frame == nullptr) {
        SetError(PMERR_INVALID_HWND);
        return 0;
    }
    switch (msg) {
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_CLOSE:
        Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) Post(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case WM_SIZE:
        PlaceAnchored(frame, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        return 0;
    case WM_SETICON:
        return MRFROMLONG(FrameSetIcon(frame, static_cast<HPOINTER>(PVOIDFROMMP(mp1))) ? TRUE : FALSE);
    default:
        return 0;
    }
}
