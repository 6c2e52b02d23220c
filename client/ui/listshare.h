// SPDX-License-Identifier: GPL-2.0-or-later
// The player list's share of the main window's width: as the window grows
// across, the player list grows with it (about a third of the lists'
// room, never narrower than the template gives it) and the server list
// takes the rest. A part of the main window; main thread only.
#pragma once

#include "window/pmwin.h"

// Of the room both lists take across, the player list's part, in tenths.
#define PLAYER_LIST_SHARE_TENTHS 3

// Called at WM_SIZE once the layer has placed the controls by their
// anchors (the server list stretched, the player list moved with the right
// edge at its template width): widens the player list to its share and
// narrows the server list by as much, the gap between them kept. False
// when a list is missing (nothing is moved then).
bool ShareListsWidth(HWND dialog);
