// SPDX-License-Identifier: GPL-2.0-or-later
// The client's query sockets: one for each round of requests, so that an
// answer is known by the socket it comes to, kept from other rounds while
// answers to their own may still come; the set the receive thread waits on.
#pragma once

#include "core/requests.h"

#include <cstdint>

// The first socket, negative until OpenQuerySocket has created it and
// again once CloseQuerySocket has closed them all: while it is open, the
// transport runs.
extern int QuerySocket;

// The set of every query socket, which the receive thread waits on.
extern int QueryWaitSet;

// Answers the window may expect at once, sized by the receive buffer the
// system granted when the first socket opened; the refresh paces its
// requests by it.
extern int32_t InFlightWindow;

// A socket is given to no other round for this long after its round's last
// request, so that a late answer is never taken for another's.
#define QUERY_SOCKET_QUIET_NS (2000LL * 1000 * 1000)

// Creates the wait set and the first socket (IPv4, port 0 of every local
// address, broadcasting allowed, a receive buffer asked large: the system
// may grant less). 1 when it is ready; 0 after showing why not (a socket
// stays open after a failed bind or option; CloseQuerySocket closes it).
int OpenQuerySocket();

// Closes every socket and the set, and forgets their requests; the count
// of dropped answers, when there were any, goes to standard error. Always
// 1. Call only once the receive thread is stopped and the refresh is
// forgotten (CloseTransport, core/refresh.h, does both in that order).
int CloseQuerySocket();

// A socket for a new round of requests to servers of family (ADDRESS_IPV4
// or ADDRESS_IPV6), taken at now: one of that family quiet for
// QUERY_SOCKET_QUIET_NS (its requests are forgotten), else a new one, else
// the one quiet longest. IPv6 sockets take IPv6 alone and are made as
// rounds need them, quietly: on a machine without IPv6 there is none. Its
// number, 1 to QUERY_SOCKET_LIMIT, of one space for both families; 0 when
// the transport is closed or no socket of the family could be made.
int TakeQuerySocket(int64_t now, int family = ADDRESS_IPV4);

// A console's socket of family (ADDRESS_IPV4 or ADDRESS_IPV6: its server's),
// taken at now: one of that family given back before (its requests
// forgotten, so that what still comes for its last console is no one's),
// else a new one in the wait set. Its number, RCON_SOCKET_FIRST on; 0 when
// the transport is closed, RCON_SOCKET_LIMIT are taken, or none can be made.
int TakeRconSocket(int64_t now, int family = ADDRESS_IPV4);

// The console is done with socket number at now: its requests are
// forgotten, and it waits for the next console. It stays open (and read)
// until CloseQuerySocket, so that no descriptor is closed under the
// receive thread.
void GiveBackRconSocket(int number, int64_t now);

// The descriptor of socket number (a query socket's or a console's), -1
// when there is none.
int QuerySocketDescriptor(int number);

// A request went out on socket number at now: it stays its round's a while longer.
void NoteQuerySend(int number, int64_t now);
