// SPDX-License-Identifier: GPL-2.0-or-later
// The query transport: QuerySocket, the status request to every configured
// address and port, paced so that the answers never outrun the receive
// side, and the receive thread that hands each reply over to the main
// window. The main thread owns everything here but ReceiveLoop.
#include "core/transport.h"

#include "core/config.h"
#include "core/messages.h"
#include "protocol/protocol.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "sockets/sockets.h"
#include "ui/rows.h"  // a refresh empties the lists with the table, in one step

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

int QuerySocket = -1;
TID ReceiverThread = 0;

namespace {

// The receive thread's stack as the platform's callers have always asked
// for it; the kernel layer raises it to what the C library needs.
const ULONG ReceiverStackSize = 32678;

// Datagrams taken from the socket in one receive.
const int ReceiveBatch = 64;

// The receive buffer asked for; an unprivileged program on a stock system
// gets far less, and the pacing below is sized by what was granted.
const int AskedReceiveBuffer = 8 * 1024 * 1024;

// What one answer of a few hundred bytes takes of the receive buffer with
// the system's bookkeeping (about 1,280 bytes on Linux), with room to spare.
const int BytesPerAnswer = 1536;
const int32_t SmallestWindow = 32;
const int32_t LargestWindow = 4096;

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

// How long HandleDatagrams lists before it lets the window have its turn.
const int64_t ListingBudgetNs = 16 * 1000 * 1000;

// The send timer's period while requests are still to go out, and while
// answers wait that a listing left for the window's next turn: a timer
// fires only once the window's loop has handled its input, painting and
// other timers, which a posted wake-up would keep waiting.
const ULONG SendTimerMs = 5;
const ULONG NextTurnMs = 1;

// The most send times an address and port keeps (for the round trip):
// the first request and the most repeats there can be.
const int KeptSends = 6;
const int32_t MostRetries = 5;

// A request that has not been answered is sent again this long after it
// went out (counted per request, as the first round goes out in slices).
const int64_t RepeatAfterNs = 300 * 1000 * 1000;

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

// Shows catalogue entry id filled printf-style with the values; shows
// nothing when the entry is missing.
void ReportFormatted(ULONG id, ...) {
    char format[2048];
    if (!LoadMessage(id, format)) return;
    char text[2048];
    va_list values;
    va_start(values, id);
    vsnprintf(text, sizeof text, format, values);
    va_end(values);
    ErrorBox(text);
}

// A heap DatagramText for received bytes: the address, a line feed and the
// bytes up to the first NUL, cut so that all of it with its NUL fits
// DATAGRAM_TEXT_LIMIT. Null when memory runs out.
char* BuildDatagramText(const char* address, const char* received, size_t receivedLength) {
    size_t addressLength = strlen(address);
    if (addressLength > DATAGRAM_TEXT_LIMIT - 2) addressLength = DATAGRAM_TEXT_LIMIT - 2;
    size_t textLength = strnlen(received, receivedLength);
    size_t room = DATAGRAM_TEXT_LIMIT - addressLength - 2;
    if (textLength > room) textLength = room;
    char* text = static_cast<char*>(malloc(addressLength + 1 + textLength + 1));
    if (!text) return nullptr;
    memcpy(text, address, addressLength);
    text[addressLength] = '\n';
    memcpy(text + addressLength + 1, received, textLength);
    text[addressLength + 1 + textLength] = '\0';
    return text;
}

// ---- The hand-over between the receive thread and the main window ----

// One received datagram waiting for the window.
struct Arrival {
    char* text;             // heap DatagramText, owned by the hand-over until taken
    in_addr_t address;      // source, network order
    unsigned short port;    // source, host order
    int64_t arrivedNs;      // monotonic clock when the receive returned it
};

// A ring of waiting answers under one lock. wakePending: a UM_DATAGRAM
// wake-up is on its way to the window, so no other is needed.
struct HandOver {
    std::mutex lock;
    Arrival slots[HANDOVER_LIMIT];
    uint32_t head = 0;
    uint32_t size = 0;
    bool wakePending = false;
};
HandOver Waiting;
std::atomic<uint32_t> Dropped{0};

// The window the receive thread posts to; the main thread's copy, for its
// own wake-ups and the send timer.
HWND ReceiverWindow = NULLHANDLE;

// Posts a wake-up to window unless one is on its way. Called outside the
// hand-over's lock: the window layer takes a lock of its own to post.
void WakeWindow(HWND window) {
    if (!window) return;
    bool post;
    {
        std::lock_guard<std::mutex> guard(Waiting.lock);
        post = !Waiting.wakePending;
        Waiting.wakePending = true;
    }
    if (post && !WinPostMsg(window, UM_DATAGRAM, MPVOID, MPVOID)) {
        std::lock_guard<std::mutex> guard(Waiting.lock);
        Waiting.wakePending = false;
    }
}

// Receive thread: puts a batch in the ring; what does not fit is freed and
// counted. Then wakes the window.
void HandOverBatch(HWND window, Arrival* batch, int count) {
    {
        std::lock_guard<std::mutex> guard(Waiting.lock);
        for (int i = 0; i < count; i++) {
            if (Waiting.size == HANDOVER_LIMIT) {
                free(batch[i].text);
                Dropped++;
                continue;
            }
            Waiting.slots[(Waiting.head + Waiting.size) % HANDOVER_LIMIT] = batch[i];
            Waiting.size++;
        }
    }
    WakeWindow(window);
}

// The oldest waiting answer. Once none waits, the next one to come wakes
// the window again.
bool TakeArrival(Arrival* arrival) {
    std::lock_guard<std::mutex> guard(Waiting.lock);
    if (Waiting.size == 0) {
        Waiting.wakePending = false;
        return false;
    }
    *arrival = Waiting.slots[Waiting.head];
    Waiting.head = (Waiting.head + 1) % HANDOVER_LIMIT;
    Waiting.size--;
    return true;
}

// True when answers still wait: the window then lists them at its next
// turn, so the receive thread need not wake it meanwhile. When none waits,
// the next one to come wakes the window again.
bool AnswersLeftForNextTurn() {
    std::lock_guard<std::mutex> guard(Waiting.lock);
    Waiting.wakePending = Waiting.size > 0;
    return Waiting.wakePending;
}

// Frees every waiting answer unread. Only once the receive thread has ended.
void FreeWaiting() {
    std::lock_guard<std::mutex> guard(Waiting.lock);
    for (uint32_t i = 0; i < Waiting.size; i++) free(Waiting.slots[(Waiting.head + i) % HANDOVER_LIMIT].text);
    Waiting.head = 0;
    Waiting.size = 0;
    Waiting.wakePending = false;
}

// ---- The refresh's sending ----

// One destination address and port of the refresh (a request to the same
// one twice shares it).
struct Endpoint {
    in_addr_t address;      // network order
    unsigned short port;    // host order
    bool broadcast;
    bool answered;          // an answer came from this address and port
    bool holding;           // its latest request holds a slot of the window
    int sends;
    int64_t sentNs[KeptSends];  // when each request went out (the last ones kept)
};

// A request sent, in the order sent, for the slots' time-out.
struct Sent {
    int32_t endpoint;
    int64_t sentNs;
};

struct Refresh {
    int32_t retries = 0;            // repeats of an unanswered request, 0 to MostRetries
    int64_t firstRepeatNs = 0;      // when the first repeat went out; 0 before
    int64_t* requestSentNs = nullptr;   // per request in order: when its latest round went out
    uint8_t* requestRounds = nullptr;   // per request: rounds gone by (first request included)
    bool* requestFailed = nullptr;      // per request: its first sendto failed, so no repeats
    int32_t repeatNext[MostRetries + 1] = {};  // per repeat round: the next request it looks at
    uint64_t* sources = nullptr;    // open addressing set of answering address and port (key + 1)
    uint32_t sourceMask = 0;
    uint32_t sourceCount = 0;
    Endpoint* endpoints = nullptr;
    int32_t endpointCount = 0;
    int32_t* lookup = nullptr;      // open addressing over endpoints: index + 1, 0 free
    uint32_t lookupMask = 0;
    int32_t* order = nullptr;       // endpoint of each request, ports outer, addresses inner
    int32_t orderCount = 0;
    int32_t next = 0;               // first request not yet sent
    Sent* sent = nullptr;           // ring of requests that may still hold a slot
    int32_t sentRoom = 0;
    int32_t sentHead = 0;
    int32_t sentCount = 0;
    int32_t holding = 0;            // slots held
    int64_t longestRoundTripNs = 0; // of the answers so far, from the receive's stamp
    bool answered = false;          // an answer to one of its requests has been taken
};
Refresh Current;

// Answers the window may expect at once: sized by the receive buffer.
int32_t InFlightWindow = SmallestWindow;

// A "Bad host lookup." box is open: no slice goes out until it is closed.
bool BoxOpen = false;

uint32_t LookupHash(in_addr_t address, unsigned short port) {
    uint32_t key = (uint32_t)address * 2654435761u ^ (uint32_t)port * 40503u;
    return key ^ (key >> 15);
}

int32_t FindEndpoint(in_addr_t address, unsigned short port) {
    if (!Current.lookup) return -1;
    for (uint32_t at = LookupHash(address, port) & Current.lookupMask;; at = (at + 1) & Current.lookupMask) {
        int32_t entry = Current.lookup[at];
        if (entry == 0) return -1;
        const Endpoint& endpoint = Current.endpoints[entry - 1];
        if (endpoint.address == address && endpoint.port == port) return entry - 1;
    }
}

// The send timer's period now; 0 while it is stopped.
ULONG SendTimerPeriod = 0;

void RunSendTimer(ULONG period) {
    if (!ReceiverWindow || period == SendTimerPeriod) return;
    if (period)
        WinStartTimer(AppAnchor, ReceiverWindow, ID_SEND_TIMER, period);
    else
        WinStopTimer(AppAnchor, ReceiverWindow, ID_SEND_TIMER);
    SendTimerPeriod = period;
}

void StopSendTimer() { RunSendTimer(0); }

void CancelRefresh() {
    free(Current.requestSentNs);
    free(Current.requestRounds);
    free(Current.requestFailed);
    free(Current.sources);
    free(Current.endpoints);
    free(Current.lookup);
    free(Current.order);
    free(Current.sent);
    Current = Refresh{};
    StopSendTimer();
}

bool IsBroadcast(in_addr_t address, const in_addr_t* broadcasts, int broadcastCount) {
    if (address == htonl(INADDR_BROADCAST)) return true;
    for (int i = 0; i < broadcastCount; i++)
        if (broadcasts[i] == address) return true;
    return false;
}

// Lays out the requests of a refresh: false when memory runs out (nothing
// is then kept).
bool PlanRefresh() {
    int64_t total = (int64_t)PortList->Count() * AddressList->Count();
    if (total <= 0 || total > INT32_MAX / 4) return false;
    uint32_t lookupSize = 1;
    while (lookupSize < (uint32_t)total * 2) lookupSize *= 2;
    Current.retries = Retries < 0 ? 0 : (Retries > MostRetries ? MostRetries : Retries);
    Current.endpoints = static_cast<Endpoint*>(calloc((size_t)total, sizeof(Endpoint)));
    Current.lookup = static_cast<int32_t*>(calloc(lookupSize, sizeof(int32_t)));
    Current.order = static_cast<int32_t*>(malloc((size_t)total * sizeof(int32_t)));
    Current.sent = static_cast<Sent*>(malloc((size_t)total * (size_t)(Current.retries + 1) * sizeof(Sent)));
    Current.requestSentNs = static_cast<int64_t*>(calloc((size_t)total, sizeof(int64_t)));
    Current.requestRounds = static_cast<uint8_t*>(calloc((size_t)total, sizeof(uint8_t)));
    Current.requestFailed = static_cast<bool*>(calloc((size_t)total, sizeof(bool)));
    if (!Current.endpoints || !Current.lookup || !Current.order || !Current.sent || !Current.requestSentNs ||
        !Current.requestRounds || !Current.requestFailed) {
        CancelRefresh();
        return false;
    }
    Current.lookupMask = lookupSize - 1;
    Current.sentRoom = (int32_t)total * (Current.retries + 1);

    in_addr_t broadcasts[32];
    int broadcastCount = so_broadcastaddresses(broadcasts, 32);
    for (int32_t p = 0; p < PortList->Count(); p++) {
        const unsigned short* port = PortList->At(p);
        if (!port) continue;
        for (int32_t a = 0; a < AddressList->Count(); a++) {
            const AddressEntry* entry = AddressList->At(a);
            if (!entry || !entry->text) continue;
            in_addr_t address = inet_addr(entry->text);
            int32_t index = FindEndpoint(address, *port);
            if (index < 0) {
                index = Current.endpointCount++;
                Endpoint& endpoint = Current.endpoints[index];
                endpoint.address = address;
                endpoint.port = *port;
                endpoint.broadcast = IsBroadcast(address, broadcasts, broadcastCount);
                uint32_t at = LookupHash(address, *port) & Current.lookupMask;
                while (Current.lookup[at] != 0) at = (at + 1) & Current.lookupMask;
                Current.lookup[at] = index + 1;
            }
            Current.order[Current.orderCount++] = index;
        }
    }
    return true;
}

void ReleaseSlot(Endpoint& endpoint) {
    if (!endpoint.holding) return;
    endpoint.holding = false;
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
        Endpoint& endpoint = Current.endpoints[oldest.endpoint];
        // A later request to the same address and port holds the slot now.
        if (endpoint.sentNs[(endpoint.sends - 1) % KeptSends] <= oldest.sentNs) ReleaseSlot(endpoint);
        Current.sentHead = (Current.sentHead + 1) % Current.sentRoom;
        Current.sentCount--;
    }
}

