// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's status line (IDC_STATUS, left of Refresh): what the
// refresh under way is doing, then what it found and what went wrong with
// the sources. A static text, so screen readers read it as its label.
// Main thread only.
#pragma once

#include "window/pmwin.h"

// The dialog the line belongs to; set as it opens.
void AttachStatusLine(HWND dialog);

// A refresh has started (true) or ended (false, at UM_REFRESHDONE); the
// line is written anew either way.
void NoteRefreshRunning(bool running);

// Writes the line from what is known now: while a refresh runs
// "Querying 152 servers..." (its targets so far); after it "152 servers,
// 211 players" (or "No server answered"), then "; " and each source's
// reason ("152 servers, 211 players; master.q2servers.com: no answer").
void UpdateStatusLine();
