// SPDX-License-Identifier: GPL-2.0-or-later
// The request table: per query socket, the requests sent on it in its
// present round, found by whom they asked through an open-addressing index.
#include "core/requests.h"

#include "core/querysocket.h"

#include <climits>
#include <cstdlib>

namespace {

struct SocketRequests {
    Request* requests = nullptr;  // in the order they went out
    int32_t count = 0;
    int32_t room = 0;
    uint32_t* index = nullptr;    // position + 1, 0 free; twice the requests at least
    uint32_t mask = 0;
    int32_t broadcasts = 0;       // requests with broadcast set
    int64_t fromNs = 0;           // when the socket was given to its present round
};
SocketRequests Table[QUERY_SOCKET_LIMIT + 1];

uint32_t HomeOf(const ServerAddress& server, uint32_t mask) {
    return (uint32_t)(ServerAddressKey(server) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

int32_t Find(const SocketRequests& set, const ServerAddress& server) {
    if (!set.index) return -1;
    for (uint32_t at = HomeOf(server, set.mask);; at = (at + 1) & set.mask) {
        uint32_t entry = set.index[at];
        if (!entry) return -1;
        if (set.requests[entry - 1].server == server) return (int32_t)entry - 1;
    }
}

void Place(SocketRequests& set, int32_t position) {
    uint32_t at = HomeOf(set.requests[position].server, set.mask);
    while (set.index[at]) at = (at + 1) & set.mask;
    set.index[at] = (uint32_t)position + 1;
}

// Room for one more request and its index entry: false when memory runs out.
bool Grow(SocketRequests& set) {
    if (set.count == set.room) {
        if (set.room > INT32_MAX / 2) return false;
        int32_t room = set.room ? set.room * 2 : 64;
        Request* grown = static_cast<Request*>(realloc(set.requests, (size_t)room * sizeof(Request)));
        if (!grown) return false;
        set.requests = grown;
        set.room = room;
    }
    if (set.index && (uint32_t)(set.count + 1) <= (set.mask + 1) / 2) return true;
    uint32_t size = set.index ? (set.mask + 1) * 2 : 128;
    uint32_t* index = static_cast<uint32_t*>(calloc(size, sizeof(uint32_t)));
    if (!index) return false;
    free(set.index);
    set.index = index;
    set.mask = size - 1;
    for (int32_t i = 0; i < set.count; i++) Place(set, i);
    return true;
}

bool Add(SocketRequests& set, const Request& request) {
    if (!Grow(set)) return false;
    set.requests[set.count] = request;
    Place(set, set.count++);
    if (request.broadcast) set.broadcasts++;
    return true;
}

void Release(SocketRequests& set) {
    free(set.requests);
    free(set.index);
    set = SocketRequests{};
}

}  // namespace

int NoteRequest(int socket, const Request& request) {
    if (socket < 1 || socket > QUERY_SOCKET_LIMIT) return 0;
    SocketRequests& set = Table[socket];
    int32_t known = Find(set, request.server);
    if (known >= 0) {
        // Asked twice in one round (a target named again): the later request counts.
        set.requests[known] = request;
        return 1;
    }
    return Add(set, request) ? 1 : 0;
}

REPLYTIE TieReply(int socket, const ServerAddress& source, int64_t arrivedNs, Request* request) {
    if (socket < 1 || socket > QUERY_SOCKET_LIMIT) return TIE_NONE;
    SocketRequests& set = Table[socket];
    if (arrivedNs < set.fromNs) return TIE_NONE;
    int32_t position = Find(set, source);
    if (position >= 0) {
        Request& asked = set.requests[position];
        if (asked.answered) return TIE_AGAIN;
        asked.answered = 1;
        *request = asked;
        return TIE_FIRST;
    }
    if (set.broadcasts == 0) return TIE_NONE;
    // The latest broadcast to the source's port that went out before it came.
    const Request* best = nullptr;
    for (int32_t i = 0; i < set.count; i++) {
        const Request& asked = set.requests[i];
        if (!asked.broadcast || asked.server.port != source.port || asked.sentNs > arrivedNs) continue;
        if (!best || asked.sentNs > best->sentNs) best = &asked;
    }
    if (!best) return TIE_NONE;
    *request = *best;
    request->server = source;
    request->broadcast = 0;
    request->answered = 1;
    // Without memory for the note, a second reply from it would count again.
    Add(set, *request);
    return TIE_FIRST;
}

void ForgetRequests(int socket, int64_t from) {
    if (socket < 1 || socket > QUERY_SOCKET_LIMIT) return;
    SocketRequests& set = Table[socket];
    // The memory stays for the next round, which asks as many as a rule.
    set.count = 0;
    set.broadcasts = 0;
    if (set.index) for (uint32_t i = 0; i <= set.mask; i++) set.index[i] = 0;
    set.fromNs = from;
}

void ForgetAllRequests() {
    for (SocketRequests& set : Table) Release(set);
}