// Sends the status request to one endpoint: false when sendto failed.
bool SendRequest(int32_t index) {
    static const char query[] = STATUS_REQUEST;
    Endpoint& endpoint = Current.endpoints[index];
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(endpoint.port);
    destination.sin_addr.s_addr = endpoint.address;
    // Stamped before the send, so that no answer can seem to come first.
    int64_t now = MonotonicNs();
    if (sendto(QuerySocket, query, STATUS_REQUEST_LENGTH + 1, 0, (sockaddr*)&destination, sizeof destination) < 0)
        return false;
    endpoint.sentNs[endpoint.sends % KeptSends] = now;
    endpoint.sends++;
    if (!endpoint.holding) {
        endpoint.holding = true;
        Current.holding++;
    }
    if (Current.sentCount < Current.sentRoom) {
        Current.sent[(Current.sentHead + Current.sentCount) % Current.sentRoom] = {index, now};
        Current.sentCount++;
    }
    return true;
}

// Sends the repeats that are due, round by round, while slots are free:
// again to each address and port that has not answered, and to every
// broadcast. A repeat that can't be sent is passed over without a box (the
// first request of that address went out). *sentNow counts the slice.
void SendRepeats(int32_t* sentNow) {
    int64_t now = MonotonicNs();
    for (int32_t round = 1; round <= Current.retries; round++) {
        int32_t& request = Current.repeatNext[round];
        while (request < Current.next && Current.holding < InFlightWindow && *sentNow < SliceLimit) {
            if (Current.requestRounds[request] < round) break;  // the round before has not reached it
            if (now - Current.requestSentNs[request] < RepeatAfterNs) break;  // later ones went out later
            const Endpoint& endpoint = Current.endpoints[Current.order[request]];
            if (!Current.requestFailed[request] && (endpoint.broadcast || !endpoint.answered)) {
                (*sentNow)++;
                if (SendRequest(Current.order[request])) {
                    if (!Current.firstRepeatNs) Current.firstRepeatNs = now;
                    Current.requestSentNs[request] = now;
                }
            }
            Current.requestRounds[request] = (uint8_t)(round + 1);
            request++;
        }
    }
}

