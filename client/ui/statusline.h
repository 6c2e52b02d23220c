// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's status line (IDC_STATUS, left of Refresh): what the
// refresh under way is doing, then what it found and what went wrong with
// the sources. A static text cut with "..." at Refresh (SS_ENDELLIPSIS), so
// screen readers read its whole text as its label; its tooltip holds every
// phrase on a line of its own, with the sources' own words beside them. A
// part of the main window: it reads the core (the refresh, the sources) and
// is given what the other parts know. Main thread only.
#pragma once

#include "window/pmwin.h"

#include <cstdint>

// What the window knows for the line beside the core's refresh and sources.
// A new phrase is a field here and a procedure in the table of phrases in
// statusline.cpp; a field left zero (or null) says nothing.
struct STATUSFACTS {
    bool refreshing;                // a refresh runs: "Querying 152 servers..."
    int32_t shownServers;           // the lists' counts (after a refresh)
    int32_t allServers;
    int32_t shownPlayers;
    const char* pingRefusal;        // why Ping under is refused, or null
    const char* favouritesRefusal;  // why the favourites file or lines of it were refused, or ""
    const char* redial;             // the redial's line ("Waiting for a place on ..."), or "" or null
    const char* started;            // "Started q2pro on <host>" for a few seconds after a start, or null or ""
    int32_t unaskedIPv6;            // IPv6 servers the refresh could not ask (no IPv6 socket or route)
    const char* friends;            // "3 friends playing" and what the friends file refused, or ""
};

// Bytes of the line (a longer one is cut there, and the control cuts it
// again to its width) and of the tooltip; both name at most
// STATUS_SOURCES_NAMED sources with problems and count the others ("80 more
// sources with problems"), so the tooltip has at most 25 lines.
#define STATUS_LINE_LIMIT 2048
#define STATUS_TIP_LIMIT 4096
#define STATUS_SOURCES_NAMED 20

// Writes dialog's line from facts and the core: while a refresh runs
// "Querying 152 servers..." (its targets so far); after it "152 servers,
// 211 players" (or "No server answered"), then "; " and each source's
// reason in words ("152 servers, 211 players; master.q2servers.com: no
// answer"), the servers that can't be reached, the IPv6 servers that could
// not be asked ("3 IPv6 servers could not be asked"), and the refusals of
// the user's own input. The redial's line, when there is one, comes first,
// then a game just started: "Started q2pro on <host>; ...". The tooltip
// gets the same phrases a line each, a source's with libcurl's text after
// it in brackets.
void ShowStatusLine(HWND dialog, const STATUSFACTS& facts);
