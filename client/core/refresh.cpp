// SPDX-License-Identifier: GPL-2.0-or-later
// A refresh's targets, slots, repeats and round trips, and the servers
// asked one at a time outside a refresh. Every address and port the refresh
// knows (asked, or only heard from) is one Target record, found through the
// address index; the requests go out in the order the targets were named,
// each round from a socket of its own and each kept in the request table,
// paced so that the answers never outrun the receive side.
#include "core/refresh.h"

#include "core/addressindex.h"
#include "core/config.h"
#include "core/handover.h"
#include "core/messages.h"
#include "core/querysocket.h"
#include "core/requests.h"
#include "core/servertable.h"
#include "kernel/doscalls.h"
#include "protocol/protocol.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Requests sent in one go before the window gets its turn again; the
// first slice of a refresh is smaller, so that the first rows come soon.
const int32_t SliceLimit = 64;
const int32_t FirstSliceLimit = 16;

// A request holds its slot until its answer is taken, or for a time-out:
// a few times the longest round trip of the refresh so far, within these
// bounds (the longest before the first answer). A silent server never holds
// up the others for long; one that answers later than that only adds one
// answer in flight.
const int64_t LongestSlotTimeoutNs = 20 * 1000 * 1000;
const int64_t ShortestSlotTimeoutNs = 2 * 1000 * 1000;
const int64_t SlotTimeoutRoundTrips = 4;

// How long a listing turn takes answers before the window has its turn.
const int64_t ListingBudgetNs = 16 * 1000 * 1000;

// The send timer's period while requests are still to go out, and while
// answers wait that a listing left for the window's next turn: a timer
// fires only once the window's loop has handled its input, painting and
// other timers, which a posted wake-up would keep waiting. Between the
// last request and the end of its wait the timer only looks for the end.
const ULONG SendTimerMs = 5;
const ULONG NextTurnMs = 1;
const ULONG EndCheckMs = 50;

// The most repeats of an unanswered request.
const int32_t MostRetries = 5;

// A request that has not been answered is sent again this long after it
// went out (counted per target, as the first round goes out in slices).
// Each round goes out from a socket of its own, so an answer to the
// request before that comes after the repeat is still known for what it
// answers: a far server's repeat costs a request, never a wrong Ping.
const int64_t RepeatAfterNs = 300 * 1000 * 1000;

// The last request of a refresh is waited for as long, or half as long
// again as the longest round trip the refresh has seen, within a bound: a
// far server's answer has its time before the silent ones are greyed.
const int64_t LongestEndWaitNs = 1500 * 1000 * 1000;

// One address and port of the refresh: a target it asks, or a source that
// answered without being asked (through a broadcast), or both.
struct Target {
    ServerAddress address;
    bool asked;        // in the send order
    bool configured;   // an address and port of the configuration's: a failed send shows its box
    bool broadcast;    // a broadcast address: asked again in every round, answered by many
    bool answered;     // an answer to one of its requests of this refresh was taken: no repeats, its slot is free
    bool failed;       // its first request could not be sent: no repeats
    bool holding;      // a request to it holds a slot
    uint8_t rounds;    // rounds gone by, the first request included
    int64_t roundNs;   // when its latest round went out
    int64_t lastSentNs;  // when its latest request went out: that one holds its slot
};

// A server asked outside a refresh (QueryServer): asked again as a
// refresh's target would be, until it answers or its rounds are over.
struct Lone {
    ServerAddress address;
    uint8_t rounds;    // requests sent
    bool answered;
    bool failed;       // its first request could not be sent
    bool over;         // no more to send; its end is told once its wait is over
    int64_t roundNs;   // when its latest request went out
};

// A request that may still hold a slot, in the order they went out.
struct Sent {
    int32_t target;
    int64_t sentNs;
};

const ServerAddress* TargetAddress(const void* owner, uint32_t position);

