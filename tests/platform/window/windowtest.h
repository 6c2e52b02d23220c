// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by the window layer's tests: the ids of the test resources, a dialog
// procedure that records what reaches it, and a fixture with an anchor block.
#pragma once

#include "window/pmtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Test resources (testresources.cpp).
#define TD_LISTS 100      // frame like a main window; also its icon's id
#define TC_SERVERS 101
#define TC_PLAYERS 102
#define TC_REFRESH 103    // default push button
#define TC_MARKUP 104     // static text that looks like markup
#define TC_CUT 105        // static text cut with "..." (SS_ENDELLIPSIS)
#define TD_ABOUT 110      // dialog for default processing: OK (DID_OK) and TC_OTHER
#define TC_OTHER 112
#define TD_TEXT 120       // dialog with a read-only entry field
#define TC_TEXT 121
#define TD_BROKEN 130     // holds a class the layer does not know
#define TD_SIZABLE 140    // sizing border, maximise button, accelerators
#define TC_NAMED 141      // a list named in the template
#define TC_CORNER 142     // push button at the lower right
#define TA_F5 150         // command of F5 in TD_SIZABLE
#define TA_CTRL_R 151     // command of Ctrl+R
#define TD_FORM 160       // entry fields and a check box
#define TC_NAMELABEL 161  // static text labelling TC_NAME
#define TC_NAME 162       // entry field, text limit 8 from its control data
#define TC_SECRET 163     // unreadable entry field, the default limit
#define TC_CHECK 164      // automatic check box
#define TD_ANCHORS 170    // sizing frame whose buttons keep to different edges; Ctrl+W closes it
#define TC_STAYS 171      // no anchor
#define TC_FILLS 172      // every edge
#define TC_LOWERRIGHT 173 // right and bottom
#define TC_TOPLEFT 174    // left and top
#define TC_TOPROW 175     // left, right and top
#define TD_LISTBOX 180    // a list box and OK
#define TC_LIST 181
#define TM_POPUP 300
#define TM_CONNECT 301
#define TM_INFO 302
#define TM_SEPARATOR 303
#define TM_ABOUT 304
#define TP_BROKEN 200     // pointer whose image can't be read
#define TS_HELLO 1
#define TS_EMPTY 2
#define TS_CP850 3

// One message as RecordingProc saw it; an emphasis notification is copied,
// since its record lives only for the call.
struct Received {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1, mp2;
    NOTIFYRECORDEMPHASIS emphasis;
};

extern std::vector<Received> Log;
// Runs after each recorded message, if set.
extern std::function<void(HWND, ULONG, MPARAM, MPARAM)> OnMessage;

// Records every message, answers WM_COMMAND itself (like a main window that
// ignores DID_CANCEL) and passes everything else to WinDefDlgProc.
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

std::vector<Received> Messages(ULONG msg);

// A frame's procedure that opens a message box ("Bad host lookup.") from its
// first WM_TIMER, as the transport does from its timer, and dismisses its
// frame with 9 at WM_CLOSE, as a main window does: what the box returned
// goes to BoxAnswer, each WM_CLOSE counts in Closes.
extern ULONG BoxAnswer;
extern int Closes;
MRESULT BoxFromTimerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Runs the frame modally until it is dismissed: its result. After 5 s the
// open boxes and the frame are let go, and *heldOpen says so.
ULONG RunFrame(HWND frame, bool* heldOpen);

// Runs the loop until `done` or the time is up.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000);
void Pump(int milliseconds);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    HWND Load(ULONG id, PFNWP proc = RecordingProc, HWND owner = HWND_DESKTOP);

    HAB hab = nullptr;
    std::vector<HWND> loaded;
    std::string configHome;   // a fresh folder; XDG_CONFIG_HOME and XDG_CONFIG_DIRS point here
};
