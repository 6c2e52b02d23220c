// SPDX-License-Identifier: GPL-2.0-or-later
// The Add Server dialog: one entry for host[:port] (27910 when no port is
// given). A name is looked up on a thread of its own, so the window never
// waits for it (tests stand in for the name service with the socket layer's
// SockSetNameService); what can't be added is said in the dialog, which
// stays open.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstdint>

// Shows the dialog, owned by owner; true with *server when it ended with OK and a server
// that may be a game server, false on Cancel (or when the dialog can't be
// made: a box says so). Main thread only.
bool AskServerToAdd(HWND owner, ServerAddress* server);

// The dialog's procedure.
MRESULT AddServerDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
