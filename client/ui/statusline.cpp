// SPDX-License-Identifier: GPL-2.0-or-later
// The status line's text, composed in one place. See statusline.h.
#include "ui/statusline.h"

#include "core/refresh.h"
#include "core/serverfilter.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/sourcecache.h"

#include <cstdio>
#include <cstring>

namespace {

HWND StatusDialog = NULLHANDLE;
bool Refreshing = false;

// Room for the counts and a clause of every source; a longer line is cut
// (a line that long is read by nobody anyway).
const size_t StatusLimit = 2048;

// Appends "; " and text to the line, cut to its room.
void AppendClause(char* line, size_t size, const char* text) {
    size_t used = strlen(line);
    if (used + 1 >= size) return;
    snprintf(line + used, size - used, "; %s", text);
}

}  // namespace

void AttachStatusLine(HWND dialog) {
    StatusDialog = dialog;
    Refreshing = false;
}

void NoteRefreshRunning(bool running) {
    Refreshing = running;
    UpdateStatusLine();
}

void UpdateStatusLine() {
    if (!StatusDialog) return;
    char line[StatusLimit];
    if (Refreshing) {
        int32_t targets = RefreshTargetCount();
        snprintf(line, sizeof line, "Querying %d server%s...", (int)targets, targets == 1 ? "" : "s");
    } else {
        int32_t shown = 0, all = 0, shownPlayers = 0, allPlayers = 0;
        ServerCounts(&shown, &all, &shownPlayers, &allPlayers);
        if (all == 0) snprintf(line, sizeof line, "No server answered");
        else FormatServerCount(line, sizeof line, shown, all, shownPlayers);
        for (int s = 0; s < SourceCount(); s++)
            if (SourceReason(s)[0]) AppendClause(line, sizeof line, SourceReason(s));
    }
    WinSetWindowText(WinWindowFromID(StatusDialog, IDC_STATUS), line);
}
