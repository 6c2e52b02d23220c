// SPDX-License-Identifier: GPL-2.0-or-later
// The message catalogue and the one error box of brisvue: every failure the
// client reports is a catalogue entry shown in a modal box titled "Error".
#pragma once

#include "window/pmwin.h"

// The anchor block from WinInitialize; 0 until start-up has set it. The
// catalogue is loaded through it, so it lives here with the catalogue and
// start-up only assigns it.
extern HAB AppAnchor;

// Loads catalogue entry id into buffer (2048 bytes are asked of the platform,
// so the caller passes at least 260; no entry exceeds 255 with its NUL).
// The buffer, or null when there is no such entry or it is empty.
char* LoadMessage(ULONG id, char* buffer);

// Shows an entry without placeholders in the error box; an entry that can't
// be loaded shows an empty box rather than none, so the failure is still seen.
void ShowMessage(ULONG id);

// Shows catalogue entry id filled printf-style with the values, cut to the
// catalogue's 2048 bytes; shows nothing when the entry can't be loaded
// (the caller goes on along its failure path).
void ReportMessage(ULONG id, ...);

// Shows text in a modal box titled "Error" with one OK button; returns when
// the user has closed it. Main thread only.
void ErrorBox(const char* text);
