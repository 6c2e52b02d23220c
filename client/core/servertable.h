// SPDX-License-Identifier: GPL-2.0-or-later
// The servers heard from, one record per server (its latest reply) in order
// of its first arrival, found by its address and port; and the parser that
// turns a reply's text into that record. Main thread only: the main
// window's listing adds and updates, a refresh's end removes the servers
// long silent, a full refresh empties; the lists, Full Info and the
// launcher read, always by the server's address, never by a position.
#pragma once

#include "core/addressindex.h"
#include "core/ptrvector.h"
#include "protocol/netaddress.h"

#include <cstdint>
#include <cstring>

// One server variable; both texts are copies owned by the pair, made with
// it in one heap block (NewInfoPair) and freed with it.
struct InfoPair {
    char* key;
    char* value;
};
// A pair holding copies of key and value, all in one block; null when
// memory runs out.
InfoPair* NewInfoPair(const char* key, const char* value);
void ReleaseElement(InfoPair* pair);

// One player line's texts, copies owned by the entry, made with it in one
// heap block (NewPlayerEntry) and freed with it. In a record AddServer made,
// the name is Quake's text made plain (QuakePlainText); when some of it is
// drawn green (QuakeGreen), the name as the server sent it follows the
// name's NUL, one byte for each character (GREEN_NAME, NameBytes).
struct PlayerEntry {
    char* name;
    char* frags;
    char* ping;
    uint8_t missing;  // MISSING_NAME, MISSING_FRAGS, MISSING_PLAYER_PING: what the line lacked
    uint8_t green;    // GREEN_NAME: the bytes as sent follow the name
};
PlayerEntry* NewPlayerEntry(const char* name, const char* frags, const char* ping, uint8_t missing);
void ReleaseElement(PlayerEntry* entry);

// One server's numbers. -1 stands for unknown: a variable that is absent,
// empty, negative, too large for 32 bits or not a plain decimal number.
struct ServerFacts {
    int32_t players;     // player lines of the reply; 0 or more
    int32_t maxclients;  // "maxclients"
    int32_t needpass;    // "needpass": bit 1 a password to play, bit 2 one to watch
    int32_t ping;        // round trip in whole milliseconds
    const char* game;    // the Game column's text (GameText in core/serverfacts.h); never null
};

// A record AddServer made is one heap block (oneBlock): the record, both
// vectors (over their elements side by side, with no slot array), every
// pair and entry and every text but the keys most servers send (a pair
// with one of those points at the table's one copy), the Host
// and Map texts being the values of their pairs (or UnknownText). Every
// key and value, and every player's name, is Quake's text made plain
// (QuakePlainText: one character for each byte, readable), so whatever
// shows, sorts or filters a record reads plain text; the bytes the game
// draws green are kept beside the Host, Map and names only where there are
// any, right after the plain text's NUL (GREEN_HOST, GREEN_MAP, GREEN_NAME
// say so; HostBytes, MapBytes, NameBytes find them), so that a record
// without green costs nothing more. Nothing
// in it is freed or grown on its own (the vectors refuse Add), so a row
// points at its texts until the record is released; a reply whose block
// can't be had makes no record at all. The five bytes after `ping` sit in
// the padding before the next field.
struct ServerRecord {
    PtrVector<InfoPair>* info;        // "ip-address" first, then the server-info pairs in line order
    PtrVector<PlayerEntry>* players;  // one entry per player line
    char* host;                       // the Host, Map and Users column texts
    char* map;
    char* users;
    char* pingText;                   // the Ping column: ping in decimal, empty when unknown
    char* addressText;                // the Address column: address and port as FormatServerAddress prints them
    ServerAddress address;            // where the reply came from: the server itself
    int32_t ping;                     // round trip in whole milliseconds; -1 when unknown
    uint8_t missing;                  // MISSING_HOST, MISSING_MAP, MISSING_PING, MISSING_GAME: what the reply lacked
    uint8_t missed;                   // refreshes ended in a row without an answer (at most 255); 0: answered the last
    uint8_t heard;                    // 1 once it answered the refresh under way
    uint8_t unreachable;              // 1 while silent because no request to it could be sent
    uint8_t oneBlock;                 // 1: made by AddServer, all of it one block; 0: put together field by field
    uint8_t green;                    // GREEN_HOST, GREEN_MAP: the bytes as sent follow the text's NUL
    ServerFacts facts;                // the numbers the filter and the marks read, and the Game text
};
// Frees the record: its one block, or each of its vectors (with their
// elements) and texts and the record, for one put together field by field.
void ReleaseElement(ServerRecord* record);

// What a record's cells show in place of a value the reply lacked.
extern const char UnknownText[];  // "Unknow"

// The Ping cell of a server that did not answer the last refresh.
extern const char NoAnswerText[];  // "no answer"

// The Ping cell of a silent server that no request could reach.
extern const char UnreachableText[];  // "can't be reached"

// What the Ping cell of server shows: its round trip, empty when unknown,
// "no answer" while it is silent ("can't be reached" when no request to it
// could be sent).
inline const char* PingCellText(const ServerRecord* server) {
    if (server->missed) return server->unreachable ? UnreachableText : NoAnswerText;
    return server->pingText;
}

// The values a record's cells show that the reply lacked (the cell reads
// "Unknow" or is empty): the lists sort by these bits, never by the text.
#define MISSING_HOST 0x01         // ServerRecord
#define MISSING_MAP 0x02
#define MISSING_PING 0x04         // no round trip
#define MISSING_GAME 0x08         // neither game nor gamename named one
#define MISSING_NAME 0x01         // PlayerEntry
#define MISSING_FRAGS 0x02
#define MISSING_PLAYER_PING 0x04