struct Refresh {
    bool running = false;
    bool endTold = false;
    int32_t retries = 0;             // repeats of an unanswered request, 0 to MostRetries
    int32_t holds = 0;               // sources holding the end
    int64_t lastRequestNs = 0;       // when the latest request went out
    Target* targets = nullptr;       // every address and port known, in the order they came
    int32_t targetCount = 0;
    int32_t targetRoom = 0;
    AddressIndex map = {nullptr, 0, 0, TargetAddress, nullptr};  // the targets by address and port
    int32_t* order = nullptr;        // the asked targets, in the order they were named
    int32_t orderCount = 0;
    int32_t orderRoom = 0;
    int32_t next = 0;                // first target in order not yet asked
    int32_t repeatNext[MostRetries + 1] = {};  // per repeat round: the next target in order it looks at
    Sent* sent = nullptr;            // ring of requests that may still hold a slot
    int32_t sentRoom = 0;
    int32_t sentHead = 0;
    int32_t sentCount = 0;
    int32_t holding = 0;             // slots held
    int64_t longestRoundTripNs = 0;  // of the answers so far, from the receive's stamp
    bool answered = false;           // an answer to one of its requests has been taken
    int roundSockets[2][MostRetries + 1] = {};  // per family (IPv4, IPv6) the query socket of each round, 0 until its first request, -1: none could be made
    int32_t unreachable = 0;         // targets of no configured address whose request could not be sent
    int32_t unaskedIPv6 = 0;         // IPv6 targets not asked for want of an IPv6 socket or route
    in_addr_t localBroadcasts[32];   // the local networks' broadcast addresses
    int localBroadcastCount = 0;
};
Refresh Current;

const ServerAddress* TargetAddress(const void*, uint32_t position) { return &Current.targets[position].address; }

// Counts the refreshes begun, so that the end of one that was followed by
// another before its end message was handled is known as not the current one.
ULONG RefreshNumber = 0;

// A "Bad host lookup." box is open: no slice goes out until it is closed.
bool BoxOpen = false;

// The servers asked outside a refresh, in the order they were asked; a
// refresh that begins takes over those still unanswered.
Lone* Lones = nullptr;
int32_t LoneCount = 0;
int32_t LoneRoom = 0;

// Lone queries ended without an answer, until the window takes them
// (TakeQueryEnd); a UM_QUERYDONE is on its way while any waits.
struct LoneEnd {
    ServerAddress address;
    bool failed;
};
LoneEnd* LoneEnds = nullptr;
int32_t LoneEndCount = 0;
int32_t LoneEndRoom = 0;
bool LoneEndPosted = false;

// The window of the send timer and of the end's message.
HWND RefreshWindow = NULLHANDLE;

// The send timer's period now; 0 while it is stopped.
ULONG SendTimerPeriod = 0;

void RunSendTimer(ULONG period) {
    if (!RefreshWindow || period == SendTimerPeriod) return;
    if (period)
        WinStartTimer(AppAnchor, RefreshWindow, ID_SEND_TIMER, period);
    else
        WinStopTimer(AppAnchor, RefreshWindow, ID_SEND_TIMER);
    SendTimerPeriod = period;
}

// Room for one more of count elements of size bytes in *array (room
// elements now): false when memory runs out, the array then as it was.
bool MakeRoom(void** array, int32_t* room, int32_t count, size_t size) {
    if (count < *room) return true;
    if (*room > INT32_MAX / 2) return false;
    int32_t grown = *room ? *room * 2 : 64;
    void* bigger = realloc(*array, (size_t)grown * size);
    if (!bigger) return false;
    *array = bigger;
    *room = grown;
    return true;
}

bool AppendIndex(int32_t** array, int32_t* count, int32_t* room, int32_t index) {
    void* storage = *array;
    if (!MakeRoom(&storage, room, *count, sizeof(int32_t))) return false;
    *array = static_cast<int32_t*>(storage);
    (*array)[(*count)++] = index;
    return true;
}

int32_t FindTarget(const ServerAddress& address) { return AddressIndexFind(&Current.map, address); }

// The record of address, made when it is new: its index, or -1 when
// memory runs out.
int32_t TargetOf(const ServerAddress& address) {
    int32_t index = FindTarget(address);
    if (index >= 0) return index;
    void* storage = Current.targets;
    if (!AddressIndexReserve(&Current.map, (uint32_t)Current.targetCount + 1) ||
        !MakeRoom(&storage, &Current.targetRoom, Current.targetCount, sizeof(Target)))
        return -1;
    Current.targets = static_cast<Target*>(storage);
    index = Current.targetCount++;
    Current.targets[index] = Target{};
    Current.targets[index].address = address;
    AddressIndexInsert(&Current.map, (uint32_t)index);  // room was made above
    return index;
}