// True while a first request or a repeat is still to go out.
bool SendingLeft() {
    if (!Current.order) return false;
    if (Current.next < Current.orderCount) return true;
    for (int32_t round = 1; round <= Current.retries; round++)
        if (Current.repeatNext[round] < Current.orderCount) return true;
    return false;
}

bool SlotsAndRequestsLeft() {
    return Current.order && Current.next < Current.orderCount && Current.holding < InFlightWindow;
}

// The first rows come before the second slice goes out: after the first
// slice, nothing more goes out until one of its answers has been taken or
// all its slots have timed out.
bool AwaitingFirstAnswer() { return Current.next > 0 && !Current.answered && Current.holding > 0; }

// Sends the next requests while slots are free, at most one slice. A
// failed one shows "Bad host lookup."; while that box is open no slice
// goes out. Its loop may run the window's close (then nothing more goes
// out) or a new refresh (whose requests then follow).
void SendSlice(int32_t limit = SliceLimit) {
    if (BoxOpen || QuerySocket < 0 || !Current.order) return;
    ExpireSlots(MonotonicNs());
    if (AwaitingFirstAnswer()) return;
    int32_t sentNow = 0;
    SendRepeats(&sentNow);
    while (SlotsAndRequestsLeft() && sentNow < limit) {
        int32_t request = Current.next++;
        sentNow++;
        Current.requestRounds[request] = 1;
        Current.requestSentNs[request] = MonotonicNs();
        if (SendRequest(Current.order[request])) continue;
        Current.requestFailed[request] = true;
        BoxOpen = true;
        ShowMessage(MSG_BAD_HOST);
        BoxOpen = false;
        if (QuerySocket < 0) return;
    }
}

