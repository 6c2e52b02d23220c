// SPDX-License-Identifier: GPL-2.0-or-later
// The RCon console windows: one per server, modeless beside the main window.
// Each keeps its session (core/rconsession.h: socket, password, queue), its
// history and its output pane. The password is asked in a modal dialog the
// console owns, read as it was typed (UTF-8), kept in the session alone and
// cleared as the console closes; it goes to no file, log or stream.
#include "ui/rcon.h"

#include "core/messages.h"
#include "core/rconsession.h"
#include "core/requests.h"
#include "core/servertable.h"
#include "protocol/protocol.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>  // explicit_bzero too
#include <new>

namespace {

// Where the consoles' size and place are kept (one place for them all).
PCSZ const PlacesApp = "brisvue";
PCSZ const PlacesKey = "RConWindow";

// How often a console looks at the clock while a command collects.
const ULONG TickMs = 100;

// A line of the console's own: a message, or a command as it was sent.
const size_t LineRoom = RCON_COMMAND_LIMIT + 24;

struct Console {
    HWND window;
    HWND output;
    HWND entry;
    PFNWP entryProc;          // the entry's own procedure, behind the console's
    RconSession session;
    char address[SERVER_ADDRESS_TEXT_SIZE];
    char* history[RCON_HISTORY_LIMIT];  // oldest first
    int historyCount;
    int historyAt;            // Up and Down's place; historyCount: the line being typed
    bool askingPassword;      // its password dialog is open
    HWND passwordDialog;
    char* typedPassword;      // while it is: where its OK puts the password (RCON_PASSWORD_ROOM bytes)
    bool closeWanted;         // closed while the dialog was open: it goes once the dialog has
    bool everAccepted;        // a password was given since it opened
    bool ticking;
    bool midLine;             // the pane's text ends inside a line
};

Console* Consoles[RCON_SOCKET_LIMIT];

Console* ConsoleOfWindow(HWND window) {
    for (Console* c : Consoles)
        if (c && (c->window == window || c->entry == window)) return c;
    return nullptr;
}

// The console whose password dialog this is; each console asks in its own.
Console* ConsoleOfPasswordDialog(HWND dialog) {
    for (Console* c : Consoles)
        if (c && c->askingPassword && c->passwordDialog == dialog) return c;
    return nullptr;
}

void AppendOutput(Console* c, const char* text, size_t length) {
    if (length == 0) return;
    WinSendMsg(c->output, MLM_INSERTEND, MPFROMP(text), MPFROMLONG(length));
    c->midLine = text[length - 1] != '\n';
    // The pane keeps its last lines (the one after the last line end is
    // still being written).
    LONG lines = LONGFROMMR(WinSendMsg(c->output, MLM_QUERYLINECOUNT, MPVOID, MPVOID));
    if (lines > RCON_PANE_LINES + 1) {
        LONG at = LONGFROMMR(WinSendMsg(c->output, MLM_CHARFROMLINE, MPFROMLONG(lines - RCON_PANE_LINES - 1), MPVOID));
        if (at > 0) WinSendMsg(c->output, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(at));
    }
}

// A line of the console's own, on a line of its own.
void AppendLine(Console* c, const char* line) {
    char text[LineRoom + 4];
    int n = snprintf(text, sizeof text, "%s%s\n", c->midLine ? "\n" : "", line);
    if (n < 0) return;
    if ((size_t)n >= sizeof text) {
        n = (int)sizeof text - 1;
        text[n - 1] = '\n';
    }
    AppendOutput(c, text, (size_t)n);
}

void AppendMessage(Console* c, ULONG id, const char* value) {
    char format[LineRoom];
    char line[LineRoom];
    if (!LoadMessage(id, format)) return;
    if (id == MSG_RCON_TOO_LONG) snprintf(line, sizeof line, format, RCON_COMMAND_LIMIT, RCON_QUEUE_LIMIT);
    else snprintf(line, sizeof line, format, value);
    AppendLine(c, line);
}

void StartTicking(Console* c) {
    if (c->ticking) return;
    c->ticking = WinStartTimer(WinQueryAnchorBlock(c->window), c->window, ID_RCON_TIMER, TickMs) != 0;
}

void StopTicking(Console* c) {
    if (!c->ticking) return;
    WinStopTimer(WinQueryAnchorBlock(c->window), c->window, ID_RCON_TIMER);
    c->ticking = false;
}

void FreeConsole(Console* c) {
    for (int i = 0; i < c->historyCount; i++) free(c->history[i]);
    for (Console*& slot : Consoles)
        if (slot == c) slot = nullptr;
    explicit_bzero(&c->session, sizeof c->session);
    delete c;
}

// The session ends at once (its socket back, its password cleared); the
// window goes at once too, unless its password dialog's loop still runs
// below this call: then once that loop has ended.
void CloseConsole(Console* c) {
    CloseRconSession(&c->session, MonotonicNs());
    StopTicking(c);
    if (c->askingPassword) {
        c->closeWanted = true;
        WinDismissDlg(c->passwordDialog, DID_CANCEL);
        return;
    }
    WinStoreWindowPos(PlacesApp, PlacesKey, c->window);
    WinDestroyWindow(c->window);
    FreeConsole(c);
}

void ShowPasswordText(HWND dialog, ULONG controlId, ULONG id, const char* value) {
    char format[LineRoom];
    char text[LineRoom + SERVER_ADDRESS_TEXT_SIZE];
    if (!LoadMessage(id, format)) return;
    if (id == MSG_RCON_PASSWORD_TOO_LONG) snprintf(text, sizeof text, format, RCON_PASSWORD_LIMIT);
    else snprintf(text, sizeof text, format, value);
    WinSetWindowText(WinWindowFromID(dialog, controlId), text);
}

// OK: a password the request can carry ends the dialog; any other is
// cleared and its reason shown. Read as typed: a letter the code page
// lacks would read as '?' in it, and pass.
void AcceptPassword(HWND dialog) {
    Console* c = ConsoleOfPasswordDialog(dialog);
    if (!c || !c->typedPassword) return;
    // Room for every character the entry takes, each up to four bytes.
    char typed[4 * (RCON_PASSWORD_LIMIT + 1) + 1];
    LONG length = WinQueryWindowTextUtf8(WinWindowFromID(dialog, IDC_RCONPASSWORD), sizeof typed, typed);
    ULONG refusal = RconPasswordRefusal(typed, length < 0 ? 0 : (size_t)length);
    if (refusal == 0) memcpy(c->typedPassword, typed, (size_t)length + 1);
    explicit_bzero(typed, sizeof typed);
    if (refusal == 0) {
        WinDismissDlg(dialog, DID_OK);
        return;
    }
    ShowPasswordText(dialog, IDC_RCONPASSWORDREASON, refusal, "");
}

// Asks the console's password in its modal dialog. Cancel at the console's
// first ask closes it (there is nothing to do without one); later it stays,
// without a password, and the next command asks again.
void AskPassword(Console* c) {
    if (c->askingPassword || !c->session.socket) return;
    char password[RCON_PASSWORD_ROOM] = {};
    HWND dialog = WinLoadDlg(HWND_DESKTOP, c->window, RconPasswordDlgProc, 0, IDD_RCONPASSWORD, c->address);
    if (!dialog) {
        ShowMessage(MSG_NO_PASSWORD_WINDOW);
        return;
    }
    c->askingPassword = true;
    c->passwordDialog = dialog;
    c->typedPassword = password;
    ULONG result = WinProcessDlg(dialog);
    c->typedPassword = nullptr;
    WinSetWindowText(WinWindowFromID(dialog, IDC_RCONPASSWORD), "");
    WinDestroyWindow(dialog);
    c->askingPassword = false;
    c->passwordDialog = NULLHANDLE;
    if (c->closeWanted) {
        explicit_bzero(password, sizeof password);
        CloseConsole(c);
        return;
    }
    if (result == DID_OK) {
        SetRconPassword(&c->session, password);
        c->everAccepted = true;
        StartTicking(c);  // commands that waited for it go on
        WinSetFocus(HWND_DESKTOP, c->entry);
    } else if (!c->everAccepted) {
        CloseConsole(c);
    }
    explicit_bzero(password, sizeof password);
}

void SetEntry(Console* c, const char* text) {
    WinSetWindowText(c->entry, text);
}

void Remember(Console* c, const char* command) {
    if (c->historyCount > 0 && strcmp(c->history[c->historyCount - 1], command) == 0) {
        c->historyAt = c->historyCount;
        return;
    }
    char* copy = strdup(command);
    if (copy) {
        if (c->historyCount == RCON_HISTORY_LIMIT) {
            free(c->history[0]);
            memmove(c->history, c->history + 1, (RCON_HISTORY_LIMIT - 1) * sizeof(char*));
            c->historyCount--;
        }
        c->history[c->historyCount++] = copy;
    }
    c->historyAt = c->historyCount;
}

// A command as it goes out, in the game console's way.
void ShowSent(Console* c, const char* command) {
    char echo[LineRoom];
    snprintf(echo, sizeof echo, "] %s", command);
    AppendLine(c, echo);
}

// Enter: the entry's command goes out, or waits behind the one collecting;
// without a password kept, the password is asked first and the command
// stays in the entry.
void SendTyped(Console* c) {
    char command[RCON_COMMAND_LIMIT + 2];
    LONG length = WinQueryWindowText(c->entry, sizeof command, command);
    if (length <= 0) return;
    if (!c->session.password[0]) {
        WinPostMsg(c->window, UM_RCONPASSWORD, MPVOID, MPVOID);
        return;
    }
    Remember(c, command);
    switch (RconCommand(&c->session, command, MonotonicNs())) {
    case RCON_SENT:
        ShowSent(c, command);
        StartTicking(c);
        break;
    case RCON_QUEUED:  // shown as it goes
        StartTicking(c);
        break;
    case RCON_REFUSED:
        AppendMessage(c, MSG_RCON_TOO_LONG, "");
        break;
    case RCON_NOT_SENT:
        AppendMessage(c, MSG_RCON_NOT_SENT, c->address);
        break;
    }
    SetEntry(c, "");
}

void WalkHistory(Console* c, int step) {
    int at = c->historyAt + step;
    if (at < 0 || at > c->historyCount) return;
    c->historyAt = at;
    SetEntry(c, at == c->historyCount ? "" : c->history[at]);
}

// The entry's keys: Enter sends, Up and Down walk the history; every other
// key goes on to the entry.
MRESULT EntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Console* c = ConsoleOfWindow(hwnd);
    if (!c) return 0;
    if (msg == WM_CHAR && !(CHARMSG_FS(mp1) & KC_KEYUP) && (CHARMSG_FS(mp1) & KC_VIRTUALKEY)) {
        switch (CHARMSG_VKEY(mp2)) {
        case VK_NEWLINE:
        case VK_ENTER:
            SendTyped(c);
            return MRFROMLONG(TRUE);
        case VK_UP:
            WalkHistory(c, -1);
            return MRFROMLONG(TRUE);
        case VK_DOWN:
            WalkHistory(c, 1);
            return MRFROMLONG(TRUE);
        default:
            break;
        }
    }
    return c->entryProc(hwnd, msg, mp1, mp2);
}

