// SPDX-License-Identifier: GPL-2.0-or-later
// The query sockets' life: the first opened as the main window opens, more
// as rounds need them, all closed once as it closes, after the receive
// thread has ended (so that it never waits on a socket that is gone, and a
// number is never reused under it).
#include "core/querysocket.h"

#include "core/handover.h"
#include "core/messages.h"
#include "core/requests.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <atomic>
#include <cstdio>

int QuerySocket = -1;
int QueryWaitSet = -1;
int32_t InFlightWindow = 32;

namespace {

// The receive buffer asked for; an unprivileged program on a stock system
// gets far less, and the pacing is sized by what was granted.
const int AskedReceiveBuffer = 8 * 1024 * 1024;

// What one answer of a few hundred bytes takes of the receive buffer with
// the system's bookkeeping (about 1,280 bytes on Linux), with room to spare.
const int BytesPerAnswer = 1536;
const int32_t SmallestWindow = 32;
const int32_t LargestWindow = 4096;

struct QuerySocketSlot {
    int descriptor;     // -1: not opened
    bool taken;         // given to a round at least once
    int64_t lastSendNs; // its round's latest request
    uint8_t family;     // ADDRESS_IPV4 or ADDRESS_IPV6: the servers it asks
};
QuerySocketSlot Slots[QUERY_SOCKET_LIMIT + 1];  // [0] unused: 0 means none

// The consoles' sockets, RCON_SOCKET_FIRST on, opened as consoles need them.
struct RconSocketSlot {
    int descriptor;     // -1: not opened
    bool taken;         // a console has it
    uint8_t family;     // ADDRESS_IPV4 or ADDRESS_IPV6, once opened
};
RconSocketSlot RconSlots[RCON_SOCKET_LIMIT];

// The descriptors again, for the receive thread, which reads them as the
// main thread adds sockets: each is set before its socket joins the wait.
std::atomic<int> Descriptors[SOCKET_NUMBER_LIMIT + 1];
int SlotCount = 0;                             // slots opened, 1 to SlotCount

// IPv6 sockets of their own, IPv6 only, so that an IPv4 server is asked
// and answers on an IPv4 socket alone and is one address however the
// system would map it. Made as a round first needs one: a machine without
// IPv6 shows no box for them (the refresh counts the servers not asked).
// The descriptor, or -1 (a socket that was made is closed).
int MakeIPv6QuerySocket() {
    int s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) return -1;
    int only = 1;
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = 0;
    local.sin6_addr = in6addr_any;
    if (setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) < 0 ||
        bind(s, (sockaddr*)&local, sizeof local) < 0) {
        soclose(s);
        return -1;
    }
    int asked = AskedReceiveBuffer;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    return s;
}

// A socket as every IPv4 query socket is made. With report, a failure
// shows the call's box (the first socket's, at start); later sockets fail
// quietly, as a round then takes a socket that is open. The descriptor, or
// -1 (a socket that was made stays open in *made for the close).
int MakeQuerySocket(bool report, int* made) {
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    *made = s;
    if (s < 0) {
        if (report) ReportMessage(MSG_SOCKET_FAILED, sock_errno());
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, (sockaddr*)&local, sizeof local) < 0) {
        if (report) ReportMessage(MSG_BIND_FAILED, sock_errno());
        return -1;
    }
    int broadcast = 1;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) < 0) {
        if (report) ReportMessage(MSG_BROADCAST_FAILED, sock_errno());
        return -1;
    }
    // The system grants what its limit allows; any answer is fine, and the
    // pacing follows what was granted.
    int asked = AskedReceiveBuffer;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    return s;
}

// Puts a made socket in the next slot and in the wait set: its number, or
// 0 (the socket then closed) when the set refuses it.
int AddSlot(int s, uint8_t family) {
    int number = SlotCount + 1;
    Descriptors[number].store(s, std::memory_order_release);
    if (so_waitadd(QueryWaitSet, s, (unsigned)number) < 0) {
        Descriptors[number].store(-1, std::memory_order_release);
        soclose(s);
        return 0;
    }
    Slots[number] = {s, false, 0, family};
    SlotCount = number;
    return number;
}

void SizeWindow(int s) {
    int granted = 0;
    socklen_t length = sizeof granted;
    if (getsockopt(s, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) granted = 0;
    InFlightWindow = granted / BytesPerAnswer;
    if (InFlightWindow < SmallestWindow) InFlightWindow = SmallestWindow;
    if (InFlightWindow > LargestWindow) InFlightWindow = LargestWindow;
}

}  // namespace

int OpenQuerySocket() {
    sock_init();
    ResetDropped();
    for (int n = 0; n <= QUERY_SOCKET_LIMIT; n++) Slots[n] = {-1, false, 0, 0};
    for (RconSocketSlot& slot : RconSlots) slot = {-1, false, 0};
    for (int n = 0; n <= SOCKET_NUMBER_LIMIT; n++) Descriptors[n].store(-1, std::memory_order_release);
    SlotCount = 0;
    QueryWaitSet = so_waitset();
    if (QueryWaitSet < 0) {
        ReportMessage(MSG_SOCKET_FAILED, sock_errno());
        return 0;
    }
    int made = -1;
    int s = MakeQuerySocket(true, &made);
    QuerySocket = made;  // open even when an option failed, for the close
    if (s < 0) return 0;
    if (!AddSlot(s, ADDRESS_IPV4)) {
        QuerySocket = -1;
        ReportMessage(MSG_SOCKET_FAILED, sock_errno());
        return 0;
    }
    SizeWindow(s);
    return 1;
}

