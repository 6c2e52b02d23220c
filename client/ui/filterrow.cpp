// SPDX-License-Identifier: GPL-2.0-or-later
// The filter row: its controls in one table, the words and switches read
// into a ServerFilter, the pause after typing and the switches and Ping
// under kept in the user's settings file. The window hands the filter to the lists.
#include "ui/filterrow.h"

#include "core/messages.h"
#include "core/serverfacts.h"
#include "core/serverfilter.h"
#include "core/servertable.h"
#include "resources/ids.h"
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

// The switches of the row, each with the key it is kept under.
struct FilterSwitch {
    USHORT id;
    PCSZ key;
    bool ServerFilter::*member;
};
const FilterSwitch Switches[] = {
    {IDC_FAVOURITESONLY, "FavouritesOnly", &ServerFilter::favouritesOnly},
    {IDC_NOTEMPTY, "NotEmpty", &ServerFilter::notEmpty},
    {IDC_NOTFULL, "NotFull", &ServerFilter::notFull},
    {IDC_NOPASSWORD, "NoPassword", &ServerFilter::noPassword},
    {IDC_FRIENDSONLY, "Friends", &ServerFilter::friendsOnly},
};

// Where the switches are kept: a settings file of the program's own in the
// user's configuration folder.
PCSZ const SettingsApp = "brisvue";
PCSZ const SettingsFile = "settings.ini";
PCSZ const SwitchesGroup = "Filter";
PCSZ const PingUnderKey = "PingUnder";  // the entry's text as typed, refused or not

ServerFilter Filter = {};
char KeptPing[PingTextSize] = "";  // Ping under's text as last kept or loaded
const char* PingRefusal = nullptr;

bool SwitchOn(const FilterSwitch& s) { return Filter.*s.member; }

void SetSwitch(const FilterSwitch& s, bool on) { Filter.*s.member = on; }

HINI OpenSettings() {
    char path[1024];
    ULONG length = PrfUserFolder(SettingsApp, path, sizeof path);
    if (length == 0 || length + strlen(SettingsFile) >= sizeof path) return NULLHANDLE;
    strcpy(path + length, SettingsFile);
    return PrfOpenProfile(NULLHANDLE, path);
}

// Ping under as it was last kept, into its entry; a kept text too long for
// the entry is cut to it, as a paste would be.
void LoadSwitches(HWND dialog) {
    HINI settings = OpenSettings();
    for (const FilterSwitch& s : Switches) {
        char value[8] = "";
        if (settings) PrfQueryProfileString(settings, SwitchesGroup, s.key, "0", value, sizeof value);
        SetSwitch(s, strcmp(value, "1") == 0);
        WinSendDlgItemMsg(dialog, s.id, BM_SETCHECK, MPFROMSHORT(SwitchOn(s) ? 1 : 0), MPVOID);
    }
    char ping[PingTextSize] = "";
    if (settings) PrfQueryProfileString(settings, SwitchesGroup, PingUnderKey, "", ping, sizeof ping);
    if (ping[0]) WinSetWindowText(WinWindowFromID(dialog, IDC_PINGUNDER), ping);
    snprintf(KeptPing, sizeof KeptPing, "%s", ping);
    if (settings) PrfCloseProfile(settings);
}

// The switches and Ping under's text (dialog's entry; none at the close,
// when the text kept last stands).
void KeepSwitches(HWND dialog = NULLHANDLE) {
    HINI settings = OpenSettings();
    if (!settings) return;
    for (const FilterSwitch& s : Switches)
        PrfWriteProfileString(settings, SwitchesGroup, s.key, SwitchOn(s) ? "1" : "0");
    if (dialog) {
        char ping[PingTextSize] = "";
        WinQueryWindowText(WinWindowFromID(dialog, IDC_PINGUNDER), sizeof ping, ping);
        PrfWriteProfileString(settings, SwitchesGroup, PingUnderKey, ping);
    }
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
    // Kept as it is acted on, not at every pause in the words.
    if (strcmp(ping, KeptPing) != 0) {
        snprintf(KeptPing, sizeof KeptPing, "%s", ping);
        KeepSwitches(dialog);
    }
}

}  // namespace

void SetupFilterRow(HWND dialog) {
    ReleaseFilter(&Filter);
    Filter = ServerFilter{};
    PingRefusal = nullptr;
    LoadSwitches(dialog);
    ReadEntries(dialog);
}

void CloseFilterRow(HWND dialog) {
    WinStopTimer(AppAnchor, dialog, ID_FILTER_TIMER);
    KeepSwitches(dialog);
    ReleaseFilter(&Filter);
}

bool FilterRowControl(HWND dialog, USHORT id, USHORT code, bool* changed) {
    *changed = false;
    if (id == IDC_FILTER || id == IDC_PINGUNDER) {
        if (code == EN_CHANGE) WinStartTimer(AppAnchor, dialog, ID_FILTER_TIMER, TypingPause);
        return true;
    }
    for (const FilterSwitch& s : Switches) {
        if (s.id != id) continue;
        if (code == BN_CLICKED) {
            ReadSwitches(dialog);
            KeepSwitches(dialog);
            *changed = true;
        }
        return true;
    }
    return false;
}

void FilterPauseOver(HWND dialog) {
    WinStopTimer(AppAnchor, dialog, ID_FILTER_TIMER);
    ReadEntries(dialog);
}

void FocusFilter(HWND dialog) { WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, IDC_FILTER)); }

bool EscapeInFilter(HWND dialog) {
    HWND entry = WinWindowFromID(dialog, IDC_FILTER);
    if (!entry || WinQueryFocus(HWND_DESKTOP) != entry) return false;
    WinSetWindowText(entry, "");
    return true;
}

const ServerFilter* FilterRowFilter() { return &Filter; }

const char* PingUnderRefusal() { return PingRefusal; }