bool IsBroadcast(in_addr_t address) {
    if (address == htonl(INADDR_BROADCAST)) return true;
    for (int i = 0; i < Current.localBroadcastCount; i++)
        if (Current.localBroadcasts[i] == address) return true;
    return false;
}

// Puts address in the send order unless it is there already. A source
// that answered already is not asked again. False when memory runs out.
bool AskTarget(const ServerAddress& address) {
    int32_t index = TargetOf(address);
    if (index < 0) return false;
    if (Current.targets[index].asked) return true;
    bool broadcast = address.family == ADDRESS_IPV4 && IsBroadcast(ServerAddressIPv4(address));
    if (!AppendIndex(&Current.order, &Current.orderCount, &Current.orderRoom, index)) return false;
    Target& target = Current.targets[index];
    target.asked = true;
    target.broadcast = broadcast;
    // Heard from already (through a broadcast): its round is as good as gone.
    if (target.answered) target.rounds = (uint8_t)(Current.retries + 1);
    return true;
}

// Lays out the configured targets of a refresh, ports outer, addresses
// inner: false when memory runs out (nothing is then kept).
bool PlanRefresh() {
    Current.retries = Retries < 0 ? 0 : (Retries > MostRetries ? MostRetries : Retries);
    Current.localBroadcastCount = so_broadcastaddresses(Current.localBroadcasts, 32);
    if (Current.localBroadcastCount < 0) Current.localBroadcastCount = 0;
    for (int32_t p = 0; p < PortList->Count(); p++) {
        const unsigned short* port = PortList->At(p);
        if (!port) continue;
        for (int32_t a = 0; a < AddressList->Count(); a++) {
            const AddressEntry* entry = AddressList->At(a);
            if (!entry) continue;
            ServerAddress server = entry->address;
            server.port = htons(*port);
            if (!AskTarget(server)) {
                CancelRefresh();
                return false;
            }
            Current.targets[FindTarget(server)].configured = true;
        }
    }
    Current.running = true;
    return true;
}

void ReleaseSlot(Target& target) {
    if (!target.holding) return;
    target.holding = false;
    Current.holding--;
}

int64_t SlotTimeoutNs() {
    if (Current.longestRoundTripNs == 0) return LongestSlotTimeoutNs;
    int64_t timeout = Current.longestRoundTripNs * SlotTimeoutRoundTrips;
    if (timeout < ShortestSlotTimeoutNs) return ShortestSlotTimeoutNs;
    return timeout > LongestSlotTimeoutNs ? LongestSlotTimeoutNs : timeout;
}

// Frees the slots of requests that have waited their time-out.
void ExpireSlots(int64_t now) {
    int64_t timeout = SlotTimeoutNs();
    while (Current.sentCount > 0) {
        const Sent& oldest = Current.sent[Current.sentHead];
        if (now - oldest.sentNs < timeout) break;
        Target& target = Current.targets[oldest.target];
        // A later request to the same address and port holds the slot now.
        if (target.lastSentNs <= oldest.sentNs) ReleaseSlot(target);
        Current.sentHead = (Current.sentHead + 1) % Current.sentRoom;
        Current.sentCount--;
    }
}

// Notes a request in the ring of slots, which grows (in order) when full.
// A request that can't be noted holds its slot until its answer comes.
void NoteSent(int32_t index, int64_t now) {
    if (Current.sentCount == Current.sentRoom) {
        if (Current.sentRoom > INT32_MAX / 2) return;
        int32_t room = Current.sentRoom ? Current.sentRoom * 2 : 256;
        Sent* grown = static_cast<Sent*>(malloc((size_t)room * sizeof(Sent)));
        if (!grown) return;
        for (int32_t i = 0; i < Current.sentCount; i++)
            grown[i] = Current.sent[(Current.sentHead + i) % Current.sentRoom];
        free(Current.sent);
        Current.sent = grown;
        Current.sentRoom = room;
        Current.sentHead = 0;
    }
    Current.sent[(Current.sentHead + Current.sentCount) % Current.sentRoom] = {index, now};
    Current.sentCount++;
}

