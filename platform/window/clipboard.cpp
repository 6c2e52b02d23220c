// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's clipboard: opened, emptied, given a text and closed, all
// on the main thread. Only CF_TEXT is provided, and only for writing; the
// text is converted from the program's code page as every other text is.
#include "window/layer.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pmqt {

namespace {

bool Open = false;

QClipboard* Clipboard() {
    return OnMainThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

// The clipboard, if it is open and can be reached; sets the error otherwise.
QClipboard* OpenClipboard() {
    QClipboard* clipboard = Clipboard();
    if (clipboard == nullptr || !Open) {
        SetError(clipboard == nullptr ? PMERR_NOT_INITIALIZED : PMERR_INVALID_PARAMETER);
        return nullptr;
    }
    return clipboard;
}

}  // namespace

}  // namespace pmqt

using namespace pmqt;

BOOL WinOpenClipbrd(HAB) {
    if (Clipboard() == nullptr || Open) {
        SetError(Open ? PMERR_INVALID_PARAMETER : PMERR_NOT_INITIALIZED);
        return FALSE;
    }
    Open = true;
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB) {
    QClipboard* clipboard = OpenClipboard();
    if (clipboard == nullptr) return FALSE;
    clipboard->clear();
    return TRUE;
}

BOOL WinSetClipbrdData(HAB, ULONG ulData, ULONG fmt, ULONG) {
    QClipboard* clipboard = OpenClipboard();
    if (clipboard == nullptr) return FALSE;
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(ulData));
    if (fmt != CF_TEXT || text == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    clipboard->setText(FromCp850(text));
    return TRUE;
}

BOOL WinCloseClipbrd(HAB) {
    if (OpenClipboard() == nullptr) return FALSE;
    Open = false;
    return TRUE;
}
