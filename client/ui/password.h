// SPDX-License-Identifier: GPL-2.0-or-later
// The Server Password prompt: asks for the password a server wants to play,
// or to watch as a spectator.
// The main dialog procedure asks it for Connect, then starts the game itself.
#pragma once

#include "window/pmwin.h"

#include <cstddef>

struct ServerRecord;

// The longest password the dialog accepts, in bytes.
const int PasswordLimit = 256;

// Room a caller gives AskServerPassword: one character more than the
// limit, so that a longer paste is seen as too long rather than cut to a
// wrong password, and the NUL.
const size_t PasswordRoom = PasswordLimit + 2;

// True when server's "needpass" has its first bit set (a value that is no
// number asks for none).
bool WantsPasswordToPlay(const ServerRecord* server);

// True when server's "needpass" has its second bit set: a password to
// watch as a spectator.
bool WantsPasswordToWatch(const ServerRecord* server);

// Asks for server's password in the modal Server Password dialog owned by
// owner: 1 when it ended with OK and a password the game can be given is in
// buffer (size bytes, PasswordRoom at least); 0 on Cancel or when the dialog
// could not be shown (said in a box), buffer then cleared. The caller clears
// buffer once the game is started. Main thread only.
int AskServerPassword(HWND owner, const ServerRecord* server, char* buffer, size_t size);

// As AskServerPassword, for the password to watch as a spectator: the same
// dialog and checks, its prompt saying so.
int AskSpectatorPassword(HWND owner, const ServerRecord* server, char* buffer, size_t size);

// Why the game can't be given this password as its command line carries
// it: a MSG_PASSWORD_ id, or 0 when it can. length bytes of text are looked
// at (a NUL among them counts as a control character).
ULONG PasswordRefusal(const char* text, size_t length);

// The Server Password dialog's procedure (createParams: the request that
// ConnectSelected makes).
MRESULT PasswordDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