// True when a send that failed with the socket error failed for want of a
// route (or of the family itself), as on a machine without IPv6 beyond
// its loopback.
bool NoRouteError(int error) {
    return error == SOCENETUNREACH || error == SOCEHOSTUNREACH || error == SOCEADDRNOTAVAIL ||
           error == SOCENETDOWN || error == SOCEAFNOSUPPORT;
}

// Sends the status request to server from query socket number and keeps
// it in the request table: false when sendto failed, *noFamily then set
// when server is IPv6 and no IPv6 socket could be made (no socket number)
// or the send found no route for it. *sentNs is when it went.
bool SendStatus(int socket, const ServerAddress& server, uint32_t refresh, int32_t round, bool broadcast,
                int64_t* sentNs, bool* noFamily = nullptr) {
    static const char query[] = STATUS_REQUEST;
    if (noFamily) *noFamily = false;
    int descriptor = QuerySocketDescriptor(socket);
    if (descriptor < 0) {
        if (noFamily) *noFamily = server.family == ADDRESS_IPV6;
        return false;
    }
    sockaddr_storage destination;
    socklen_t destinationLength = 0;
    if (!ServerAddressToSockaddr(server, &destination, &destinationLength)) return false;
    // Stamped before the send, so that no answer can seem to come first.
    int64_t now = MonotonicNs();
    if (sendto(descriptor, query, STATUS_REQUEST_LENGTH + 1, 0, (sockaddr*)&destination, destinationLength) < 0) {
        if (noFamily) *noFamily = server.family == ADDRESS_IPV6 && NoRouteError(sock_errno());
        return false;
    }
    NoteQuerySend(socket, now);
    NoteRequest(socket, Request{server, refresh, now, REQUEST_STATUS, (uint8_t)round, (uint8_t)broadcast, 0});
    *sentNs = now;
    return true;
}

// The socket of the refresh's round for servers of family, taken as its
// first request goes out; -1 when none of the family could be made (tried
// once a round: a machine without IPv6 has none for any of them).
int RoundSocket(int32_t round, uint8_t family) {
    int& socket = Current.roundSockets[family == ADDRESS_IPV6 ? 1 : 0][round];
    if (!socket) socket = TakeQuerySocket(MonotonicNs(), family);
    if (!socket) socket = -1;
    return socket;
}

// Sends the status request of round to one target: false when sendto
// failed (*noFamily as SendStatus sets it).
bool SendRequest(int32_t index, int32_t round, bool* noFamily = nullptr) {
    Target& target = Current.targets[index];
    int64_t now = 0;
    if (!SendStatus(RoundSocket(round, target.address.family), target.address, RefreshNumber, round,
                    target.broadcast, &now, noFamily))
        return false;
    Current.lastRequestNs = now;
    target.lastSentNs = now;
    if (!target.holding) {
        target.holding = true;
        Current.holding++;
    }
    NoteSent(index, now);
    return true;
}

int64_t EndWait() {
    int64_t wait = Current.longestRoundTripNs / 2 * 3;
    if (wait < RepeatAfterNs) return RepeatAfterNs;
    return wait > LongestEndWaitNs ? LongestEndWaitNs : wait;
}

// Sends the repeats that are due, round by round, while slots are free:
// again to each target that has not answered, and to every broadcast. A
// repeat that can't be sent is passed over without a box (the first
// request of that target went out). *sentNow counts the slice.
void SendRepeats(int32_t* sentNow) {
    int64_t now = MonotonicNs();
    const int64_t repeatAfter = RepeatAfterNs;
    for (int32_t round = 1; round <= Current.retries; round++) {
        int32_t& cursor = Current.repeatNext[round];
        while (cursor < Current.next && Current.holding < InFlightWindow && *sentNow < SliceLimit) {
            int32_t index = Current.order[cursor];
            Target& target = Current.targets[index];
            if (target.rounds < round) break;                    // the round before has not reached it
            if (now - target.roundNs < repeatAfter) break;       // later ones went out later
            if (!target.failed && (target.broadcast || !target.answered)) {
                (*sentNow)++;
                if (SendRequest(index, round)) Current.targets[index].roundNs = now;
            }
            Current.targets[index].rounds = (uint8_t)(round + 1);
            cursor++;
        }
    }
}

