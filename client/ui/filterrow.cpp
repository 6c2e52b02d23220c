// SPDX-License-Identifier: GPL-2.0-or-later
// The filter row: its controls in one table, the words and switches read
// into a ServerFilter, the list's filter function, the pause after typing
// and the switches kept in the user's settings file.
#include "ui/filterrow.h"

#include "core/messages.h"
#include "core/serverfacts.h"
#include "core/serverfilter.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/favourites.h"
#include "ui/lists.h"
#include "window/profile.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Typing is acted on once it pauses this long, not at every key.
const ULONG TypingPause = 150;

// The words' entry holds at most this many bytes, as its template limits it.
const LONG FilterTextSize = 513;
const LONG PingTextSize = 16;

// The switches of the row, each with the key it is kept under. Favourites
// only is kept and read as the others are, but what it hides is the
// favourites' own to say: it has no member in the filter.
struct FilterSwitch {
    USHORT id;
    PCSZ key;
    bool ServerFilter::*member;
};
const FilterSwitch Switches[] = {
    {IDC_FAVOURITESONLY, "FavouritesOnly", nullptr},
    {IDC_NOTEMPTY, "NotEmpty", &ServerFilter::notEmpty},
    {IDC_NOTFULL, "NotFull", &ServerFilter::notFull},
    {IDC_NOPASSWORD, "NoPassword", &ServerFilter::noPassword},
};

// Where the switches are kept: a settings file of the program's own in the
// user's configuration folder.
PCSZ const SettingsApp = "brisvue";
PCSZ const SettingsFile = "settings.ini";
PCSZ const SwitchesGroup = "Filter";

ServerFilter Filter = {};
const char* PingRefusal = nullptr;

bool SwitchOn(const FilterSwitch& s) { return s.member ? Filter.*s.member : FavouritesOnlyShown(); }

void SetSwitch(const FilterSwitch& s, bool on) {
    if (s.member) Filter.*s.member = on;
    else ShowFavouritesOnly(on);
}

HINI OpenSettings() {
    char path[1024];
    ULONG length = PrfUserFolder(SettingsApp, path, sizeof path);
    if (length == 0 || length + strlen(SettingsFile) >= sizeof path) return NULLHANDLE;
    strcpy(path + length, SettingsFile);
    return PrfOpenProfile(NULLHANDLE, path);
}

void LoadSwitches(HWND dialog) {
    HINI settings = OpenSettings();
    for (const FilterSwitch& s : Switches) {
        char value[8] = "";
        if (settings) PrfQueryProfileString(settings, SwitchesGroup, s.key, "0", value, sizeof value);
        SetSwitch(s, strcmp(value, "1") == 0);
        WinSendDlgItemMsg(dialog, s.id, BM_SETCHECK, MPFROMSHORT(SwitchOn(s) ? 1 : 0), MPVOID);
    }
    if (settings) PrfCloseProfile(settings);
}

void KeepSwitches() {
    HINI settings = OpenSettings();
    if (!settings) return;
    for (const FilterSwitch& s : Switches)
        PrfWriteProfileString(settings, SwitchesGroup, s.key, SwitchOn(s) ? "1" : "0");
    PrfCloseProfile(settings);
}

void ReadSwitches(HWND dialog) {
    for (const FilterSwitch& s : Switches)
        SetSwitch(s, LONGFROMMR(WinSendDlgItemMsg(dialog, s.id, BM_QUERYCHECK, MPVOID, MPVOID)) == 1);
}

