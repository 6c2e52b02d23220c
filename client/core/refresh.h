// SPDX-License-Identifier: GPL-2.0-or-later
// A refresh: its targets (one record per address and port, in the address
// index, that also knows who answered), the slots that pace the requests, the
// repeats, the round trips, and the end of the refresh; and one server
// asked now, outside a refresh. Main thread only.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstdint>

// The monotonic clock in nanoseconds, as arrivals and requests are stamped.
int64_t MonotonicNs();

// The window that gets ID_SEND_TIMER and UM_REFRESHDONE (StartReceiver
// sets it as the main window opens; CloseTransport forgets it).
void AttachRefreshWindow(HWND window);
void DetachRefreshWindow();

// Keeps ServerTable (a refresh updates its records) with none of its
// records heard yet, takes over the lone queries still unanswered, then
// starts sending the status request to every configured address on every
// port (ports outer, addresses inner; an address and port named twice is
// one target, asked once), each round of requests from a socket of its
// own. The first slice goes out at once; the rest follow as answers are
// listed or their slots time out, so the window lists while requests still
// go out. A request to a configured address that can't be sent shows "Bad
// host lookup." (no slice goes out while that box is open) and the others
// still go out; IPv6 addresses go out from IPv6 sockets of their own, and
// one that can't be asked for want of IPv6 is only counted
// (RefreshUnaskedIPv6Count). Never waits for replies. For a refresh that starts over
// the caller empties the table and the lists before, in one step.
void RefreshServers();

// The number of the refresh begun last; UM_REFRESHDONE carries the number
// of the refresh that ended in mp1, so that the end of one replaced by a
// newer refresh before its message was handled is known as stale.
ULONG CurrentRefresh();

// Forgets the refresh under way: nothing more is sent, no end is told.
void CancelRefresh();

// Forgets the servers asked outside a refresh and their ends (the close).
void ForgetQueries();

// The transport's close, once the receive thread is stopped: forgets the
// refresh and the lone queries, the window, then closes the query sockets
// (CloseQuerySocket). Always 1.
int CloseTransport();

// True from the start of a refresh until its end is told: the refresh
// timer lets it end rather than start another over it.
bool RefreshUnderWay();

// Servers of the refresh under way (named by a source, the favourites or
// the user, not by the configuration) whose request could not be sent.
int32_t RefreshUnreachableCount();

// IPv6 servers of the refresh under way (configured ones too) that could
// not be asked: no IPv6 socket could be made, or the send found no route.
// Counted apart from RefreshUnreachableCount, and never shown in a box.
int32_t RefreshUnaskedIPv6Count();

// True when the request to server could not be sent, in the refresh under
// way or the latest (or as a lone query that ended so).
bool ServerUnreachable(const ServerAddress& server);

// The targets of the refresh under way so far (configured and named by
// sources, broadcast addresses included); 0 when none runs.
int32_t RefreshTargetCount();

// Adds server to the running refresh's targets: it is asked once, in its
// turn after those named before it, with the same slots, repeats and round
// trip as a configured one. 1 when it is a target (also when it was one
// already); 0 when no refresh runs, its end was told, or memory ran out.
int AddRefreshTarget(ServerAddress server);

// Asks server now, outside a refresh: while one runs it joins its targets
// (AddRefreshTarget); otherwise its status request goes out at once,
// repeated as a refresh repeats, and its answer becomes an Answer like any
// (outside set). A refresh that begins meanwhile takes it over as one of
// its targets. One that stays silent ends once its last request has had
// the refresh's end wait: UM_QUERYDONE goes to the window, which takes the
// ends with TakeQueryEnd. 1 when it is asked; 0 when the transport is
// closed or memory ran out.
int QueryServer(ServerAddress server);

// The next lone query that ended silent: 1 with *server (and *unreachable
// when its request could not be sent); 0 when none is left.
int TakeQueryEnd(ServerAddress* server, bool* unreachable);

// A source that may still name targets holds the refresh's end, and lets
// go once it has named them all or given up. A new refresh forgets the
// holds of the one before.
void HoldRefreshEnd();
void ReleaseRefreshEnd();

// An answer taken from the hand-over, tied to the request it answers (by
// the socket it came to and its source), with that request's round trip in
// whole milliseconds. The caller owns bytes and frees them. What comes to a
// console's socket is of kind REQUEST_RCON: output of its latest request,
// or, answering none, passed over (again), never read as a status reply.
struct Answer {
    char* bytes;
    uint32_t length;
    ServerAddress source;
    int32_t pingMs;   // -1 when it answers no request (a server answering from another of its addresses)
    uint8_t kind;     // the request's kind (core/requests.h); 0 when it answers none
    bool again;       // its request was answered already: never a second row, never a Ping
    bool outside;     // it answers a lone query (QueryServer), not a refresh's request
    int socket;       // the socket it came to (its number, core/querysocket.h)
};

// One turn of the window's listing: answers are taken for a few
// milliseconds at most, and freed slots go back to work meanwhile.
struct ListingTurn {
    int64_t startNs;
    int32_t taken;
    bool over;
};

// BeginListing starts a turn; NextAnswer gives the next waiting answer
// (1), or 0 when none waits, the turn's time is used up or the socket was
// closed meanwhile. EndListing sends the next requests, keeps the send
// timer running while requests or answers are left for the next turn, and
// posts UM_REFRESHDONE to the window once the refresh has ended. The main
// window runs a turn for every UM_DATAGRAM and ID_SEND_TIMER.
void BeginListing(ListingTurn* turn);
int NextAnswer(ListingTurn* turn, Answer* answer);
void EndListing(ListingTurn* turn);

// The next waiting answer with its round trip noted, outside a turn: 1
// with *answer; 0 when none waits.
int TakeAnswer(Answer* answer);
