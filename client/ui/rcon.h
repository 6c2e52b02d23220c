// SPDX-License-Identifier: GPL-2.0-or-later
// The RCon console: a window per server beside the main one, with the
// server's output, a command entry with its history, and the rcon password
// it asks as it opens. The main window opens consoles (RCon..., Ctrl+R),
// hands them their answers and closes them at its own close.
#pragma once

#include "core/refresh.h"
#include "window/pmwin.h"

struct ServerRecord;

// Commands a console's history keeps (Up and Down walk it).
#define RCON_HISTORY_LIMIT 100

// Lines the output pane keeps; older ones go as new ones come.
#define RCON_PANE_LINES 2000

// Opens the console of server, titled "RCon <host> (<address>)", and asks
// its password; a console open already for that server is brought forward
// instead. A console that can't be opened is said in a box. Main thread.
void OpenRconConsole(const ServerRecord* server);

// Hands answer (kind REQUEST_RCON) to the console whose socket it came to:
// true when a console showed it as its output; false when it was no
// console's (another server, a command no longer the latest, not a print).
bool RconConsoleAnswer(const Answer& answer);

// Closes every console, each keeping its place; before the transport's
// close, so that their sockets go back first.
void CloseRconConsoles();

// The window of the open console of server, null when none is open.
HWND RconConsoleOf(ServerAddress server);

// The console's and its password dialog's procedures (createParams: the
// console's start, made by OpenRconConsole; the server's address text).
MRESULT RconDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT RconPasswordDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