void Tick(Console* c) {
    RCONTICK tick = RconTick(&c->session, MonotonicNs());
    if (tick == RCON_SILENT) AppendMessage(c, MSG_RCON_NO_ANSWER, c->address);
    char command[RCON_COMMAND_LIMIT + 1];
    if (TakeQueuedSent(&c->session, command, sizeof command)) ShowSent(c, command);
    switch (tick) {
    case RCON_IDLE:
        StopTicking(c);
        break;
    case RCON_SILENT:
    case RCON_DONE:
    case RCON_WAITING:
        break;
    }
}

MRESULT InitConsole(HWND dialog, Console* c, const ServerRecord* server) {
    c->window = dialog;
    c->output = WinWindowFromID(dialog, IDC_RCONOUTPUT);
    c->entry = WinWindowFromID(dialog, IDC_RCONCOMMAND);
    WinSendMsg(c->output, MLM_SETREADONLY, MPFROMLONG(TRUE), MPVOID);
    WinSendMsg(c->entry, EM_SETTEXTLIMIT, MPFROMSHORT(RCON_COMMAND_LIMIT), MPVOID);
    c->entryProc = WinSubclassWindow(c->entry, EntryProc);
    char format[LineRoom];
    char title[LineRoom + SERVER_ADDRESS_TEXT_SIZE];
    if (LoadMessage(MSG_RCON_TITLE, format)) {
        snprintf(title, sizeof title, format, server && server->host ? server->host : c->address, c->address);
        WinSetWindowText(dialog, title);
    }
    HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, ID_ICON);
    if (icon) WinSendMsg(dialog, WM_SETICON, MPFROMP(icon), MPVOID);
    WinRestoreWindowPos(PlacesApp, PlacesKey, dialog);
    WinSetFocus(HWND_DESKTOP, c->entry);
    return MRFROMLONG(TRUE);
}

