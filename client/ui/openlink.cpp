// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a quake2:// link: read by the link's rules, its host looked up,
// its address checked by the rules a server list's entry meets (a link may
// name a server of this machine, as Add Server may: nothing is joined
// without the user's Yes), and the server handed to the window. The
// latest link waits in one slot under a lock, tagged with its number; its
// lookup's answer is kept there only while it is still the latest.
#include "ui/openlink.h"

#include "core/messages.h"
#include "core/resolve.h"
#include "core/serverlink.h"
#include "core/serverlist.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// How much of a refused link its box shows.
const size_t ShownLimit = 100;

struct LinkSlot {
    std::mutex lock;
    unsigned number = 0;  // the latest link's; 0: none
    ServerAddress server = {};
    char host[SERVER_LINK_LIMIT + 1] = "";
    char shown[ShownLimit + 4] = "";  // the link as its box names it
};
LinkSlot Slot;

struct LookupJob {
    unsigned number;
    HWND window;
    AddressText parsed;
};

// The box that refuses a link: the link as shown, and why (a reason entry
// with at most one %s, filled with detail).
void Refuse(const char* shown, ULONG reason, const char* detail = "") {
    char format[260], why[260];
    if (!LoadMessage(reason, format)) return;
    snprintf(why, sizeof why, format, detail);
    ReportMessage(MSG_LINK_REFUSED, shown, why);
}

void LookupThread(ULONG argument) {
    LookupJob* job = reinterpret_cast<LookupJob*>(argument);
    ServerAddress server{};
    bool found = ResolveAddressText(job->parsed, &server) != 0;
    {
        std::lock_guard<std::mutex> hold(Slot.lock);
        if (Slot.number == job->number) Slot.server = server;
    }
    WinPostMsg(job->window, UM_LINKSERVER, MPFROMLONG(job->number), MPFROMLONG(found));
    delete job;
}

}  // namespace

void OpenServerLink(HWND window, const char* text, size_t length) {
    char shown[sizeof Slot.shown];
    ShownLinkText(text, length, ShownLimit, shown, sizeof shown);
    AddressText parsed{};
    int reason = ParseServerLink(text, length, &parsed);
    static unsigned numbers = 0;
    if (++numbers == 0) numbers = 1;
    unsigned number = numbers;
    {
        std::lock_guard<std::mutex> hold(Slot.lock);
        Slot.number = reason == LINK_SERVER ? number : 0;  // a bad link ends the wait for an earlier one too
        memcpy(Slot.shown, shown, sizeof shown);
        if (reason == LINK_SERVER) ServerOfLink(text, length, Slot.host, sizeof Slot.host);
    }
    if (reason != LINK_SERVER) {
        Refuse(shown, MSG_LINK_OTHER_SCHEME + (ULONG)(reason - LINK_OTHER_SCHEME));
        return;
    }
    if (parsed.kind == ADDRESS_TEXT_NUMERIC) {
        {
            std::lock_guard<std::mutex> hold(Slot.lock);
            Slot.server = parsed.address;
        }
        WinPostMsg(window, UM_LINKSERVER, MPFROMLONG(number), MPFROMLONG(TRUE));
        return;
    }
    LookupJob* job = new (std::nothrow) LookupJob{number, window, parsed};
    if (!job) return;
    TID tid = 0;
    APIRET started = DosCreateThread(&tid, LookupThread, (ULONG)reinterpret_cast<uintptr_t>(job), 0, 65536);
    if (started != NO_ERROR) {
        delete job;
        ReportMessage(MSG_THREAD_FAILED, (unsigned)started);
    }
}

bool TakeLinkedServer(ULONG number, bool found, ServerAddress* server, char* host, size_t room) {
    char shown[sizeof Slot.shown];
    {
        std::lock_guard<std::mutex> hold(Slot.lock);
        if (number == 0 || Slot.number != number) return false;
        Slot.number = 0;
        *server = Slot.server;
        snprintf(host, room, "%s", Slot.host);
        memcpy(shown, Slot.shown, sizeof shown);
    }
    if (!found) {
        Refuse(shown, MSG_LINK_NOT_FOUND);
        return false;
    }
    // Any other address is refused as Add Server refuses it (an IPv6 one among
    // them, for now).
    SOURCEFILTER filter{};
    filter.loopbackAllowed = true;
    LISTDROP refused = CheckServerAddress(*server, filter);
    if (refused == DROP_COUNT) return true;
    Refuse(shown, MSG_LINK_NOT_SERVER, ListDropText(refused));
    return false;
}

bool AskToJoin(const char* host) {
    char format[260], title[260], text[SERVER_LINK_LIMIT + 260];
    if (!LoadMessage(MSG_LINK_JOIN, format) || !LoadMessage(MSG_LINK_TITLE, title)) return false;
    snprintf(text, sizeof text, format, host);
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, title, 0, MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_YES;
}
