// SPDX-License-Identifier: GPL-2.0-or-later
// The servers that answered the latest refresh, one record per reply in order
// of arrival, and the parser that turns a reply's text into that record.
// Main thread only: the datagram handler adds, a refresh empties, the lists,
// Full Info and the launcher read.
#pragma once

#include "core/ptrvector.h"

#include <cstdint>

// One server variable; both texts are heap copies owned by the pair.
struct InfoPair {
    char* key;
    char* value;
};
void ReleaseElement(InfoPair* pair);

// One player line's texts as they arrived, heap copies owned by the entry.
struct PlayerEntry {
    char* name;
    char* frags;
    char* ping;
};
void ReleaseElement(PlayerEntry* entry);

// Every record in the table has both vectors. The five column texts are set
// once the record has its row; a record whose texts could not be allocated
// stays in the table (owned, released by Clear) without a row.
struct ServerRecord {
    PtrVector<InfoPair>* info;        // "ip-address" first, then the server-info pairs in line order
    PtrVector<PlayerEntry>* players;  // one entry per player line
    char* host;                       // the Host, Map and Users column texts
    char* map;
    char* users;
    unsigned short port;              // the reply's source port in host order; 0 when unknown
    int32_t ping;                     // round trip in whole milliseconds; -1 when unknown
    char* address;                    // the Address column: "a.b.c.d:port" (no port when unknown)
    char* pingText;                   // the Ping column: ping in decimal, empty when unknown
};
void ReleaseElement(ServerRecord* record);

// The server index of a record is its position here.
extern PtrVector<ServerRecord> ServerTable;

// Turns one DatagramText ("address\ntext", at most 2047 characters) into a
// record at the end of ServerTable and has the server list show its row.
// pingMs is the round trip the transport measured, -1 when the reply could
// not be matched to a request. Cuts text apart in place; the caller keeps
// ownership and frees it after.
void AddServer(char* text, unsigned short sourcePort, int32_t pingMs);

// Splits text (cut apart in place) into the "ip-address" pair, the
// server-info pairs and the player entries. 1 when the server-info line was
// reached and split, 0 when the text ended before it; whatever was read
// before stays in the vectors.
int ParseStatusReply(char* text, PtrVector<InfoPair>* info, PtrVector<PlayerEntry>* players);

// Index of the first pair whose key equals key, ASCII letters compared
// without regard to case; INT_MAX when there is none (or info is null).
int32_t FindInfo(const PtrVector<InfoPair>* info, const char* key);
