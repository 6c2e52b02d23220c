// SPDX-License-Identifier: GPL-2.0-or-later
// The status line's text, composed in one place. See statusline.h.
#include "ui/statusline.h"

#include "core/refresh.h"
#include "core/serverfilter.h"
#include "core/sourcecache.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstring>

namespace {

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

void ShowStatusLine(HWND dialog, const STATUSFACTS& facts) {
    if (!dialog) return;
    char line[StatusLimit];
    if (facts.refreshing) {
        int32_t targets = RefreshTargetCount();
        snprintf(line, sizeof line, "Querying %d server%s...", (int)targets, targets == 1 ? "" : "s");
    } else {
        if (facts.allServers == 0) snprintf(line, sizeof line, "No server answered");
        else FormatServerCount(line, sizeof line, facts.shownServers, facts.allServers, facts.shownPlayers);
        for (int s = 0; s < SourceCount(); s++)
            if (SourceReason(s)[0]) AppendClause(line, sizeof line, SourceReason(s));
    }
    // Servers that no request could reach (no route to them) are said once
    // here, not in a box for each.
    int32_t unreachable = RefreshUnreachableCount();
    if (unreachable > 0) {
        char clause[64];
        snprintf(clause, sizeof clause, "%d server%s can't be reached", (int)unreachable, unreachable == 1 ? "" : "s");
        AppendClause(line, sizeof line, clause);
    }
    // What was refused of the user's own input says why here too, not by a
    // colour alone: a Ping under that is not a number, lines of the
    // favourites file that name no server.
    if (facts.pingRefusal) AppendClause(line, sizeof line, facts.pingRefusal);
    if (facts.favouritesRefusal && facts.favouritesRefusal[0]) AppendClause(line, sizeof line, facts.favouritesRefusal);
    if (facts.friends && facts.friends[0]) AppendClause(line, sizeof line, facts.friends);
    WinSetWindowText(WinWindowFromID(dialog, IDC_STATUS), line);
}