int CloseQuerySocket() {
    ForgetAllRequests();
    bool wasOpen = QuerySocket >= 0;
    if (wasOpen && SlotCount == 0) soclose(QuerySocket);  // made, but never put in the set
    for (int number = 1; number <= SlotCount; number++) {
        if (Slots[number].descriptor >= 0) soclose(Slots[number].descriptor);
        Slots[number] = {-1, false, 0, 0};
        Descriptors[number].store(-1, std::memory_order_release);
    }
    SlotCount = 0;
    for (int i = 0; i < RCON_SOCKET_LIMIT; i++) {
        if (RconSlots[i].descriptor >= 0) soclose(RconSlots[i].descriptor);
        RconSlots[i] = {-1, false, 0};
        Descriptors[RCON_SOCKET_FIRST + i].store(-1, std::memory_order_release);
    }
    if (QueryWaitSet >= 0) soclose(QueryWaitSet);
    QueryWaitSet = -1;
    if (wasOpen && DroppedDatagrams() > 0)
        fprintf(stderr, "brisvue: %u answers dropped: they came faster than the window could list them\n",
                (unsigned)DroppedDatagrams());
    QuerySocket = -1;  // the descriptor numbers may be reused; never close them twice
    return 1;
}

int TakeQuerySocket(int64_t now, int family) {
    if (QuerySocket < 0 || SlotCount == 0) return 0;
    if (family != ADDRESS_IPV4 && family != ADDRESS_IPV6) return 0;
    int number = 0;
    for (int n = 1; n <= SlotCount && !number; n++)
        if (Slots[n].family == family && (!Slots[n].taken || now - Slots[n].lastSendNs >= QUERY_SOCKET_QUIET_NS))
            number = n;
    if (!number && SlotCount < QUERY_SOCKET_LIMIT) {
        if (family == ADDRESS_IPV6) {
            int s = MakeIPv6QuerySocket();
            if (s >= 0) number = AddSlot(s, ADDRESS_IPV6);
        } else {
            int made = -1;
            int s = MakeQuerySocket(false, &made);
            if (s >= 0) number = AddSlot(s, ADDRESS_IPV4);
            else if (made >= 0) soclose(made);
        }
    }
    if (!number) {
        // Every socket of the family is held (rounds begun faster than
        // answers can come) or no more can be made: the one quiet longest
        // is given early. A family with no socket at all has none to give.
        for (int n = 1; n <= SlotCount; n++)
            if (Slots[n].family == family && (!number || Slots[n].lastSendNs < Slots[number].lastSendNs)) number = n;
        if (!number) return 0;
    }
    Slots[number].taken = true;
    Slots[number].lastSendNs = now;
    ForgetRequests(number, now);
    return number;
}

int TakeRconSocket(int64_t now, int family) {
    if (QuerySocket < 0) return 0;
    if (family != ADDRESS_IPV4 && family != ADDRESS_IPV6) return 0;
    // A socket given back is taken again for its own family; a slot never
    // opened gets one of the family asked for.
    int chosen = -1;
    for (int i = 0; i < RCON_SOCKET_LIMIT && chosen < 0; i++)
        if (!RconSlots[i].taken && RconSlots[i].descriptor >= 0 && RconSlots[i].family == family) chosen = i;
    for (int i = 0; i < RCON_SOCKET_LIMIT && chosen < 0; i++)
        if (!RconSlots[i].taken && RconSlots[i].descriptor < 0) chosen = i;
    if (chosen < 0) return 0;
    RconSocketSlot& slot = RconSlots[chosen];
    int number = RCON_SOCKET_FIRST + chosen;
    if (slot.descriptor < 0) {
        int s = -1;
        if (family == ADDRESS_IPV6) {
            s = MakeIPv6QuerySocket();
        } else {
            int made = -1;
            s = MakeQuerySocket(false, &made);
            if (s < 0 && made >= 0) soclose(made);
        }
        if (s < 0) return 0;
        Descriptors[number].store(s, std::memory_order_release);
        if (so_waitadd(QueryWaitSet, s, (unsigned)number) < 0) {
            Descriptors[number].store(-1, std::memory_order_release);
            soclose(s);
            return 0;
        }
        slot.descriptor = s;
        slot.family = (uint8_t)family;
    }
    slot.taken = true;
    ForgetRequests(number, now);
    return number;
}

void GiveBackRconSocket(int number, int64_t now) {
    if (number < RCON_SOCKET_FIRST || number > SOCKET_NUMBER_LIMIT) return;
    RconSlots[number - RCON_SOCKET_FIRST].taken = false;
    ForgetRequests(number, now);
}

int QuerySocketDescriptor(int number) {
    if (number < 1 || number > SOCKET_NUMBER_LIMIT) return -1;
    return Descriptors[number].load(std::memory_order_acquire);
}

void NoteQuerySend(int number, int64_t now) {
    if (number >= 1 && number <= SlotCount && now > Slots[number].lastSendNs) Slots[number].lastSendNs = now;
}
