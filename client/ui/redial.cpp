// SPDX-License-Identifier: GPL-2.0-or-later
// Redial: the question on a full server and the one wait for a place. The
// wait asks only its server, through the request table (QueryServer), so an
// answer from another address or port is not its answer; its deadlines are
// times on the one clock, looked at by the window's timer, so that a test
// moves the clock rather than waiting seconds.
#include "ui/redial.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/refresh.h"
#include "core/serverfacts.h"
#include "core/servertable.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstring>  // explicit_bzero too

namespace {

const size_t HostRoom = 96;
const size_t LineRoom = 320;

struct Redial {
    bool running;
    bool starting;         // its game is being started: no answer counts any more
    ServerAddress server;
    HWND window;           // gets ID_REDIAL_TIMER
    bool spectate;
    bool hasPassword, hasSpectator;
    char password[RedialPasswordRoom];
    char spectator[RedialPasswordRoom];
    char host[HostRoom];   // plain, for the line and the notifications
    int32_t players, maxclients;
    int64_t nextAskNs;     // the next ask is due then
    int64_t heardNs;       // its latest answer (or the redial's start)
};

Redial Current = {};

// The status line's clause: waiting, or why the last redial ended.
char Line[LineRoom] = "";

// The host a message names: the Host cell (the record's text is plain),
// or its address when the reply named none.
void HostOf(const ServerRecord* record, char* out, size_t room) {
    if (record->host && record->host[0] && !(record->missing & MISSING_HOST))
        snprintf(out, room, "%s", record->host);
    else FormatServerAddress(record->address, out, room);
}

// Catalogue entry id filled with the host (and the counts, for the entries
// that take them) into out.
void FormatEntry(ULONG id, const char* host, int32_t players, int32_t maxclients, char* out, size_t room) {
    char format[LineRoom];
    out[0] = '\0';
    if (!LoadMessage(id, format)) return;
    if (id == MSG_REDIAL_QUESTION || id == MSG_REDIAL_WAITING) snprintf(out, room, format, host, players, maxclients);
    else snprintf(out, room, format, host);
}

void ShowWaiting() {
    FormatEntry(MSG_REDIAL_WAITING, Current.host, Current.players, Current.maxclients, Line, sizeof Line);
}

// Tells the desktop, when the user lets brisvue do so; a desktop without a
// notification service is said once on standard error by the window layer.
void Notify(const char* summary) {
    if (NotifyDesktop) WinNotify(Current.window, summary, "");
}

void Clear() {
    explicit_bzero(Current.password, sizeof Current.password);
    explicit_bzero(Current.spectator, sizeof Current.spectator);
    if (Current.running && Current.window) WinStopTimer(AppAnchor, Current.window, ID_REDIAL_TIMER);
    Current = {};
}

// The redial ends for the reason entry id: said on the status line and
// the desktop.
REDIALNEWS EndFor(ULONG id) {
    FormatEntry(id, Current.host, 0, 0, Line, sizeof Line);
    Notify(Line);
    Clear();
    return REDIAL_ENDED;
}

bool CopyPassword(const char* text, char* out, size_t room) {
    if (!text) return false;
    snprintf(out, room, "%s", text);
    return true;
}

// A second redial while one runs: the user says whether the first stops.
bool StopFirstFor(HWND window, const char* host) {
    char text[2 * HostRoom + LineRoom];
    char format[LineRoom];
    if (!LoadMessage(MSG_REDIAL_STOP_FIRST, format)) return false;
    snprintf(text, sizeof text, format, Current.host, host);
    return WinMessageBox(HWND_DESKTOP, window, text, "Redial", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_YES;
}

}  // namespace

bool RedialWanted(const ServerRecord* server) { return server && IsFull(&server->facts); }

REDIALCHOICE AskRedial(HWND owner, const ServerRecord* server) {
    char host[HostRoom];
    char text[LineRoom];
    HostOf(server, host, sizeof host);
    FormatEntry(MSG_REDIAL_QUESTION, host, server->facts.players, server->facts.maxclients, text, sizeof text);
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, RedialDlgProc, 0, IDD_REDIAL, text);
    if (!dialog) {
        ShowMessage(MSG_NO_REDIAL_WINDOW);
        return REDIAL_CANCEL;
    }
    ULONG result = WinProcessDlg(dialog);
    WinDestroyWindow(dialog);
    if (result == IDC_REDIAL) return REDIAL_WAIT;
    if (result == IDC_CONNECTANYWAY) return REDIAL_CONNECT_ANYWAY;
    return REDIAL_CANCEL;
}