// Notes an answer from address and port: its endpoint has answered and its
// slot is free. The round trip from the latest request to that endpoint
// sent before the answer came, or from the broadcast on that port; -1 when
// it matches no request of this refresh.
int32_t NoteAnswer(const Arrival& arrival) {
    const Endpoint* from = nullptr;
    int32_t index = FindEndpoint(arrival.address, arrival.port);
    if (index >= 0) {
        Endpoint& endpoint = Current.endpoints[index];
        endpoint.answered = true;
        ReleaseSlot(endpoint);
        from = &endpoint;
    }
    int64_t best = -1;
    auto consider = [&](const Endpoint& endpoint) {
        int kept = endpoint.sends < KeptSends ? endpoint.sends : KeptSends;
        for (int i = 0; i < kept; i++) {
            int64_t sentNs = endpoint.sentNs[i];
            if (sentNs <= arrival.arrivedNs && sentNs > best) best = sentNs;
        }
    };
    if (from) {
        consider(*from);
    } else {
        for (int32_t i = 0; i < Current.endpointCount; i++)
            if (Current.endpoints[i].broadcast && Current.endpoints[i].port == arrival.port)
                consider(Current.endpoints[i]);
    }
    if (best < 0) return -1;
    Current.answered = true;
    int64_t roundTrip = arrival.arrivedNs - best;
    if (roundTrip > Current.longestRoundTripNs) Current.longestRoundTripNs = roundTrip;
    return (int32_t)(roundTrip / 1000000);
}