// What OpenRconConsole hands the console's WM_INITDLG.
struct ConsoleStart {
    Console* console;
    const ServerRecord* server;
};

}  // namespace

void OpenRconConsole(const ServerRecord* server) {
    if (!server) return;
    HWND open = RconConsoleOf(server->address);
    if (open) {
        Console* c = ConsoleOfWindow(open);
        WinSetFocus(HWND_DESKTOP, c ? c->entry : open);
        return;
    }
    int slot = 0;
    while (slot < RCON_SOCKET_LIMIT && Consoles[slot]) slot++;
    Console* c = slot < RCON_SOCKET_LIMIT ? new (std::nothrow) Console{} : nullptr;
    if (!c || !OpenRconSession(&c->session, server->address, MonotonicNs())) {
        delete c;
        ShowMessage(MSG_RCON_NO_SOCKET);
        return;
    }
    FormatServerAddress(server->address, c->address, sizeof c->address);
    Consoles[slot] = c;
    ConsoleStart start = {c, server};
    HWND window = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RconDlgProc, 0, IDD_RCON, &start);
    if (!window) {
        CloseRconSession(&c->session, MonotonicNs());
        FreeConsole(c);
        ShowMessage(MSG_NO_RCON_WINDOW);
        return;
    }
    // Asked from the console's own queue, once it is shown and the menu's
    // command has returned.
    WinPostMsg(window, UM_RCONPASSWORD, MPVOID, MPVOID);
}

