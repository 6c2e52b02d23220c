// The message catalogue and the one error box of brisvue: every failure the
// client reports is a catalogue entry shown in a modal box titled "Error".
#pragma once

#include "window/pmwin.h"

// Loads catalogue entry id into buffer (2048 bytes are asked of the platform,
// so the caller passes at least 260; no entry exceeds 255 with its NUL).
// The buffer, or null when there is no such entry or it is empty.
char* LoadMessage(ULONG id, char* buffer);

// Shows an entry without placeholders in the error box.
void ShowMessage(ULONG id);

// Shows text in a modal box titled "Error" with one OK button; returns when
// the user has closed it. Main thread only.
void ErrorBox(const char* text);