// True while a first request or a repeat is still to go out.
bool SendingLeft() {
    if (!Current.running) return false;
    if (Current.next < Current.orderCount) return true;
    for (int32_t round = 1; round <= Current.retries; round++)
        if (Current.repeatNext[round] < Current.orderCount) return true;
    return false;
}

bool SlotsAndRequestsLeft() {
    return Current.running && Current.next < Current.orderCount && Current.holding < InFlightWindow;
}

// The first rows come before the second slice goes out: after the first
// slice, nothing more goes out until one of its answers has been taken or
// all its slots have timed out.
bool AwaitingFirstAnswer() { return Current.next > 0 && !Current.answered && Current.holding > 0; }

// Sends the next requests while slots are free, at most one slice. A
// failed one to a configured address shows "Bad host lookup."; while that
// box is open no slice goes out. One to a server a source or the user named
// is counted, for the status line, and greys a favourite: a host without a
// route is no reason to stop the others. One to an IPv6 server that the
// machine has no IPv6 socket or route for is counted apart, configured or
// not, and shows no box: the whole family is missing, not one host. Its loop may run the window's close (then nothing more goes
// out) or a new refresh (whose requests then follow), so no target is
// held across it.
void SendSlice(int32_t limit = SliceLimit) {
    if (BoxOpen || QuerySocket < 0 || !Current.running) return;
    ExpireSlots(MonotonicNs());
    if (AwaitingFirstAnswer()) return;
    int32_t sentNow = 0;
    SendRepeats(&sentNow);
    while (SlotsAndRequestsLeft() && sentNow < limit) {
        int32_t index = Current.order[Current.next++];
        if (Current.targets[index].answered) continue;  // heard from already: its rounds are gone
        sentNow++;
        Current.targets[index].rounds = 1;
        Current.targets[index].roundNs = MonotonicNs();
        bool noFamily = false;
        if (SendRequest(index, 0, &noFamily)) continue;
        Current.targets[index].failed = true;
        if (noFamily) {
            Current.unaskedIPv6++;
            continue;
        }
        if (!Current.targets[index].configured) {
            Current.unreachable++;
            continue;
        }
        BoxOpen = true;
        ShowMessage(MSG_BAD_HOST);
        BoxOpen = false;
        if (QuerySocket < 0) return;
    }
}

// Notes an answer of the refresh under way, tied to its request with
// roundTrip: the target it came from has answered and its slot is free.
void NoteRefreshAnswer(const ServerAddress& source, int64_t roundTrip) {
    int32_t index = FindTarget(source);
    if (index >= 0 && Current.targets[index].asked) {
        Target& target = Current.targets[index];
        target.answered = true;
        ReleaseSlot(target);
    }
    Current.answered = true;
    if (roundTrip > Current.longestRoundTripNs) Current.longestRoundTripNs = roundTrip;
}

void NoteLoneAnswer(const ServerAddress& source) {
    for (int32_t i = 0; i < LoneCount; i++)
        if (Lones[i].address == source) Lones[i].answered = true;
}

// Room for one more lone query in Lones: false when memory runs out.
bool LoneRoomForOne() {
    void* storage = Lones;
    if (!MakeRoom(&storage, &LoneRoom, LoneCount, sizeof(Lone))) return false;
    Lones = static_cast<Lone*>(storage);
    return true;
}

int32_t LoneRetries() { return Retries < 0 ? 0 : (Retries > MostRetries ? MostRetries : Retries); }

