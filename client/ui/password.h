// SPDX-License-Identifier: GPL-2.0-or-later
// Connect: the game joined to the selected server, after asking for the
// password when the server wants one to play. Called by the main dialog
// procedure for the menu's Connect, Enter and a double-click.
#pragma once

#include "window/pmwin.h"

#include <cstddef>

// The longest password the dialog accepts, in bytes.
const int PasswordLimit = 256;

// Starts the game on the selected server as LaunchGame does; when the
// server's "needpass" has its first bit set (a value that is no number
// asks for none), asks for the password first and starts the game with it,
// or starts nothing on Cancel. The password is kept only until the start
// and its buffers are cleared then. Main thread only.
void ConnectSelected();

// Why the game can't be given this password as its command line carries
// it: a MSG_PASSWORD_ id, or 0 when it can. length bytes of text are looked
// at (a NUL among them counts as a control character).
ULONG PasswordRefusal(const char* text, size_t length);

// The Server Password dialog's procedure (createParams: the request that
// ConnectSelected makes).
MRESULT PasswordDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
