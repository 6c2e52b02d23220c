// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the window layer: the object behind every window handle, the handle
// table, and the helpers that the layer's files share. Only the layer's own
// .cpp files include this header; it is where Qt meets the platform's names.
#pragma once

#include "window/pmtest.h"
#include "window/pmwin.h"
#include "window/profile.h"

#include <QEvent>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace pmqt {

enum class Kind { Frame, Button, Static, Mle, Container, Menu, EntryField, CheckBox, ListBox };

// One window of the platform: a dialog frame, a control or a menu. It lives on
// the main thread; it receives posted messages as Qt events, so Qt keeps their
// order. The widget may be gone before the object (Qt deletes a frame's child
// widgets with it), hence the guarded pointer.
class Window : public QObject {
public:
    Window(Kind kind, USHORT id);
    ~Window() override;

    // What the window does with a message, sent or posted. Frames pass it to
    // their dialog procedure; controls act on their own messages.
    virtual MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2);
    // Frees what the window owns besides its widgets (records, buffers).
    // Called once, while the handle is still valid.
    virtual void Release() {}

    HWND handle = nullptr;
    Kind kind;
    USHORT id;
    QPointer<QWidget> widget;
    Window* dialog = nullptr;            // controls: the dialog they belong to
    HWND owner = nullptr;                // frames and menus: their owner window
    std::vector<Window*> children;       // frames: their controls, in template order
    std::map<ULONG, QTimer*> timers;     // by timer id
    PFNWP subclass = nullptr;            // controls: WinSubclassWindow's procedure, before Handle
    bool destroyed = false;

protected:
    bool event(QEvent* e) override;
};

// ---- Handle table (handles.cpp). Thread-safe; handles are never reused, so a
// stale one is recognised.
HWND Register(Window* window);
void Unregister(Window* window);
Window* Find(HWND hwnd);                 // main thread; null for a stale handle
std::vector<Window*> AllWindows();       // main thread; in creation order
bool Post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // any thread
MRESULT Deliver(Window* window, ULONG msg, MPARAM mp1, MPARAM mp2);  // through a subclass first
void Destroy(Window* window);            // the window, what it owns and its children
void DestroyAll();                       // every top-level window, deleted at once

// ---- Anchor, errors and seams (anchor.cpp).
bool EnsureApp();                        // a QApplication exists (made on demand)
bool OnMainThread();
void SetError(ERRORID code);
bool SeamFails(WINSEAM seam);            // counts a call of that kind down

// ---- Message boxes (msgbox.cpp): closes every open box, innermost first,
// as if OK was pressed (each WinMessageBox returns MBID_OK once its loop
// has ended); answers how many. Main thread.
int DismissMessageBoxes();

// ---- Ending signals (signals.cpp): SIGTERM, SIGINT and SIGHUP close every
// window as its close button does, while the layer's application lives.
void WatchClosingSignals();
void UnwatchClosingSignals();

// ---- The desktop's close (desktopclose.cpp): on X11, a close request to a
// frame reaches it also while a modal window blocks it, where Qt would drop
// it. Nothing on other window systems, which let it through.
void WatchDesktopCloses();
void UnwatchDesktopCloses();

// ---- Texts (codepage.cpp): the program's texts are code page 850.
QString FromCp850(const char* text);
// WM_SETTOOLTIP for a control: its tooltip and accessible description
// (tooltip.cpp). False for a frame, a menu or a window without a widget.
bool SetToolTip(Window* window, PCSZ text);
QString FromCp850(const char* text, size_t length);
QByteArray ToCp850(const QString& text);  // '?' for a character the code page lacks
QString MnemonicText(const char* text);  // "~Connect" -> "&Connect", "&" kept literal
QString PlainLabel(const char* text);    // "~Connect" -> "Connect"

// ---- Presentation parameters (presparams.cpp).
bool FontFromName(const char* sizeDotFace, QFont& font);
void ApplyPresParams(QWidget* widget, const PRESPARAM* params, int count);
const char* FontParam(const PRESPARAM* params, int count);  // or null

// ---- Coordinates (coords.cpp): the platform's lower-left origin.
bool ToGlobal(HWND hwnd, POINTL point, QPoint& global);
bool FromGlobal(HWND hwnd, QPoint global, POINTL& point);

// ---- Pieces the dialog builder asks of the control files.
Window* CreateContainer(USHORT id, ULONG style, PCSZ text, QWidget* parent);
// A container's column widths and sort, for WinStoreWindowPos and
// WinRestoreWindowPos (sortColumn -1: insertion order).
struct ContainerPlaces {
    std::vector<int> widths;
    int sortColumn = -1;
    bool descending = false;
};
bool QueryContainerPlaces(Window* container, ContainerPlaces& places);
void RestoreContainerPlaces(Window* container, const ContainerPlaces& places);
// Sends WM_CONTEXTMENU to a dialog's procedure; `at` in the dialog widget's
// own (Qt) coordinates.
void SendContextMenu(Window* dialog, QPoint at, bool pointer);
Window* CreateMle(USHORT id, ULONG style, QWidget* parent);
bool PointerIcon(HPOINTER pointer, class QIcon& icon);  // pointer.cpp
HPOINTER LoadPointerResource(HMODULE module, ULONG id);  // WinLoadPointer without its seam
bool FrameSetIcon(Window* frame, HPOINTER pointer);     // dialog.cpp

// ---- The dialog builder's table of window classes (controls.cpp), one file
// a control. Each makes the window object and its widget, unplaced; null for
// a class or a button style the layer does not know.
Window* CreateControl(const DLGITEM& item, QWidget* parent);
Window* CreatePushButton(const DLGITEM& item, QWidget* parent);   // button.cpp
Window* CreateCheckBox(const DLGITEM& item, QWidget* parent);     // checkbox.cpp
Window* CreateStaticText(const DLGITEM& item, QWidget* parent);   // static.cpp
Window* CreateEntryField(const DLGITEM& item, QWidget* parent);   // entryfield.cpp
Window* CreateListBox(const DLGITEM& item, QWidget* parent);      // listbox.cpp
// Sends WM_CONTROL with the code from a control to its dialog.
MRESULT NotifyDialog(Window* control, USHORT code, MPARAM mp2);

// ---- Places (places.cpp): a new frame that nothing placed is centred.
void PlaceNewFrame(Window* frame, HWND parent);

// ---- Profiles (profile.cpp): a whole group replaced in one atomic write,
// so that a frame's places are never kept half old and half new. The group
// goes after the others; a key named twice in keys is kept once, with its
// last value, as a file that says it twice is read.
bool ReplaceProfileGroup(HINI hini, const char* app, const std::vector<std::pair<std::string, std::string>>& keys);

// ---- Resources: the template with this id among the program's own
// (module 0), or null.
template <typename T> const T* FindTemplate(const T* const* table, int count, HMODULE module, ULONG id) {
    if (module != 0 || table == nullptr) return nullptr;
    for (int i = 0; i < count; i++)
        if (table[i] != nullptr && table[i]->id == id) return table[i];
    return nullptr;
}

}  // namespace pmqt
