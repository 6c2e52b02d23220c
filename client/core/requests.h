// SPDX-License-Identifier: GPL-2.0-or-later
// The requests out: every request sent is kept with what it asked, of whom,
// in which refresh and round, when, and on which query socket, until that
// socket is given to another round. A reply is tied to the request it
// answers by the socket it came to and its source, never by its word.
// Main thread only.
#pragma once

#include "protocol/netaddress.h"

#include <cstdint>

// Query sockets at most, numbered 1 to QUERY_SOCKET_LIMIT: the table keeps
// a set of requests for each; a round that finds them all held takes the
// one quiet longest (core/querysocket.h).
#define QUERY_SOCKET_LIMIT 128

// The consoles' sockets, numbered after the query sockets: each RCon
// console has one of its own (core/querysocket.h), never given to a round.
#define RCON_SOCKET_LIMIT 16
#define RCON_SOCKET_FIRST (QUERY_SOCKET_LIMIT + 1)
#define SOCKET_NUMBER_LIMIT (QUERY_SOCKET_LIMIT + RCON_SOCKET_LIMIT)

// What a request asked.
#define REQUEST_STATUS 1
#define REQUEST_RCON 2  // a console's command: every print datagram from its server is its output

struct Request {
    ServerAddress server;  // whom it asked: a server, or a broadcast address
    uint32_t refresh;      // the refresh it belongs to; 0 outside any
    int64_t sentNs;        // the clock just before it went out
    uint8_t kind;          // REQUEST_STATUS, REQUEST_RCON
    uint8_t round;         // 0: the first request, then each repeat's round
    uint8_t broadcast;     // asked every server that hears it
    uint8_t answered;      // a reply was tied to it (an entry made for a server that answered a broadcast is too)
};

// Keeps request, sent on query socket number: 1; 0 when memory ran out
// (its answer then matches no request, and lists with no round trip).
int NoteRequest(int socket, const Request& request);

// What a reply is to the requests.
enum REPLYTIE {
    TIE_NONE,    // no request of that socket went to its source (nor a broadcast to its port)
    TIE_FIRST,   // the first reply to its request: *request is that request
    TIE_AGAIN,   // its request (or that broadcast, for this source) was answered already
    TIE_OUTPUT,  // one datagram of an rcon request's output, as every one from its server is
};

// Ties the reply from source that came to query socket number at arrivedNs
// to its request: the request to source on that socket, else that socket's
// broadcast to source's port (the answering server is then noted, so that
// its second reply is known). A reply that came before the socket was
// given to its present round belongs to none of its requests. A console's
// socket holds only its latest rcon request: what comes to it from that
// server is TIE_OUTPUT, anything else TIE_NONE.
REPLYTIE TieReply(int socket, const ServerAddress& source, int64_t arrivedNs, Request* request);

// Socket number is given to a new round at from: its requests are forgotten.
void ForgetRequests(int socket, int64_t from);

// Every request is forgotten, its memory freed (the sockets' close).
void ForgetAllRequests();