// Sends the lone queries' repeats that are due, each from a socket of its
// own round, and ends those whose rounds and wait are over: an answered one
// goes at once, a silent one once its last request has had the end's wait,
// its end kept for the window (TakeQueryEnd; without memory for that, it
// goes untold). True while any is left.
bool TendLones() {
    int64_t now = MonotonicNs();
    int32_t kept = 0;
    for (int32_t i = 0; i < LoneCount; i++) {
        Lone lone = Lones[i];
        if (lone.answered) continue;
        if (!lone.over && now - lone.roundNs >= RepeatAfterNs) {
            if (lone.rounds > LoneRetries()) {
                lone.over = true;
            } else {
                int64_t sentNs = 0;
                if (SendStatus(TakeQuerySocket(now, lone.address.family), lone.address, 0, lone.rounds, false, &sentNs))
                    lone.roundNs = sentNs;
                lone.rounds++;
            }
        }
        if (lone.over && (lone.failed || now - lone.roundNs >= EndWait())) {
            void* storage = LoneEnds;
            if (MakeRoom(&storage, &LoneEndRoom, LoneEndCount, sizeof(LoneEnd))) {
                LoneEnds = static_cast<LoneEnd*>(storage);
                LoneEnds[LoneEndCount++] = {lone.address, lone.failed};
            }
            continue;
        }
        Lones[kept++] = lone;
    }
    LoneCount = kept;
    return LoneCount > 0;
}

// The refresh has ended when nothing is left to send, the last request
// has had its wait, no box is open and no source holds it.
bool RefreshEnded() {
    if (!Current.running || Current.endTold || BoxOpen || Current.holds > 0 || SendingLeft()) return false;
    return Current.orderCount == 0 || MonotonicNs() - Current.lastRequestNs >= EndWait();
}

}  // namespace

int64_t MonotonicNs() { return DosMonotonicNs(); }

void AttachRefreshWindow(HWND window) {
    RefreshWindow = window;
    SendTimerPeriod = 0;  // a new window has no timer yet
}

void DetachRefreshWindow() { RefreshWindow = NULLHANDLE; }

void CancelRefresh() {
    free(Current.targets);
    AddressIndexFree(&Current.map);
    free(Current.order);
    free(Current.sent);
    Current = Refresh{};
    RunSendTimer(0);
}

int CloseTransport() {
    CancelRefresh();
    ForgetQueries();
    DetachRefreshWindow();
    return CloseQuerySocket();
}

void ForgetQueries() {
    free(Lones);
    free(LoneEnds);
    Lones = nullptr;
    LoneEnds = nullptr;
    LoneCount = LoneRoom = LoneEndCount = LoneEndRoom = 0;
    LoneEndPosted = false;
}

ULONG CurrentRefresh() { return RefreshNumber; }

int32_t RefreshTargetCount() { return Current.running ? Current.orderCount : 0; }

bool RefreshUnderWay() { return Current.running && !Current.endTold; }

int32_t RefreshUnreachableCount() { return Current.running ? Current.unreachable : 0; }

int32_t RefreshUnaskedIPv6Count() { return Current.running ? Current.unaskedIPv6 : 0; }

bool ServerUnreachable(const ServerAddress& server) {
    int32_t index = FindTarget(server);
    if (index >= 0 && Current.targets[index].failed) return true;
    for (int32_t i = 0; i < LoneEndCount; i++)
        if (LoneEnds[i].address == server && LoneEnds[i].failed) return true;
    return false;
}

void RefreshServers() {
    // The lone queries still unanswered become the new refresh's targets
    // (their requests out stay in the table, so a late answer still lists).
    Lone* lones = Lones;
    int32_t loneCount = LoneCount;
    Lones = nullptr;
    LoneCount = LoneRoom = 0;
    CancelRefresh();
    RefreshNumber++;
    BeginServerRefresh();
    bool planned = PortList && AddressList && QuerySocket >= 0 && PlanRefresh();
    for (int32_t i = 0; planned && i < loneCount; i++)
        if (!lones[i].answered) AskTarget(lones[i].address);
    free(lones);
    if (!planned) return;
    RunSendTimer(SendTimerMs);
    SendSlice(FirstSliceLimit);
    WakeWindow(RefreshWindow);  // the next slice follows once the window has had its turn
}

int AddRefreshTarget(ServerAddress server) {
    if (!Current.running || Current.endTold) return 0;
    if (!AskTarget(server)) return 0;
    // Its request goes out at the window's next turn, not at the send
    // timer's next tick: a master's servers go out as its answer is read.
    RunSendTimer(SendTimerMs);
    WakeWindow(RefreshWindow);
    return 1;
}

