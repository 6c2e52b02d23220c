// SPDX-License-Identifier: GPL-2.0-or-later
// The readers of masters' answers and server lists, and the rules of what a
// source may name; see serverlist.h.
#include "core/serverlist.h"
#include "protocol/masterwire.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Both tables hold at most LIST_SERVER_LIMIT keys, so they stay half empty.
const uint32_t TableSlots = 1u << 17;

// Multiplying spreads the key into the product's high bits, and the shift by 47 keeps the top 17
// of 64, just enough to number 1 << 17 slots. The shift and TableSlots must change together.
uint32_t Slot(uint64_t key) { return (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 47) & (TableSlots - 1); }

// Runs on the first server that passes the entry rules, so a list that takes none never pays for
// the tables, 1 MiB each. Both are made or neither, which is why testing seen alone is enough.
bool MakeTables(SERVERLIST* list) {
    if (list->seen) return true;
    list->seen = static_cast<uint64_t*>(calloc(TableSlots, sizeof(uint64_t)));
    list->ports = static_cast<uint64_t*>(calloc(TableSlots, sizeof(uint64_t)));
    if (list->seen && list->ports) return true;
    free(list->seen);
    free(list->ports);
    list->seen = list->ports = nullptr;
    return false;
}

// The slot holding key, or the empty slot where it would go. Keys are never
// 0: the entry rules refuse every address of 0.0.0.0/8.
uint64_t* FindKey(uint64_t* table, uint64_t key, uint64_t mask) {
    // Linear probing that wraps at the table's end. It stops only at a match or an empty slot, so
    // a table must never fill up. The mask picks the bits that are compared, while the hash uses
    // the whole key: bits outside the mask must be 0 in key.
    for (uint32_t at = Slot(key);; at = (at + 1) & (TableSlots - 1))
        if (table[at] == 0 || (table[at] & mask) == key) return &table[at];
}

// Room goes 256, 512 and so on to 32768, then 65535 rather than 65536. At the limit it returns
// true without making room, so the caller must test the count against LIST_SERVER_LIMIT first. A
// failed realloc leaves the old array in place.
bool Grow(SERVERLIST* list) {
    if (list->count < list->room) return true;
    int room = list->room ? list->room * 2 : 256;
    if (room > LIST_SERVER_LIMIT) room = LIST_SERVER_LIMIT;
    void* grown = realloc(list->servers, sizeof(ServerAddress) * (size_t)room);
    if (!grown) return false;
    list->servers = static_cast<ServerAddress*>(grown);
    list->room = room;
    return true;
}

void Drop(SERVERLIST* list, LISTDROP reason, uint32_t count = 1) { list->dropped[reason] += count; }

void AddEntries(const unsigned char* at, size_t length, SERVERLIST* list, const SOURCEFILTER& filter) {
    // An entry is four address bytes and two port bytes, both kept in network order; memcpy is
    // used because entries need not be aligned. 14 bytes give two entries and leave 2 over, which
    // count as one partial entry.
    for (; length >= MASTER_ENTRY_LENGTH; at += MASTER_ENTRY_LENGTH, length -= MASTER_ENTRY_LENGTH) {
        ServerAddress server;
        memcpy(&server.ip, at, 4);
        memcpy(&server.port, at + 4, 2);
        ListAdd(list, server, filter);
    }
    if (length > 0) Drop(list, DROP_PARTIAL_ENTRY);
}