// The words and Ping under as the entries hold them now. A refused Ping
// under is shown in the error colour, its reason in the entry's tooltip.
void ReadEntries(HWND dialog) {
    char text[FilterTextSize];
    text[0] = '\0';
    WinQueryWindowText(WinWindowFromID(dialog, IDC_FILTER), sizeof text, text);
    SetFilterText(&Filter, text);  // without memory the words hide nothing

    char ping[PingTextSize];
    ping[0] = '\0';
    HWND pingEntry = WinWindowFromID(dialog, IDC_PINGUNDER);
    WinQueryWindowText(pingEntry, sizeof ping, ping);
    PingRefusal = ParsePingUnder(ping, &Filter.pingUnder);
    if (PingRefusal) {
        LONG colour = CLR_DARKRED;
        WinSetPresParam(pingEntry, PP_FOREGROUNDCOLORINDEX, sizeof colour, &colour);
    } else {
        WinRemovePresParam(pingEntry, PP_FOREGROUNDCOLORINDEX);
    }
    WinSetToolTip(pingEntry, PingRefusal);
}

FilterRow RowOf(const ServerRecord* server) {
    return FilterRow{server->host, server->map, server->facts.game, server->addressText, server->players,
                     &server->facts};
}

// The list's filter: the server of the row passes the words and switches.
BOOL RowPasses(PRECORDCORE record, PVOID) {
    const ListRow* row = (const ListRow*)record;
    const ServerRecord* server = ServerTable.Find(row->address);
    if (!PassesFavouritesOnly(row->address)) return FALSE;
    if (!server) return TRUE;
    FilterRow filterRow = RowOf(server);
    return FilterMatches(&Filter, &filterRow) ? TRUE : FALSE;
}

void SetListFilter(HWND dialog) {
    PVOID filter = FilterIsOff(&Filter) && !FavouritesOnlyShown() ? nullptr : (PVOID)RowPasses;
    WinSendDlgItemMsg(dialog, IDC_SERVERS, CM_FILTER, MPFROMP(filter), MPVOID);
}

// The lists follow the filter as it is now.
// While nothing is to be hidden the list has no filter to ask for every
// row it takes.
void Apply(HWND dialog) {
    SetListFilter(dialog);
    FilterChanged();
}

}  // namespace

void ApplyFilter(HWND dialog) { Apply(dialog); }

void SetupFilterRow(HWND dialog) {
    ReleaseFilter(&Filter);
    Filter = ServerFilter{};
    PingRefusal = nullptr;
    LoadSwitches(dialog);
    ReadEntries(dialog);
    SetListFilter(dialog);
}

void CloseFilterRow(HWND dialog) {
    WinStopTimer(AppAnchor, dialog, ID_FILTER_TIMER);
    KeepSwitches();
    ReleaseFilter(&Filter);
}

bool FilterRowControl(HWND dialog, USHORT id, USHORT code) {
    if (id == IDC_FILTER || id == IDC_PINGUNDER) {
        if (code == EN_CHANGE) WinStartTimer(AppAnchor, dialog, ID_FILTER_TIMER, TypingPause);
        return true;
    }
    for (const FilterSwitch& s : Switches) {
        if (s.id != id) continue;
        if (code == BN_CLICKED) {
            ReadSwitches(dialog);
            KeepSwitches();
            Apply(dialog);
        }
        return true;
    }
    return false;
}

void FilterPauseOver(HWND dialog) {
    WinStopTimer(AppAnchor, dialog, ID_FILTER_TIMER);
    ReadEntries(dialog);
    Apply(dialog);
}

void FocusFilter(HWND dialog) { WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, IDC_FILTER)); }

bool EscapeInFilter(HWND dialog) {
    HWND entry = WinWindowFromID(dialog, IDC_FILTER);
    if (!entry || WinQueryFocus(HWND_DESKTOP) != entry) return false;
    WinSetWindowText(entry, "");
    return true;
}

bool ServerShown(const ServerRecord* server) {
    if (!server || !PassesFavouritesOnly(server->address)) return false;
    FilterRow row = RowOf(server);
    return FilterMatches(&Filter, &row);
}

int32_t FilteredPlayer(const ServerRecord* server) {
    if (!server || Filter.wordCount == 0) return INT_MAX;
    FilterRow row = RowOf(server);
    return FirstMatchingPlayer(&Filter, &row);
}

bool FilterOff() { return FilterIsOff(&Filter) && !FavouritesOnlyShown(); }

const char* PingUnderRefusal() { return PingRefusal; }
