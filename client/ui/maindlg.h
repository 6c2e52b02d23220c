// SPDX-License-Identifier: GPL-2.0-or-later
// brisvue's start-up and its main window, the switchboard of the client:
// it turns the Refresh button, the refresh timer, the server list's popup
// menu and selection, and the receive thread's datagrams into calls of the
// other parts, and stops the network side when the window closes.
#pragma once

#include "window/pmwin.h"

// AppAnchor, the anchor block, is declared with the message catalogue that
// loads texts with it (core/messages.h); start-up sets it.
extern HMQ AppQueue;     // the main thread's message queue
extern HWND MainWindow;  // the main dialog; null until WinLoadDlg has returned

// The whole program: start-up, the main window until it is closed, and the
// end. Its result is the exit code: 0 after the main window has ended (also
// when the query socket could not be opened), 1 when start-up failed after
// showing why. programPath is the running program's full path.
int BrisvueMain(const char* programPath);

// The first half of BrisvueMain: the window system, the configuration and
// the main window with its icon. 0 when the main window is up and RunBrisvue
// is to follow; 1 after a failure that was shown (what had been started is
// released again).
int StartBrisvue(const char* programPath);

// The second half: runs the main window modally until it is dismissed, then
// releases the message queue and the window system. Always 0.
int RunBrisvue();

// The main dialog's procedure.
MRESULT MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