int StartRedial(HWND window, const REDIALSTART& start, const ServerRecord* server) {
    char host[HostRoom];
    HostOf(server, host, sizeof host);
    if (Current.running) {
        if (!StopFirstFor(window, host)) return 0;
        Clear();
    }
    Current.server = start.server;
    Current.window = window;
    Current.spectate = start.spectate;
    Current.hasPassword = CopyPassword(start.password, Current.password, sizeof Current.password);
    Current.hasSpectator = CopyPassword(start.spectator, Current.spectator, sizeof Current.spectator);
    snprintf(Current.host, sizeof Current.host, "%s", host);
    Current.players = server->facts.players;
    Current.maxclients = server->facts.maxclients;
    int64_t now = MonotonicNs();
    Current.heardNs = now;
    Current.nextAskNs = now + RedialAskNs;
    if (!WinStartTimer(AppAnchor, window, ID_REDIAL_TIMER, RedialTickMs)) {
        Clear();
        return 0;
    }
    Current.running = true;
    ShowWaiting();
    return 1;
}

bool IsRedialed(ServerAddress server) { return Current.running && !Current.starting && Current.server == server; }

bool RedialServer(ServerAddress* server) {
    if (Current.running) *server = Current.server;
    return Current.running;
}

REDIALNEWS RedialHeard(const ServerRecord* record, int64_t nowNs) {
    if (!record || !IsRedialed(record->address)) return REDIAL_NOTHING;
    const ServerFacts& facts = record->facts;
    HostOf(record, Current.host, sizeof Current.host);
    Current.heardNs = nowNs;
    Current.nextAskNs = nowNs + RedialAskNs;  // any answer counts as an ask, a refresh's too
    // A password it asks now that was not given would only have the game
    // turned away at the moment it starts.
    bool asksPassword = Current.spectate ? NeedsSpectatorPassword(&facts) : NeedsPassword(&facts);
    bool given = Current.spectate ? Current.hasSpectator : Current.hasPassword;
    if (asksPassword && !given) return EndFor(MSG_REDIAL_PASSWORD);
    if (facts.maxclients <= 0) return EndFor(MSG_REDIAL_CANT_SAY);
    if (facts.players < facts.maxclients) return REDIAL_FREE;
    Current.players = facts.players;
    Current.maxclients = facts.maxclients;
    ShowWaiting();
    return REDIAL_NOTHING;
}

REDIALNEWS RedialTick(int64_t nowNs) {
    if (!Current.running || Current.starting) return REDIAL_NOTHING;
    if (nowNs - Current.heardNs >= RedialSilenceNs) return EndFor(MSG_REDIAL_SILENT);
    if (nowNs >= Current.nextAskNs) {
        // One status request every 3 seconds at most, whatever QueryServer
        // does with it (a refresh under way takes it as one of its targets).
        QueryServer(Current.server);
        Current.nextAskNs = nowNs + RedialAskNs;
    }
    return REDIAL_NOTHING;
}

REDIALSTART RedialStartNow() {
    REDIALSTART start = {Current.server, nullptr, nullptr, Current.spectate};
    if (!Current.running) return start;
    // A box the start may show lets answers in: none of them may start
    // the game a second time.
    Current.starting = true;
    if (Current.hasPassword) start.password = Current.password;
    if (Current.hasSpectator) start.spectator = Current.spectator;
    char text[LineRoom];
    FormatEntry(MSG_REDIAL_FREE, Current.host, 0, 0, text, sizeof text);
    snprintf(Line, sizeof Line, "%s", text);
    Notify(text);
    return start;
}

void EndRedial(bool stopped) {
    if (!Current.running) return;
    if (stopped) FormatEntry(MSG_REDIAL_STOPPED, Current.host, 0, 0, Line, sizeof Line);
    Clear();
}

const char* RedialLine() { return Line; }

void ForgetRedialLine() {
    if (!Current.running) Line[0] = '\0';
}

MRESULT RedialDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        if (PVOIDFROMMP(mp2)) WinSetWindowText(WinWindowFromID(hwnd, IDC_REDIALTEXT), (PCSZ)PVOIDFROMMP(mp2));
        return MRFROMLONG(0);
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDC_REDIAL:
            WinDismissDlg(hwnd, IDC_REDIAL);
            break;
        case IDC_CONNECTANYWAY:
            WinDismissDlg(hwnd, IDC_CONNECTANYWAY);
            break;
        case DID_CANCEL:
            WinDismissDlg(hwnd, DID_CANCEL);
            break;
        default:
            break;
        }
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

void ShowConnectMenuText(HWND menu, bool redialed) {
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_CONNECT), MPFROMP(redialed ? "Stop Re~dial" : "~Connect\tEnter"));
}
