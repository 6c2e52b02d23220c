// SPDX-License-Identifier: GPL-2.0-or-later
// Asking for a server's password before Connect starts the game. The game's
// command line is split at blanks, with double quotes grouping and no escape,
// and the game runs whatever follows a semicolon as a command of its own: so
// a password that the line can't carry unchanged is refused in the dialog,
// with its reason, rather than given to the game as something else.
#include "ui/password.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/serverfacts.h"
#include "core/servertable.h"
#include "resources/ids.h"

#include <climits>
#include <cstdio>
#include <cstring>  // explicit_bzero too: a clearing the compiler may not leave out

namespace {

// What AskServerPassword asks the dialog for: the typed password goes into
// buffer (size bytes, room for one character more than the limit, so that a
// longer paste is seen as too long rather than cut to a wrong password).
struct PasswordRequest {
    char* buffer;
    size_t size;
    const char* address;  // the server's address, for the prompt
    ULONG prompt;         // MSG_PASSWORD_PROMPT (to play) or MSG_SPECTATOR_PROMPT (to watch)
};

// The request of the dialog that is open; one at a time, on the main thread.
PasswordRequest* Request = nullptr;

const size_t MessageSize = 260;

// Sets a static text of the dialog to catalogue entry id, formatted with
// value; an entry that can't be loaded leaves the text as it was.
void ShowText(HWND dialog, ULONG controlId, ULONG id, const char* value) {
    char format[MessageSize];
    char text[MessageSize + SERVER_ADDRESS_TEXT_SIZE];
    if (!LoadMessage(id, format)) return;
    if (id == MSG_PASSWORD_TOO_LONG) snprintf(text, sizeof text, format, PasswordLimit);
    else snprintf(text, sizeof text, format, value);
    WinSetWindowText(WinWindowFromID(dialog, controlId), text);
}

void InitPasswordDialog(HWND dialog, PasswordRequest* request) {
    Request = request;
    WinSendDlgItemMsg(dialog, IDC_PASSWORD, EM_SETTEXTLIMIT, MPFROMSHORT(PasswordLimit + 1), MPVOID);
    if (request) ShowText(dialog, IDC_PASSWORDPROMPT, request->prompt, request->address);
}

// OK: a password the game can be given ends the dialog; any other is
// cleared from the buffer and its reason shown, and the dialog stays. What
// was typed is checked, in UTF-8: the code page would have made "pass€"
// "pass?", a password the game could be given but not the one typed. A
// password that passes is ASCII, the same bytes in either form.
void AcceptPassword(HWND dialog) {
    if (!Request) return;
    LONG length = WinQueryWindowTextUtf8(WinWindowFromID(dialog, IDC_PASSWORD), (LONG)Request->size, Request->buffer);
    ULONG refusal = PasswordRefusal(Request->buffer, length < 0 ? 0 : (size_t)length);
    if (refusal == 0) {
        WinDismissDlg(dialog, DID_OK);
        return;
    }
    explicit_bzero(Request->buffer, Request->size);
    ShowText(dialog, IDC_PASSWORDREASON, refusal, "");
}

// Shows the dialog for request; true when it ended with OK and a password
// the game can be given is in request's buffer. The entry field is emptied
// before its window goes, so that its copy of the password goes first.
bool AskPassword(HWND owner, PasswordRequest* request) {
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, PasswordDlgProc, 0, IDD_PASSWORD, request);
    if (!dialog) {
        ShowMessage(MSG_NO_PASSWORD_WINDOW);
        return false;
    }
    ULONG result = WinProcessDlg(dialog);
    WinSetWindowText(WinWindowFromID(dialog, IDC_PASSWORD), "");
    WinDestroyWindow(dialog);
    Request = nullptr;
    return result == DID_OK;
}

}  // namespace

ULONG PasswordRefusal(const char* text, size_t length) {
    if (length == 0) return MSG_PASSWORD_EMPTY;
    if (length > (size_t)PasswordLimit) return MSG_PASSWORD_TOO_LONG;
    // Each reason at its first character, so the one shown is the first
    // the user would come to.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7f) return MSG_PASSWORD_CONTROL;
        if (c == ' ') return MSG_PASSWORD_BLANK;
        if (c == ';') return MSG_PASSWORD_SEMICOLON;
        if (c == '"') return MSG_PASSWORD_QUOTE;
        // The window's code page is not the game's: a letter beyond ASCII
        // would reach the server as other bytes than the ones it keeps.
        if (c > 0x7f) return MSG_PASSWORD_NOT_ASCII;
    }
    return 0;
}

bool WantsPasswordToPlay(const ServerRecord* server) {
    ServerFacts facts;
    FillServerFacts(&facts, server->info, server->players ? server->players->Count() : 0, server->ping);
    return NeedsPassword(&facts);
}

bool WantsPasswordToWatch(const ServerRecord* server) {
    ServerFacts facts;
    FillServerFacts(&facts, server->info, server->players ? server->players->Count() : 0, server->ping);
    return NeedsSpectatorPassword(&facts);
}

namespace {

int AskWithPrompt(HWND owner, const ServerRecord* server, char* buffer, size_t size, ULONG prompt) {
    memset(buffer, 0, size);
    if (!server || size < PasswordRoom) return 0;
    char address[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(server->address, address, sizeof address);
    PasswordRequest request = {buffer, size, address, prompt};
    if (AskPassword(owner, &request)) return 1;
    explicit_bzero(buffer, size);
    return 0;
}

}  // namespace

int AskServerPassword(HWND owner, const ServerRecord* server, char* buffer, size_t size) {
    return AskWithPrompt(owner, server, buffer, size, MSG_PASSWORD_PROMPT);
}

int AskSpectatorPassword(HWND owner, const ServerRecord* server, char* buffer, size_t size) {
    return AskWithPrompt(owner, server, buffer, size, MSG_SPECTATOR_PROMPT);
}

MRESULT PasswordDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        InitPasswordDialog(hwnd, (PasswordRequest*)PVOIDFROMMP(mp2));
        return MRFROMLONG(0);
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            AcceptPassword(hwnd);
        } else if (SHORT1FROMMP(mp1) == DID_CANCEL) {
            if (Request) explicit_bzero(Request->buffer, Request->size);
            WinDismissDlg(hwnd, DID_CANCEL);
        }
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
