// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's status line (IDC_STATUS, left of Refresh): what the
// refresh under way is doing, then what it found and what went wrong with
// the sources. A static text, so screen readers read it as its label. A
// part of the main window: it reads the core (the refresh, the sources) and
// is given what the other parts know. Main thread only.
#pragma once

#include "window/pmwin.h"

#include <cstdint>

// What the window knows for the line beside the core's refresh and sources.
struct STATUSFACTS {
    bool refreshing;                // a refresh runs: "Querying 152 servers..."
    int32_t shownServers;           // the lists' counts (after a refresh)
    int32_t allServers;
    int32_t shownPlayers;
    const char* pingRefusal;        // why Ping under is refused, or null
    const char* favouritesRefusal;  // why the favourites file or lines of it were refused, or ""
    const char* friends;            // "3 friends playing" and what the friends file refused, or ""
};

// Writes dialog's line from facts and the core: while a refresh runs
// "Querying 152 servers..." (its targets so far); after it "152 servers,
// 211 players" (or "No server answered"), then "; " and each source's
// reason ("152 servers, 211 players; master.q2servers.com: no answer"),
// the servers that can't be reached, and the refusals of the user's own
// input.
void ShowStatusLine(HWND dialog, const STATUSFACTS& facts);
