// SPDX-License-Identifier: GPL-2.0-or-later
// Seams of the window layer for tests: see and close message boxes, make a
// call fail next, reach the Qt widget behind a handle. Program code never
// includes this header; tests do.
#pragma once

#include "pmwin.h"

class QWidget;

// Called on the main thread while a message box is open (from inside its
// modal loop). Returning TRUE closes the box at once; returning FALSE leaves
// it open until WinDismissMessageBox is called. Null removes the hook.
typedef BOOL (*PFNMBHOOK)(PCSZ title, PCSZ text, ULONG style);
void WinSetMessageBoxHook(PFNMBHOOK hook);
BOOL WinDismissMessageBox();        // closes the innermost open box, with its way out
// The button a box with a choice answers when the hook closes it: MBID_YES,
// MBID_NO or MBID_CANCEL. A choice the box lacks gives its first button
// (Yes, or OK). MBID_YES until set; a box of one OK button answers MBID_OK.
void WinSetMessageBoxChoice(ULONG choice);

// The next `count` calls of the named kind fail as if the platform refused
// them (null handle, null record); WinGetLastError then gives a code.
enum WINSEAM {
    SEAM_INITIALIZE,
    SEAM_CREATEMSGQUEUE,
    SEAM_LOADDLG,                   // any WinLoadDlg
    SEAM_LOADPOINTER,
    SEAM_ALLOCRECORD,
    SEAM_ALLOCDETAILFIELDINFO,
    SEAM_INSERTRECORD,
    SEAM_PRFWRITE,                  // a profile's write stops halfway, as on a full disk
    SEAM_COUNT
};
void WinFailNext(WINSEAM seam, int count);
void WinResetSeams();

// A container puts at most `records` changed records in place by a move
// each when CM_INVALIDATERECORD names them, more by one change of layout; a
// negative count gives back the layer's own limit. For tests that compare
// the two.
void WinSetContainerMoveLimit(int records);

// The widget that stands for a window handle, or null.
QWidget* WinWidget(HWND hwnd);

// Runs the main thread's event loop for up to `milliseconds`, or until
// `done` returns true; for tests that wait for posted messages.
BOOL WinPumpUntil(bool (*done)(void*), void* context, int milliseconds);
