// SPDX-License-Identifier: GPL-2.0-or-later
// The request table: per query socket, the requests sent on it in its
// present round, found by whom they asked through the address index.
#include "core/requests.h"

#include "core/addressindex.h"

#include <climits>
#include <cstdlib>

namespace {

struct SocketRequests {
    Request* requests = nullptr;  // in the order they went out
    int32_t count = 0;
    int32_t room = 0;
    AddressIndex index = {};      // the requests by whom they asked
    int32_t broadcasts = 0;       // requests with broadcast set
    int64_t fromNs = 0;           // when the socket was given to its present round
};
SocketRequests Table[SOCKET_NUMBER_LIMIT + 1];

const ServerAddress* AskedAt(const void* owner, uint32_t position) {
    return &static_cast<const SocketRequests*>(owner)->requests[position].server;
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
    return AddressIndexReserve(&set.index, (uint32_t)set.count + 1);
}

bool Add(SocketRequests& set, const Request& request) {
    if (!set.index.addressAt) AddressIndexInit(&set.index, AskedAt, &set);
    if (!Grow(set)) return false;
    set.requests[set.count] = request;
    AddressIndexInsert(&set.index, (uint32_t)set.count++);  // room was made above
    if (request.broadcast) set.broadcasts++;
    return true;
}

void Release(SocketRequests& set) {
    free(set.requests);
    AddressIndexFree(&set.index);
    set = SocketRequests{};
}

}  // namespace

int NoteRequest(int socket, const Request& request) {
    if (socket < 1 || socket > SOCKET_NUMBER_LIMIT) return 0;
    SocketRequests& set = Table[socket];
    int32_t known = set.index.addressAt ? AddressIndexFind(&set.index, request.server) : -1;
    if (known >= 0) {
        // Asked twice in one round (a target named again): the later request counts.
        set.requests[known] = request;
        return 1;
    }
    return Add(set, request) ? 1 : 0;
}

REPLYTIE TieReply(int socket, const ServerAddress& source, int64_t arrivedNs, Request* request) {
    if (socket < 1 || socket > SOCKET_NUMBER_LIMIT) return TIE_NONE;
    SocketRequests& set = Table[socket];
    if (arrivedNs < set.fromNs) return TIE_NONE;
    int32_t position = set.index.addressAt ? AddressIndexFind(&set.index, source) : -1;
    if (position >= 0) {
        Request& asked = set.requests[position];
        if (asked.kind == REQUEST_RCON) {
            asked.answered = 1;
            *request = asked;
            return TIE_OUTPUT;
        }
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
        // A broadcast is IPv4's: it is answered by IPv4 servers alone.
        if (!asked.broadcast || asked.server.family != source.family || asked.server.port != source.port ||
            asked.sentNs > arrivedNs)
            continue;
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
    if (socket < 1 || socket > SOCKET_NUMBER_LIMIT) return;
    SocketRequests& set = Table[socket];
    // The requests' memory stays for the next round, which asks as many as a rule.
    set.count = 0;
    set.broadcasts = 0;
    if (set.index.addressAt) AddressIndexRebuild(&set.index, 0);
    set.fromNs = from;
}

void ForgetAllRequests() {
    for (SocketRequests& set : Table) Release(set);
}
