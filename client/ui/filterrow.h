// SPDX-License-Identifier: GPL-2.0-or-later
// The filter row above the lists: the words typed (acted on after a short
// pause), the switches (kept in the user's settings from one run to the
// next) and Ping under. It hides server rows with the list's own filter,
// so that they keep their places and come back, and it names the player
// the words found. Main thread only.
#pragma once

#include "window/pmwin.h"

#include <cstdint>

struct ServerRecord;

// Reads the switches kept last time into the row's check boxes and lets the
// server list filter by them. Runs in WM_INITDLG, after SetupColumns.
void SetupFilterRow(HWND dialog);

// Keeps the switches in the user's settings and frees the words. At close.
void CloseFilterRow(HWND dialog);

// A WM_CONTROL from the filter row: true when it was one of its controls.
bool FilterRowControl(HWND dialog, USHORT id, USHORT code);

// The pause after typing is over (ID_FILTER_TIMER): the row is read and
// the lists follow it.
void FilterPauseOver(HWND dialog);

// Ctrl+F: the focus goes to the words.
void FocusFilter(HWND dialog);

// Escape: empties the words when they have the focus; false otherwise.
bool EscapeInFilter(HWND dialog);

// Whether the filter lets this server's row be shown.
bool ServerShown(const ServerRecord* server);

// The index among the server's players of the one the words name (the
// first such), or INT_MAX when the words name none.
int32_t FilteredPlayer(const ServerRecord* server);

// True while the filter hides nothing.
bool FilterOff();

// Filters the server list again, after a switch outside the row (Favourites
// only) changed what passes.
void ApplyFilter(HWND dialog);

// Why the Ping under entry's value is refused, or null when it is taken.
const char* PingUnderRefusal();
