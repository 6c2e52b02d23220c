// SPDX-License-Identifier: GPL-2.0-or-later
// The filter row above the lists: the words typed (acted on after a short
// pause), the switches (Favourites only, Not empty, Not full, No password,
// Friends;
// kept in the user's settings from one run to the next) and Ping under,
// read into one ServerFilter, which the main window hands to the lists.
// Main thread only.
#pragma once

#include "window/pmwin.h"

struct ServerFilter;

// Reads the switches kept last time into the row's check boxes, and the
// entries. Runs in WM_INITDLG; the window then hands FilterRowFilter to the
// lists.
void SetupFilterRow(HWND dialog);

// Keeps the switches in the user's settings and frees the words. At close.
void CloseFilterRow(HWND dialog);

// A WM_CONTROL from the filter row: true when it was one of its controls;
// *changed when the filter changed at once (a switch), so that the window
// has the lists follow it.
bool FilterRowControl(HWND dialog, USHORT id, USHORT code, bool* changed);

// The pause after typing is over (ID_FILTER_TIMER): the row is read anew;
// the window then has the lists follow it.
void FilterPauseOver(HWND dialog);

// Ctrl+F: the focus goes to the words.
void FocusFilter(HWND dialog);

// Escape: empties the words when they have the focus; false otherwise.
bool EscapeInFilter(HWND dialog);

// The filter as the row holds it now; it lives until CloseFilterRow.
const ServerFilter* FilterRowFilter();

// Why the Ping under entry's value is refused, or null when it is taken.
const char* PingUnderRefusal();
