// SPDX-License-Identifier: GPL-2.0-or-later
// A quake2:// link opened in the window, from the command line or handed
// over by a later start: a link that names no server is refused in a box
// that names it (cut to 100 characters) and why; a server's name is looked
// up on a thread of its own, so the window never waits for it; the server
// found is handed to the window by UM_LINKSERVER. The latest link wins: a
// lookup still under way for an earlier one is passed over. And the one
// question a link asks, once its server answered.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstddef>

// Reads length bytes as a link (NULs among them) and looks up its server;
// UM_LINKSERVER is posted to window when the lookup has ended. Main thread.
void OpenServerLink(HWND window, const char* text, size_t length);

// The server a UM_LINKSERVER names (number: its mp1; found: its mp2, false
// when the name service knew no address of the host) and the server as the
// link wrote it (host[:port], into host, cut to room): true once for the
// latest link's when it may be a game server; false for an earlier link's,
// and after the box that refuses a host not found or an address that can't
// be a game server.
bool TakeLinkedServer(ULONG number, bool found, ServerAddress* server, char* host, size_t room);

// "Join <host>?" with Yes and No: true on Yes. Modal; main thread.
bool AskToJoin(const char* host);
