// SPDX-License-Identifier: GPL-2.0-or-later
// Add Server. The typed text is read as a line of a server list is, so that
// what the dialog takes is what the favourites file can hold; an address
// is taken at once, a name goes to a lookup thread that posts back to the
// dialog. The answer waits in one slot under a lock, tagged with the
// lookup's number: an answer for a lookup the dialog no longer waits for
// (typed over, or the dialog closed) is passed over, and nothing is lost
// when the dialog is gone before the answer comes.
#include "ui/addserver.h"

#include "core/messages.h"
#include "core/resolve.h"
#include "core/serverlist.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

const int EntryLimit = 300;  // more than a host and port hold, so that a longer one is said to be so
const size_t MessageSize = 260;

// What the open dialog is after: its own server when it ends with OK.
struct AddRequest {
    ServerAddress* server;
    AddressText typed;  // the text read, a name while its lookup is under way
    // A name of many addresses was found: the dialog said so and which one
    // is taken; OK again with the same text takes it without a new lookup.
    bool noted;
    ServerAddress notedServer;
    char notedText[EntryLimit + 2];
};

AddRequest* Request = nullptr;

// The lookup's answer, handed from the lookup thread to the dialog.
struct LookupSlot {
    std::mutex lock;
    unsigned number = 0;  // the lookup the dialog waits for; 0: none
    bool done = false;
    bool found = false;
    int others = 0;  // how many more addresses the name has
    ServerAddress server = {};
};
LookupSlot Slot;

struct LookupJob {
    unsigned number;
    HWND dialog;
    AddressText typed;
};

void LookupThread(ULONG argument) {
    LookupJob* job = reinterpret_cast<LookupJob*>(argument);
    ServerAddress server{};
    int others = 0;
    bool found = ResolveAddressTextCounting(job->typed, &server, &others) != 0;
    {
        std::lock_guard<std::mutex> hold(Slot.lock);
        if (Slot.number == job->number) {
            Slot.done = true;
            Slot.found = found;
            Slot.others = others;
            Slot.server = server;
        }
    }
    WinPostMsg(job->dialog, UM_ADDSERVERFOUND, MPFROMLONG(job->number), MPVOID);
    delete job;
}

// Stops waiting for any lookup: a late answer is passed over.
void ForgetLookup() {
    std::lock_guard<std::mutex> hold(Slot.lock);
    Slot.number = 0;
    Slot.done = false;
}

void ShowReason(HWND dialog, ULONG id, const char* first = "", const char* second = "") {
    char format[MessageSize];
    char text[MessageSize + 2 * (LIST_HOST_LIMIT + 8)];
    if (!LoadMessage(id, format)) return;
    snprintf(text, sizeof text, format, first, second);
    WinSetWindowText(WinWindowFromID(dialog, IDC_ADDSERVERREASON), text);
}

// A server found: one that may be a game server ends the dialog, any
// other (multicast, link-local, ...) is said and the dialog stays.
void Found(HWND dialog, const ServerAddress& server) {
    SOURCEFILTER filter{};
    filter.loopbackAllowed = true;  // typed by the user: a server of this machine is theirs to add
    LISTDROP refused = CheckServerAddress(server, filter);
    if (refused != DROP_COUNT) {
        char address[SERVER_ADDRESS_TEXT_SIZE];
        FormatServerAddress(server, address, sizeof address);
        ShowReason(dialog, MSG_ADDSERVER_REFUSED, address, ListDropText(refused));
        return;
    }
    *Request->server = server;
    WinDismissDlg(dialog, DID_OK);
}

// A text that was meant as an IPv6 address (a bracket, or colons that no
// host and port have), for the reason that says how one is written.
bool MeantAsIPv6(const char* text, size_t length) {
    size_t colons = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '[' || text[i] == ']') return true;
        if (text[i] == ':') colons++;
    }
    return colons >= 2;
}

void StartLookup(HWND dialog) {
    LookupJob* job = new (std::nothrow) LookupJob;
    if (!job) return;
    static unsigned numbers = 0;
    if (++numbers == 0) numbers = 1;
    job->number = numbers;
    job->dialog = dialog;
    job->typed = Request->typed;
    {
        std::lock_guard<std::mutex> hold(Slot.lock);
        Slot.number = job->number;
        Slot.done = false;
    }
    TID tid = 0;
    APIRET started = DosCreateThread(&tid, LookupThread, (ULONG)reinterpret_cast<uintptr_t>(job), 0, 65536);
    if (started != NO_ERROR) {
        delete job;
        ForgetLookup();
        ReportMessage(MSG_THREAD_FAILED, (unsigned)started);
        return;
    }
    ShowReason(dialog, MSG_ADDSERVER_LOOKING, Request->typed.host);
}