bool RconConsoleAnswer(const Answer& answer) {
    for (Console* c : Consoles) {
        if (!c || c->session.socket != answer.socket) continue;
        char text[CLIENT_RECEIVE_BUFFER + 1];
        RconOutput output;
        if (!TakeRconOutput(&c->session, answer, MonotonicNs(), text, sizeof text, &output)) return false;
        AppendOutput(c, output.text, output.length);
        if (output.cut) AppendMessage(c, MSG_RCON_CUT, "");
        if (output.badPassword) {
            AppendMessage(c, MSG_RCON_REFUSED_AGAIN, "");
            explicit_bzero(c->session.password, sizeof c->session.password);
            WinPostMsg(c->window, UM_RCONPASSWORD, MPVOID, MPVOID);
        }
        return true;
    }
    return false;
}

void CloseRconConsoles() {
    for (Console* c : Consoles)
        if (c) CloseConsole(c);
}

HWND RconConsoleOf(ServerAddress server) {
    for (Console* c : Consoles)
        if (c && !c->closeWanted && c->session.server == server) return c->window;
    return NULLHANDLE;
}

MRESULT RconDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: {
        auto* start = static_cast<ConsoleStart*>(PVOIDFROMMP(mp2));
        return InitConsole(hwnd, start->console, start->server);
    }
    case UM_RCONPASSWORD: {
        Console* c = ConsoleOfWindow(hwnd);
        if (c && !c->closeWanted) AskPassword(c);
        return MRFROMLONG(0);
    }
    case WM_TIMER: {
        Console* c = ConsoleOfWindow(hwnd);
        if (c && SHORT1FROMMP(mp1) == ID_RCON_TIMER) Tick(c);
        return MRFROMLONG(0);
    }
    case WM_COMMAND: {
        Console* c = ConsoleOfWindow(hwnd);
        // Escape leaves the console open: it is no dialog to dismiss.
        if (c && SHORT1FROMMP(mp1) == IDC_RCONCLEAR) {
            WinSetWindowText(c->output, "");
            c->midLine = false;
            WinSetFocus(HWND_DESKTOP, c->entry);
        }
        return MRFROMLONG(0);
    }
    case WM_CLOSE: {
        Console* c = ConsoleOfWindow(hwnd);
        if (c) CloseConsole(c);
        return MRFROMLONG(0);
    }
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT RconPasswordDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: {
        auto* address = static_cast<const char*>(PVOIDFROMMP(mp2));
        WinSendDlgItemMsg(hwnd, IDC_RCONPASSWORD, EM_SETTEXTLIMIT, MPFROMSHORT(RCON_PASSWORD_LIMIT + 1), MPVOID);
        if (address) ShowPasswordText(hwnd, IDC_RCONPASSWORDPROMPT, MSG_RCON_PROMPT, address);
        return MRFROMLONG(0);
    }
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) AcceptPassword(hwnd);
        else if (SHORT1FROMMP(mp1) == DID_CANCEL) WinDismissDlg(hwnd, DID_CANCEL);
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