// Which texts of a record have their bytes as sent after them, because the
// game draws some of them green (ServerRecord.green, PlayerEntry.green).
#define GREEN_HOST 0x01
#define GREEN_MAP 0x02
#define GREEN_NAME 0x01

// The bytes as sent of a text kept with them (one byte for each of its
// characters), else null: nothing in it is green.
inline const char* BytesAfter(const char* text, bool kept) { return kept ? text + strlen(text) + 1 : nullptr; }
inline const char* HostBytes(const ServerRecord* server) { return BytesAfter(server->host, server->green & GREEN_HOST); }
inline const char* MapBytes(const ServerRecord* server) { return BytesAfter(server->map, server->green & GREEN_MAP); }
inline const char* NameBytes(const PlayerEntry* player) { return BytesAfter(player->name, player->green & GREEN_NAME); }

// The records in order of their first arrival, each server once. A
// position holds only until a record is removed: whatever keeps a server
// keeps its address and finds the record with Find. The set holds its
// vector rather than being one, so that only its own calls change it and
// the address index stays in step with the records.
class ServerSet {
public:
    explicit ServerSet(int32_t initialCapacity);
    ~ServerSet();
    ServerSet(const ServerSet&) = delete;
    ServerSet& operator=(const ServerSet&) = delete;
    int32_t Count() const { return records.Count(); }
    // The record at position, or null past the end.
    ServerRecord* At(int32_t position) const { return records.At(position); }
    // Appends a record of a server not yet here; its position, or INT_MAX
    // when it could not be stored (the caller keeps it then).
    int32_t Add(ServerRecord* record);
    // Puts record, of the same server, in the place of the record at
    // position, which goes back to the caller; null when position holds no
    // record of that server (nothing changes then).
    ServerRecord* Replace(int32_t position, ServerRecord* record);
    // Releases every record; the set is empty and usable.
    int32_t Clear();
    // The position of server's record; INT_MAX when it has none.
    int32_t IndexOf(ServerAddress server) const;
    ServerRecord* Find(ServerAddress server) const {
        int32_t index = IndexOf(server);
        return index == INT_MAX ? nullptr : At(index);
    }
    // Keeps the records keep(record) is true for, in their order, and
    // releases the others.
    template <typename Keep> int32_t Retain(Keep keep) {
        int32_t kept = records.Retain(keep);
        Reindex();
        return kept;
    }

private:
    friend struct PtrVectorProbe;  // tests fill the vector near INT_MAX
    void Reindex();
    PtrVector<ServerRecord> records;
    AddressIndex positions;  // the records' positions by their address
};

extern ServerSet ServerTable;

// Turns one reply (length bytes from source) into the record of source:
// a new one at the end of ServerTable, or one that takes the place of the
// server's record of an earlier reply. The parser reads it as a text: the
// source's dotted address, a line feed and the bytes up to the first NUL,
// cut to DATAGRAM_TEXT_LIMIT with its NUL. pingMs is the round trip the
// transport measured, -1 when the reply could not be matched to a request.
// The record is heard and missed nothing. The record's position, for its
// row; INT_MAX when it has no row to be shown (memory ran out; an earlier
// record of the server then stays as it was). The record it replaced goes
// to *replaced (null when there was none), the caller's to release once
// nothing points at its texts; with replaced null it is released here.
// The caller keeps the bytes.
int32_t AddServer(const char* bytes, size_t length, ServerAddress source, int32_t pingMs,
                  ServerRecord** replaced = nullptr);

// Records of the server list, its own limit: answers of new servers past
// it are dropped and counted (the servers listed still update).
#define REFRESH_ROW_LIMIT 65535

// A server's status reply into ServerTable: the first answer from its
// address and port in this refresh (or any answer to a lone query, with
// always) becomes its record (a new one, or in place of its earlier
// record, which goes to *replaced as AddServer says), whose position is
// returned; a later one is passed over (its record was heard already), and
// a new server past REFRESH_ROW_LIMIT records is dropped and counted:
// INT_MAX for both (and when memory runs out).
int32_t AddServerAnswer(const char* bytes, size_t length, ServerAddress source, int32_t pingMs, bool always,
                        ServerRecord** replaced = nullptr);

// What a refresh's end makes of a server: one that answered it stays
// listed as it is; one silent is greyed, and gone once it has been silent
// two refreshes in a row, unless kept (a favourite), which stays greyed for
// as long as it is one. The one rule for when a server goes.
enum SILENCE { SILENCE_LISTED, SILENCE_GREYED, SILENCE_GONE };
SILENCE SilenceOf(const ServerRecord* server, bool kept);

// A record for a server never heard from that is listed all the same (a
// favourite): its address for its host, nothing known of its map and
// players, silent since the refresh that just ended (unreachable when no
// request could be sent to it). Its position in ServerTable, or INT_MAX
// when memory ran out (a record made then stays, unlisted, as any that
// memory could not complete).
int32_t AddSilentServer(ServerAddress server, bool unreachable);

// A refresh that keeps the records begins: none has been heard in it yet.
void BeginServerRefresh();

// That refresh has ended and server was not heard in it: it has missed one
// more refresh and has no round trip now (its Ping is unknown and sorts
// last, the filter's Ping under hides it).
void MarkServerSilent(ServerRecord* server, bool unreachable = false);

// Splits text (cut apart in place) into the "ip-address" pair, the
// server-info pairs and the player entries. 1 when the server-info line was
// reached and split, 0 when the text ended before it; whatever was read
// before stays in the vectors.
int ParseStatusReply(char* text, PtrVector<InfoPair>* info, PtrVector<PlayerEntry>* players);

// Index of the first pair whose key equals key, ASCII letters compared
// without regard to case; INT_MAX when there is none (or info is null).
int32_t FindInfo(const PtrVector<InfoPair>* info, const char* key);