// The entry's text without the blanks around it: *start into text
// (EntryLimit + 2 bytes), *size its length.
void ReadTyped(HWND dialog, char* text, const char** start, size_t* size) {
    LONG length = WinQueryWindowText(WinWindowFromID(dialog, IDC_ADDSERVERHOST), EntryLimit + 2, text);
    *start = text;
    *size = length > 0 ? (size_t)length : 0;
    while (*size && (**start == ' ' || **start == '\t')) (*start)++, (*size)--;
    while (*size && ((*start)[*size - 1] == ' ' || (*start)[*size - 1] == '\t')) (*size)--;
}

// OK: the text read as a server list's line; an address is taken at once,
// a name is looked up. A port of 0 can't be joined.
void Accept(HWND dialog) {
    if (!Request) return;
    char text[EntryLimit + 2];
    const char* start = text;
    size_t size = 0;
    ReadTyped(dialog, text, &start, &size);
    ForgetLookup();
    if (Request->noted && size == strlen(Request->notedText) && memcmp(start, Request->notedText, size) == 0) {
        Found(dialog, Request->notedServer);
        return;
    }
    Request->noted = false;
    LISTDROP bad = ParseListEntry(start, size, 27910, &Request->typed);
    if (bad == DROP_COUNT && Request->typed.address.port == 0) bad = DROP_BAD_PORT;
    if (bad != DROP_COUNT) {
        ShowReason(dialog, bad == DROP_BAD_PORT          ? MSG_ADDSERVER_BAD_PORT
                           : bad == DROP_LONG_LINE        ? MSG_ADDSERVER_LONG
                           : MeantAsIPv6(start, size) ? MSG_ADDSERVER_BAD_IPV6
                                                          : MSG_ADDSERVER_BAD_LINE);
        return;
    }
    if (Request->typed.kind == ADDRESS_TEXT_NUMERIC) Found(dialog, Request->typed.address);
    else StartLookup(dialog);
}

// A name of many addresses takes its first, as a configured name does;
// the dialog first says how many others it had, and OK again adds it.
void LookupEnded(HWND dialog, unsigned number) {
    bool found = false;
    int others = 0;
    ServerAddress server{};
    {
        std::lock_guard<std::mutex> hold(Slot.lock);
        if (!Request || number == 0 || Slot.number != number || !Slot.done) return;
        found = Slot.found;
        others = Slot.others;
        server = Slot.server;
        Slot.number = 0;
    }
    if (!found) {
        ShowReason(dialog, MSG_ADDSERVER_NOT_FOUND, Request->typed.host);
        return;
    }
    if (others == 0) {
        Found(dialog, server);
        return;
    }
    char text[EntryLimit + 2];
    const char* start = text;
    size_t size = 0;
    ReadTyped(dialog, text, &start, &size);
    snprintf(Request->notedText, sizeof Request->notedText, "%.*s", (int)size, start);
    Request->noted = true;
    Request->notedServer = server;
    char format[MessageSize];
    char note[MessageSize + LIST_HOST_LIMIT + SERVER_ADDRESS_TEXT_SIZE + 16];
    char address[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(server, address, sizeof address);
    if (!LoadMessage(MSG_ADDSERVER_MANY, format)) return;
    snprintf(note, sizeof note, format, Request->typed.host, others + 1, address);
    WinSetWindowText(WinWindowFromID(dialog, IDC_ADDSERVERREASON), note);
}

}  // namespace

bool AskServerToAdd(HWND owner, ServerAddress* server) {
    AddRequest request{};
    request.server = server;
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, AddServerDlgProc, 0, IDD_ADDSERVER, &request);
    if (!dialog) {
        ShowMessage(MSG_NO_ADDSERVER_WINDOW);
        return false;
    }
    ULONG result = WinProcessDlg(dialog);
    WinDestroyWindow(dialog);
    ForgetLookup();
    Request = nullptr;
    return result == DID_OK;
}

MRESULT AddServerDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        Request = (AddRequest*)PVOIDFROMMP(mp2);
        WinSendDlgItemMsg(hwnd, IDC_ADDSERVERHOST, EM_SETTEXTLIMIT, MPFROMSHORT(EntryLimit + 1), MPVOID);
        return MRFROMLONG(0);
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            Accept(hwnd);
        } else if (SHORT1FROMMP(mp1) == DID_CANCEL) {
            ForgetLookup();
            WinDismissDlg(hwnd, DID_CANCEL);
        }
        return MRFROMLONG(0);
    case UM_ADDSERVERFOUND:
        LookupEnded(hwnd, (unsigned)LONGFROMMP(mp1));
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