// A slot of the answering set for a key, below mask.
uint32_t SourceSlot(uint64_t key, uint32_t mask) { return (uint32_t)(key * 0x9E3779B97F4A7C15ull >> 32) & mask; }

// Notes that address and port answered in this refresh: true when they had
// answered before. When the set can't grow, the answer counts as new.
bool AnsweredBefore(in_addr_t address, unsigned short port) {
    uint64_t key = ((uint64_t)address << 16 | port) + 1;
    if (Current.sourceCount + 1 > (Current.sourceMask + 1) / 2) {
        uint32_t size = Current.sourceMask ? (Current.sourceMask + 1) * 2 : 1024;
        uint64_t* grown = static_cast<uint64_t*>(calloc(size, sizeof(uint64_t)));
        if (!grown) return false;
        for (uint32_t i = 0; Current.sources && i <= Current.sourceMask; i++) {
            if (!Current.sources[i]) continue;
            uint32_t at = SourceSlot(Current.sources[i], size - 1);
            while (grown[at]) at = (at + 1) & (size - 1);
            grown[at] = Current.sources[i];
        }
        free(Current.sources);
        Current.sources = grown;
        Current.sourceMask = size - 1;
    }
    uint32_t at = SourceSlot(key, Current.sourceMask);
    for (; Current.sources[at]; at = (at + 1) & Current.sourceMask)
        if (Current.sources[at] == key) return true;
    Current.sources[at] = key;
    Current.sourceCount++;
    return false;
}

