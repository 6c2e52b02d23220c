// SPDX-License-Identifier: GPL-2.0-or-later
// The status line's text and tooltip, composed in one place from a table of
// phrases. See statusline.h.
#include "ui/statusline.h"

#include "core/refresh.h"
#include "core/serverfilter.h"
#include "core/sourcecache.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstring>

namespace {

// The line and its tooltip as they are written, each cut at its room.
struct StatusText {
    char line[STATUS_LINE_LIMIT];
    char tip[STATUS_TIP_LIMIT];
};

// Appends text to buffer, cut to its room.
void Append(char* buffer, size_t size, const char* text) {
    size_t used = strnlen(buffer, size);
    if (used + 1 < size) snprintf(buffer + used, size - used, "%s", text);
}

// A phrase: "; " and text on the line (the first one without), and text on
// a line of the tooltip, with detail in brackets after it when there is one.
void AddPhrase(StatusText* out, const char* text, const char* detail = "") {
    if (out->line[0]) Append(out->line, sizeof out->line, "; ");
    Append(out->line, sizeof out->line, text);
    if (out->tip[0]) Append(out->tip, sizeof out->tip, "\n");
    Append(out->tip, sizeof out->tip, text);
    if (detail && detail[0]) {
        Append(out->tip, sizeof out->tip, " (");
        Append(out->tip, sizeof out->tip, detail);
        Append(out->tip, sizeof out->tip, ")");
    }
}

// The redial is what the user waits for: it is read first.
void RedialPhrase(const STATUSFACTS& facts, StatusText* out) {
    if (facts.redial && facts.redial[0]) AddPhrase(out, facts.redial);
}

// The start the user just asked for is what they look for next.
void StartedPhrase(const STATUSFACTS& facts, StatusText* out) {
    if (facts.started && facts.started[0]) AddPhrase(out, facts.started);
}

void CountsPhrase(const STATUSFACTS& facts, StatusText* out) {
    char text[96];
    if (facts.refreshing) {
        int32_t targets = RefreshTargetCount();
        snprintf(text, sizeof text, "Querying %d server%s...", (int)targets, targets == 1 ? "" : "s");
    } else if (facts.allServers == 0) {
        snprintf(text, sizeof text, "No server answered");
    } else {
        FormatServerCount(text, sizeof text, facts.shownServers, facts.allServers, facts.shownPlayers);
    }
    AddPhrase(out, text);
}

// Each source's reason once its run ended (while a refresh runs they wait
// for its end): the first STATUS_SOURCES_NAMED by name, the rest counted, so
// that a hundred failing lists make a line a screen reader can get through
// and a tooltip that fits a screen.
void SourcesPhrase(const STATUSFACTS& facts, StatusText* out) {
    if (facts.refreshing) return;
    int named = 0, over = 0;
    for (int s = 0; s < SourceCount(); s++) {
        const char* reason = SourceReason(s);
        if (!reason[0]) continue;
        if (named == STATUS_SOURCES_NAMED) {
            over++;
            continue;
        }
        named++;
        AddPhrase(out, reason, SourceDetail(s));
    }
    if (over == 0) return;
    char more[64];
    snprintf(more, sizeof more, "%d more source%s with problems", over, over == 1 ? "" : "s");
    AddPhrase(out, more);
}

// Servers that no request could reach (no route to them) are said once
// here, not in a box for each.
void UnreachablePhrase(const STATUSFACTS&, StatusText* out) {
    int32_t unreachable = RefreshUnreachableCount();
    if (unreachable <= 0) return;
    char text[64];
    snprintf(text, sizeof text, "%d server%s can't be reached", (int)unreachable, unreachable == 1 ? "" : "s");
    AddPhrase(out, text);
}

// A machine without IPv6 misses the whole family: said once, not per host.
void UnaskedIPv6Phrase(const STATUSFACTS& facts, StatusText* out) {
    if (facts.unaskedIPv6 <= 0) return;
    char text[64];
    snprintf(text, sizeof text, "%d IPv6 server%s could not be asked", (int)facts.unaskedIPv6,
             facts.unaskedIPv6 == 1 ? "" : "s");
    AddPhrase(out, text);
}

// What was refused of the user's own input says why here too, not by a
// colour alone: a Ping under that is not a number, lines of the favourites
// file that name no server.
void RefusalsPhrase(const STATUSFACTS& facts, StatusText* out) {
    if (facts.pingRefusal) AddPhrase(out, facts.pingRefusal);
    if (facts.favouritesRefusal && facts.favouritesRefusal[0]) AddPhrase(out, facts.favouritesRefusal);
}

// "3 friends playing", and what the friends file refused.
void FriendsPhrase(const STATUSFACTS& facts, StatusText* out) {
    if (facts.friends && facts.friends[0]) AddPhrase(out, facts.friends);
}

// The phrases in the order the line says them.
void (*const Phrases[])(const STATUSFACTS&, StatusText*) = {
    RedialPhrase,
    StartedPhrase,
    CountsPhrase,
    SourcesPhrase,
    UnreachablePhrase,
    UnaskedIPv6Phrase,
    RefusalsPhrase,
    FriendsPhrase,
};

}  // namespace

void ShowStatusLine(HWND dialog, const STATUSFACTS& facts) {
    if (!dialog) return;
    // About 6 KiB: off the stack of a window procedure that may be deep in a loop.
    static StatusText out;
    out = StatusText{};
    for (auto phrase : Phrases) phrase(facts, &out);
    HWND status = WinWindowFromID(dialog, IDC_STATUS);
    WinSetWindowText(status, out.line);
    WinSendMsg(status, WM_SETTOOLTIP, MPFROMP(out.tip), MPVOID);
}