int QueryServer(ServerAddress server) {
    if (RefreshUnderWay()) return AddRefreshTarget(server);
    if (QuerySocket < 0) return 0;
    for (int32_t i = 0; i < LoneCount; i++)
        if (Lones[i].address == server && !Lones[i].answered) return 1;  // asked already
    if (!LoneRoomForOne()) return 0;
    int64_t now = MonotonicNs();
    Lone lone{server, 1, false, false, false, now};
    int64_t sentNs = 0;
    if (SendStatus(TakeQuerySocket(now, server.family), server, 0, 0, false, &sentNs)) {
        lone.roundNs = sentNs;
    } else {
        lone.failed = true;
        lone.over = true;
    }
    Lones[LoneCount++] = lone;
    RunSendTimer(EndCheckMs);
    return 1;
}

int TakeQueryEnd(ServerAddress* server, bool* unreachable) {
    if (LoneEndCount == 0) {
        LoneEndPosted = false;
        return 0;
    }
    *server = LoneEnds[0].address;
    if (unreachable) *unreachable = LoneEnds[0].failed;
    // Few at a time: a shift keeps them in the order they ended.
    memmove(LoneEnds, LoneEnds + 1, (size_t)--LoneEndCount * sizeof(LoneEnd));
    return 1;
}

void HoldRefreshEnd() {
    if (Current.running && !Current.endTold) Current.holds++;
}

void ReleaseRefreshEnd() {
    if (Current.holds > 0) Current.holds--;
}

int TakeAnswer(Answer* answer) {
    Arrival arrival;
    if (!TakeArrival(&arrival)) return 0;
    *answer = {arrival.bytes, arrival.length, arrival.source, -1, 0, false, false, arrival.socket};
    Request request;
    REPLYTIE tie = TieReply(arrival.socket, arrival.source, arrival.arrivedNs, &request);
    if (arrival.socket >= RCON_SOCKET_FIRST) {
        // A console's socket: its output, or what no console asked for.
        answer->kind = REQUEST_RCON;
        answer->again = tie != TIE_OUTPUT;
        return 1;
    }
    if (tie == TIE_AGAIN) answer->again = true;
    if (tie != TIE_FIRST) return 1;
    int64_t roundTrip = arrival.arrivedNs - request.sentNs;
    if (roundTrip < 0) roundTrip = 0;
    answer->kind = request.kind;
    answer->pingMs = (int32_t)(roundTrip / 1000000);
    answer->outside = request.refresh == 0;
    if (request.refresh == 0) NoteLoneAnswer(arrival.source);
    else if (request.refresh == RefreshNumber && Current.running) NoteRefreshAnswer(arrival.source, roundTrip);
    return 1;
}

void BeginListing(ListingTurn* turn) { *turn = {MonotonicNs(), 0, false}; }

int NextAnswer(ListingTurn* turn, Answer* answer) {
    if (turn->over) return 0;
    if (turn->taken > 0 && turn->taken % 16 == 0) {
        // Freed slots go back to work while the listing goes on.
        SendSlice();
        if (QuerySocket < 0 || MonotonicNs() - turn->startNs > ListingBudgetNs) {
            turn->over = true;
            return 0;
        }
    }
    if (!TakeAnswer(answer)) {
        turn->over = true;
        return 0;
    }
    turn->taken++;
    return 1;
}

void EndListing(ListingTurn*) {
    SendSlice();
    if (QuerySocket < 0) return;
    bool lonesLeft = TendLones();
    if (LoneEndCount > 0 && !LoneEndPosted && RefreshWindow)
        LoneEndPosted = WinPostMsg(RefreshWindow, UM_QUERYDONE, MPVOID, MPVOID);
    if (AnswersLeftForNextTurn()) {
        RunSendTimer(NextTurnMs);
        return;
    }
    if (SlotsAndRequestsLeft() && !AwaitingFirstAnswer() && !BoxOpen) WakeWindow(RefreshWindow);
    if (RefreshEnded()) {
        Current.endTold = true;
        if (RefreshWindow) WinPostMsg(RefreshWindow, UM_REFRESHDONE, MPFROMLONG(RefreshNumber), MPVOID);
    }
    bool endPending = Current.running && !Current.endTold;
    RunSendTimer(SendingLeft() ? SendTimerMs : (endPending || lonesLeft ? EndCheckMs : 0));
}