// Where a master's answer's entries begin, or 0 when data is no answer.
size_t AnswerHeaderLength(const unsigned char* data, size_t length) {
    const char* header = MASTER_ANSWER;
    if (length >= MASTER_ANSWER_LENGTH && memcmp(data, header, MASTER_ANSWER_LENGTH) == 0)
        return MASTER_ANSWER_LENGTH;
    // The same header without its leading marker bytes.
    size_t bare = MASTER_ANSWER_LENGTH - MASTER_MARKER_LENGTH;
    if (length >= bare && memcmp(data, header + MASTER_MARKER_LENGTH, bare) == 0) return bare;
    return 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// Line numbers start at 1, so 0 can mean that no line was refused yet; later refusals leave the
// first number alone.
void RefuseLine(SERVERLIST* list, LISTDROP reason, uint32_t number) {
    Drop(list, reason);
    if (!list->firstBadLine) list->firstBadLine = number;
}

// One line of a text list, its line end and blanks already cut off.
void ParseTextLine(const char* line, size_t length, uint32_t number, SERVERLIST* list, const SOURCEFILTER& filter,
                   PFNLISTRESOLVE resolve, void* context) {
    char host[LIST_HOST_LIMIT + 1];
    ServerAddress server;
    unsigned short port = 0;
    LISTDROP bad = ParseHostPort(line, length, SERVER_PORT, host, sizeof host, &port);
    if (bad != DROP_COUNT) {
        RefuseLine(list, bad, number);
        return;
    }
    // A written port of 0 gets this far and is dropped by ListAdd as DROP_PORT_ZERO, not as a bad
    // line.
    server.port = htons(port);
    // Digits and dots only: a dotted address or nothing, never a name to
    // look up (a resolver would read "1.2" as an address of its own).
    if (strspn(host, "0123456789.") == strlen(host)) {
        in_addr address;
        if (inet_pton(AF_INET, host, &address) != 1) {
            RefuseLine(list, DROP_BAD_LINE, number);
            return;
        }
        server.ip = address.s_addr;
    } else if (!resolve || !resolve(context, host, &server.ip)) {
        // The line itself is well formed, so it is counted without becoming firstBadLine.
        Drop(list, DROP_UNRESOLVED);
        return;
    }
    ListAdd(list, server, filter);
}

bool IsTextByte(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

LISTDROP ParseHostPort(const char* text, size_t length, unsigned short defaultPort, char* host, size_t hostSize,
                       unsigned short* port) {
    // The first colon splits host from port. A second one lands among the digits, so "a:1:2" gives
    // DROP_BAD_PORT.
    const char* colon = static_cast<const char*>(memchr(text, ':', length));
    size_t hostLength = colon ? (size_t)(colon - text) : length;
    // The 6 is a colon and five digits. This comes before the other tests, so an overlong line is
    // reported as such whatever it contains.
    if (length > LIST_HOST_LIMIT + 6) return DROP_LONG_LINE;
    if (hostLength == 0 || hostLength > LIST_HOST_LIMIT || hostLength >= hostSize) return DROP_BAD_LINE;
    for (size_t i = 0; i < hostLength; i++)
        if (!IsHostChar(text[i])) return DROP_BAD_LINE;
    unsigned long number = defaultPort;
    if (colon) {
        size_t digits = length - hostLength - 1;
        // Five digits at most keep number within 99999, so it can't overflow before the range
        // test. "host:" has no digits and is refused.
        if (digits == 0 || digits > 5) return DROP_BAD_PORT;
        number = 0;
        for (size_t i = 0; i < digits; i++) {
            char c = colon[1 + i];
            if (c < '0' || c > '9') return DROP_BAD_PORT;
            number = number * 10 + (unsigned long)(c - '0');
        }
        if (number > 65535) return DROP_BAD_PORT;
    }
    // host and port are written only on success; after a refusal they hold whatever they held
    // before.
    memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    *port = (unsigned short)number;
    return DROP_COUNT;
}

bool IsServerListUrl(const char* text) {
    for (const char* scheme : {"http://", "https://", "file://"}) {
        size_t length = strlen(scheme);
        if (strncasecmp(text, scheme, length) == 0 && text[length] != '\0') return true;
    }
    return false;
}

void ListFree(SERVERLIST* list) {
    free(list->servers);
    free(list->seen);
    free(list->ports);
    *list = SERVERLIST{};
}

// The hash tables stay behind, so a server already handed over still counts as repeated until
// ListFree. The returned pointer is null if the list never held a server.
ServerAddress* ListTakeServers(SERVERLIST* list, int* count) {
    ServerAddress* servers = list->servers;
    *count = list->count;
    list->servers = nullptr;
    list->count = list->room = 0;
    return servers;
}

LISTDROP CheckServerAddress(const ServerAddress& server, const SOURCEFILTER& filter) {
    // The range tests shift the host-order value, while the filter's broadcast addresses are
    // compared in network order with server.ip.
    uint32_t ip = ntohl(server.ip);
    if (server.port == 0) return DROP_PORT_ZERO;
    if ((ip >> 24) == 0) return DROP_THIS_NETWORK;
    if (ip == 0xFFFFFFFFu) return DROP_BROADCAST;
    for (int i = 0; i < filter.broadcastCount; i++)
        if (filter.broadcasts[i] == server.ip) return DROP_BROADCAST;
    if ((ip >> 28) == 0xE) return DROP_MULTICAST;
    if ((ip >> 28) == 0xF) return DROP_RESERVED;
    if ((ip >> 16) == 0xA9FE) return DROP_LINK_LOCAL;
    if ((ip >> 24) == 127 && !filter.loopbackAllowed) return DROP_LOOPBACK;
    return DROP_COUNT;
}

// Every test that can refuse comes before the first write to the tables or the array, so a refused
// server leaves only its drop count, under the first reason that applies.
int ListAdd(SERVERLIST* list, const ServerAddress& server, const SOURCEFILTER& filter) {
    LISTDROP reason = CheckServerAddress(server, filter);
    if (reason != DROP_COUNT) {
        Drop(list, reason);
        return 0;
    }
    if (!MakeTables(list)) {
        Drop(list, DROP_NO_MEMORY);
        return 0;
    }
    uint64_t key = ServerAddressKey(server);
    uint64_t* seen = FindKey(list->seen, key, ~0ull);
    if (*seen) {
        Drop(list, DROP_REPEATED);
        return 0;
    }
    // Placed after the repeat test, so a known server named again in a full list counts as
    // repeated. This limit also keeps the tables from filling, which FindKey needs to finish.
    if (list->count >= LIST_SERVER_LIMIT) {
        Drop(list, DROP_TOO_MANY);
        return 0;
    }
    // A ports slot holds the address in its high half and the number of its ports taken in the low
    // half. An empty slot reads as 0 ports; the 65th port of an address is refused.
    uint64_t* ports = FindKey(list->ports, (uint64_t)server.ip << 32, 0xFFFFFFFF00000000ull);
    if ((*ports & 0xFFFFFFFFu) >= LIST_PORT_LIMIT) {
        Drop(list, DROP_TOO_MANY_PORTS);
        return 0;
    }
    if (!Grow(list)) {
        Drop(list, DROP_NO_MEMORY);
        return 0;
    }
    *seen = key;
    *ports = ((uint64_t)server.ip << 32) | ((*ports & 0xFFFFFFFFu) + 1);
    list->servers[list->count++] = server;
    return 1;
}

int ParseMasterAnswer(const unsigned char* data, size_t length, SERVERLIST* list, const SOURCEFILTER& filter) {
    size_t header = AnswerHeaderLength(data, length);
    // An answer with a header and no entries still returns 1.
    if (header == 0) return 0;
    AddEntries(data + header, length - header, list, filter);
    return 1;
}

void ParseTextList(const char* body, size_t length, SERVERLIST* list, const SOURCEFILTER& filter,
                   PFNLISTRESOLVE resolve, void* context) {
    uint32_t number = 0;
    size_t at = 0;
    while (at < length) {
        const char* line = body + at;
        const char* end = static_cast<const char*>(memchr(line, '\n', length - at));
        size_t lineLength = end ? (size_t)(end - line) : length - at;
        // Moves on before the trimming below shortens lineLength. The last line may lack a line
        // feed.
        at += lineLength + (end ? 1 : 0);
        // Blank and comment lines are numbered too, so firstBadLine matches the line's place in
        // the text.
        number++;
        // The CR goes first, since blanks may stand before it. The marks tested below may
        // therefore follow leading blanks.
        if (lineLength > 0 && line[lineLength - 1] == '\r') lineLength--;
        while (lineLength > 0 && IsBlank(line[lineLength - 1])) lineLength--;
        while (lineLength > 0 && IsBlank(*line)) line++, lineLength--;
        if (lineLength == 0 || *line == '#' || *line == ';') continue;
        ParseTextLine(line, lineLength, number, list, filter, resolve, context);
    }
}

void ParseBinaryList(const unsigned char* body, size_t length, SERVERLIST* list, const SOURCEFILTER& filter) {
    AddEntries(body, length, list, filter);
}

LISTFORMAT TellListFormat(const unsigned char* body, size_t length) {
    if (AnswerHeaderLength(body, length)) return LIST_MASTER;
    size_t i = 0;
    while (i < length && IsTextByte(body[i])) i++;
    // An empty body ends here as text and adds nothing. Bare entries whose bytes all happen to be
    // printable are read as text too.
    if (i == length) return LIST_TEXT;
    return length % MASTER_ENTRY_LENGTH == 0 ? LIST_BINARY : LIST_UNKNOWN;
}

LISTFORMAT ParseServerList(const unsigned char* body, size_t length, SERVERLIST* list, const SOURCEFILTER& filter,
                           PFNLISTRESOLVE resolve, void* context) {
    LISTFORMAT format = TellListFormat(body, length);
    switch (format) {
    // The result can be ignored: TellListFormat has already found the header by the same test.
    case LIST_MASTER: ParseMasterAnswer(body, length, list, filter); break;
    case LIST_TEXT: ParseTextList(reinterpret_cast<const char*>(body), length, list, filter, resolve, context); break;
    case LIST_BINARY: ParseBinaryList(body, length, list, filter); break;
    case LIST_UNKNOWN: break;
    }
    return format;
}

const char* ListDropText(LISTDROP reason) {
    switch (reason) {
    case DROP_LONG_LINE: return "line too long";
    case DROP_BAD_LINE: return "bad line";
    case DROP_BAD_PORT: return "bad port";
    case DROP_UNRESOLVED: return "host not found";
    case DROP_PARTIAL_ENTRY: return "partial entry";
    case DROP_PORT_ZERO: return "port 0";
    case DROP_THIS_NETWORK: return "this network";
    case DROP_BROADCAST: return "broadcast";
    case DROP_MULTICAST: return "multicast";
    case DROP_RESERVED: return "reserved";
    case DROP_LINK_LOCAL: return "link-local";
    case DROP_LOOPBACK: return "loopback";
    case DROP_REPEATED: return "repeated";
    case DROP_TOO_MANY: return "too many servers";
    case DROP_TOO_MANY_PORTS: return "too many ports";
    case DROP_NO_MEMORY: return "out of memory";
    // Not a reason but the value for "nothing wrong", so it yields the empty string.
    case DROP_COUNT: break;
    }
    return "";
}