// An answer that came after the refresh's first repeat from an address and
// port that had answered already: a repeat's echo, not another server.
bool RepeatedAnswer(const Arrival& arrival) {
    if (Current.retries == 0) return false;
    bool before = AnsweredBefore(arrival.address, arrival.port);
    return before && Current.firstRepeatNs && arrival.arrivedNs >= Current.firstRepeatNs;
}

}  // namespace

int OpenQuerySocket() {
    sock_init();
    Dropped = 0;
    QuerySocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (QuerySocket < 0) {
        ReportFormatted(MSG_SOCKET_FAILED, sock_errno());
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(QuerySocket, (sockaddr*)&local, sizeof local) < 0) {
        ReportFormatted(MSG_BIND_FAILED, sock_errno());
        return 0;
    }
    int broadcast = 1;
    if (setsockopt(QuerySocket, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) < 0) {
        ReportFormatted(MSG_BROADCAST_FAILED, sock_errno());
        return 0;
    }
    // The system grants what its limit allows; any answer is fine, and the
    // pacing follows what was granted.
    int asked = AskedReceiveBuffer;
    setsockopt(QuerySocket, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    int granted = 0;
    socklen_t length = sizeof granted;
    if (getsockopt(QuerySocket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) granted = 0;
    InFlightWindow = granted / BytesPerAnswer;
    if (InFlightWindow < SmallestWindow) InFlightWindow = SmallestWindow;
    if (InFlightWindow > LargestWindow) InFlightWindow = LargestWindow;
    return 1;
}

int CloseQuerySocket() {
    CancelRefresh();
    ReceiverWindow = NULLHANDLE;
    if (QuerySocket >= 0) {
        soclose(QuerySocket);
        if (Dropped.load() > 0)
            fprintf(stderr, "brisvue: %u answers dropped: they came faster than the window could list them\n",
                    (unsigned)Dropped.load());
    }
    QuerySocket = -1;  // the descriptor number may be reused; never close it twice
    return 1;
}

int StartReceiver(HWND window) {
    ReceiverWindow = window;
    SendTimerPeriod = 0;  // a new window has no timer yet
    APIRET rc = DosCreateThread(&ReceiverThread, ReceiveLoop, (ULONG)(uintptr_t)window, 0, ReceiverStackSize);
    if (rc != NO_ERROR) {
        ReportFormatted(MSG_THREAD_FAILED, (unsigned)rc);
        return 0;
    }
    return 1;
}

int StopReceiver() {
    APIRET rc = DosKillThread(ReceiverThread);
    // No thread receives any more: what waits is nobody's to list.
    FreeWaiting();
    if (rc != NO_ERROR) {
        ShowMessage(MSG_KILL_FAILED);
        return 0;
    }
    return 1;
}

void RefreshServers() {
    CancelRefresh();
    ServerTable.Clear();
    ClearLists();
    if (!PortList || !AddressList || QuerySocket < 0) return;
    if (!PlanRefresh()) return;
    RunSendTimer(SendTimerMs);
    SendSlice(FirstSliceLimit);
    WakeWindow(ReceiverWindow);  // the next slice follows once the window has had its turn
}

int TakeDatagram(char** text, unsigned short* sourcePort, int32_t* pingMs) {
    Arrival arrival;
    while (TakeArrival(&arrival)) {
        int32_t ping = NoteAnswer(arrival);
        if (RepeatedAnswer(arrival)) {
            free(arrival.text);
            continue;
        }
        if (ServerTable.Count() >= REFRESH_ROW_LIMIT) {
            free(arrival.text);
            Dropped++;
            continue;
        }
        *text = arrival.text;
        *sourcePort = arrival.port;
        *pingMs = ping;
        return 1;
    }
    return 0;
}

void HandleDatagrams() {
    int64_t start = MonotonicNs();
    char* text = nullptr;
    unsigned short port = 0;
    int32_t ping = -1;
    for (int handled = 1; TakeDatagram(&text, &port, &ping); handled++) {
        AddServer(text, port, ping);
        free(text);
        if (handled % 16 != 0) continue;
        // Freed slots go back to work while the listing goes on.
        SendSlice();
        if (QuerySocket < 0) return;
        if (MonotonicNs() - start > ListingBudgetNs) break;
    }
    SendSlice();
    if (QuerySocket < 0) return;
    if (AnswersLeftForNextTurn()) {
        RunSendTimer(NextTurnMs);
        return;
    }
    if (SlotsAndRequestsLeft() && !AwaitingFirstAnswer() && !BoxOpen) WakeWindow(ReceiverWindow);
    RunSendTimer(SendingLeft() ? SendTimerMs : 0);
}

uint32_t DroppedDatagrams() { return Dropped.load(); }

namespace {

// The receive thread's buffers. Only one receive thread runs at a time
// (StopReceiver joins it before the next starts), and a thread ended while
// it waits has nothing on its own heap to leave behind.
char ReceiveBuffers[ReceiveBatch][CLIENT_RECEIVE_BUFFER];
mmsghdr ReceiveHeaders[ReceiveBatch];
iovec ReceiveVectors[ReceiveBatch];
sockaddr_in ReceiveSenders[ReceiveBatch];

}  // namespace

// Runs on the receive thread: it may post to the main window, never touch it.
// It is ended from outside while it waits in recvmmsg, the one place where
// the kernel layer lets it end, so it never dies holding a text. Per
// datagram it only copies the text; the window does the rest.
void ReceiveLoop(ULONG window) {
    HWND target = (HWND)(uintptr_t)window;
    for (;;) {
        for (int i = 0; i < ReceiveBatch; i++) {
            ReceiveVectors[i].iov_base = ReceiveBuffers[i];
            ReceiveVectors[i].iov_len = CLIENT_RECEIVE_BUFFER;
            ReceiveHeaders[i].msg_hdr = msghdr{};
            ReceiveHeaders[i].msg_hdr.msg_name = &ReceiveSenders[i];
            ReceiveHeaders[i].msg_hdr.msg_namelen = sizeof ReceiveSenders[i];
            ReceiveHeaders[i].msg_hdr.msg_iov = &ReceiveVectors[i];
            ReceiveHeaders[i].msg_hdr.msg_iovlen = 1;
            ReceiveHeaders[i].msg_len = 0;
        }
        int received = recvmmsg(QuerySocket, ReceiveHeaders, ReceiveBatch, MSG_WAITFORONE, nullptr);
        if (received < 0) {
            // After a failed receive there is no datagram and no sender to
            // hand on: report it and wait for the next one.
            if (sock_errno() != SOCEWOULDBLOCK) psock_errno("recvmmsg()");
            continue;
        }
        int64_t arrivedNs = MonotonicNs();
        Arrival batch[ReceiveBatch];
        int built = 0;
        for (int i = 0; i < received; i++) {
            char* text = BuildDatagramText(inet_ntoa(ReceiveSenders[i].sin_addr), ReceiveBuffers[i],
                                           ReceiveHeaders[i].msg_len);
            if (!text) {
                Dropped++;
                continue;
            }
            batch[built++] = {text, ReceiveSenders[i].sin_addr.s_addr, ntohs(ReceiveSenders[i].sin_port), arrivedNs};
        }
        HandOverBatch(target, batch, built);
    }
}
