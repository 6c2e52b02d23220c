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

// Key reader for the seen index, which stores only positions in servers; a position must be below
// count for its key to mean anything.
const ServerAddress* ServerAt(const void* owner, uint32_t position) {
    return &static_cast<const SERVERLIST*>(owner)->servers[position];
}

const ServerAddress* HostAt(const void* owner, uint32_t position) {
    return &static_cast<const SERVERLIST*>(owner)->hosts[position].address;
}

// The indexes read their keys from the list itself, wherever it lies now.
void OwnIndexes(SERVERLIST* list) {
    // Set again on each ListAdd, before any lookup: a SERVERLIST copied or moved to another place
    // would otherwise leave owner pointing at the old one.
    list->seen.addressAt = ServerAt;
    list->seen.owner = list;
    list->hostIndex.addressAt = HostAt;
    list->hostIndex.owner = list;
}

// The host of address (its port 0), made when it is new; null when memory
// runs out.
LISTHOST* HostOf(SERVERLIST* list, ServerAddress address) {
    // With the port cleared, servers on one IP address share one host entry whatever their ports,
    // which is what lets ListAdd count ports per host.
    address.port = 0;
    int32_t found = AddressIndexFind(&list->hostIndex, address);
    if (found >= 0) return &list->hosts[found];
    if (list->hostCount == list->hostRoom) {
        int room = list->hostRoom ? list->hostRoom * 2 : 256;
        // The result goes to a separate pointer first, so a failed realloc leaves the old array
        // and hostRoom valid. Room runs 256, 512, 1024 and so on.
        void* grown = realloc(list->hosts, sizeof(LISTHOST) * (size_t)room);
        if (!grown) return nullptr;
        list->hosts = static_cast<LISTHOST*>(grown);
        list->hostRoom = room;
    }
    // Index room is secured before the host is written and counted, so a failure here leaves
    // hostCount unchanged.
    if (!AddressIndexReserve(&list->hostIndex, (uint32_t)list->hostCount + 1)) return nullptr;
    LISTHOST* host = &list->hosts[list->hostCount];
    *host = LISTHOST{address, 0};
    // The index is given only a position and reads the key through HostAt, so the entry must
    // already be written there. The position passed is the count before the increment.
    AddressIndexInsert(&list->hostIndex, (uint32_t)list->hostCount++);
    return host;
}

// Makes room for one more server, doubling up to LIST_SERVER_LIMIT. The caller must have checked
// count against that limit first: at the limit room can't rise, and true would come back without a
// free slot.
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

// Reads packed entries of four address bytes and two port bytes, both left in network order. They
// are copied out with memcpy because an entry may start at an unaligned address.
void AddEntries(const unsigned char* at, size_t length, SERVERLIST* list, const SOURCEFILTER& filter) {
    for (; length >= MASTER_ENTRY_LENGTH; at += MASTER_ENTRY_LENGTH, length -= MASTER_ENTRY_LENGTH) {
        uint32_t ip;
        uint16_t port;
        memcpy(&ip, at, 4);
        memcpy(&port, at + 4, 2);
        ListAdd(list, ServerAddressV4(ip, port), filter);
    }
    // Leftover bytes too few for an entry count as one partial entry, however many they are.
    if (length > 0) Drop(list, DROP_PARTIAL_ENTRY);
}

// Where a master's answer's entries begin, or 0 when data is no answer.
size_t AnswerHeaderLength(const unsigned char* data, size_t length) {
    const char* header = MASTER_ANSWER;
    if (length >= MASTER_ANSWER_LENGTH && memcmp(data, header, MASTER_ANSWER_LENGTH) == 0)
        return MASTER_ANSWER_LENGTH;
    // The answer is also taken without its leading marker: the same header is compared from just
    // past the marker, and the shorter length is returned so entries start at the right byte.
    size_t bare = MASTER_ANSWER_LENGTH - MASTER_MARKER_LENGTH;
    if (length >= bare && memcmp(data, header + MASTER_MARKER_LENGTH, bare) == 0) return bare;
    return 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void RefuseLine(SERVERLIST* list, LISTDROP reason, uint32_t number) {
    Drop(list, reason);
    // Line numbers start at 1, so 0 means no bad line yet. Only lines the parse refuses get here;
    // unresolved names and addresses refused by ListAdd are counted without a line number.
    if (!list->firstBadLine) list->firstBadLine = number;
}

// One line of a text list, its line end and blanks already cut off.
void ParseTextLine(const char* line, size_t length, uint32_t number, SERVERLIST* list, const SOURCEFILTER& filter,
                   PFNLISTRESOLVE resolve, void* context) {
    AddressText parsed;
    LISTDROP bad = ParseListEntry(line, length, SERVER_PORT, &parsed);
    if (bad != DROP_COUNT) {
        RefuseLine(list, bad, number);
        return;
    }
    ServerAddress server = parsed.address;
    // A numeric address skips the resolver. Without a resolver every name is dropped as
    // unresolved.
    if (parsed.kind == ADDRESS_TEXT_NAME && (!resolve || !resolve(context, parsed, &server))) {
        Drop(list, DROP_UNRESOLVED);
        return;
    }
    ListAdd(list, server, filter);
}

bool IsTextByte(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

LISTDROP ParseListEntry(const char* text, size_t length, unsigned short defaultPort, AddressText* parsed) {
    // The six extra characters leave room for a colon and a five-digit port, as in ":65535".
    // DROP_COUNT, returned further down, stands for an accepted entry.
    if (length > LIST_HOST_LIMIT + 6) {
        *parsed = AddressText{};
        return DROP_LONG_LINE;
    }
    switch (ParseAddressText(text, length, htons(defaultPort), 0, parsed)) {
    case ADDRESS_TEXT_NUMERIC:
    case ADDRESS_TEXT_NAME: return DROP_COUNT;
    case ADDRESS_TEXT_BAD_PORT: return DROP_BAD_PORT;
    default: return DROP_BAD_LINE;
    }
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
    AddressIndexFree(&list->seen);
    free(list->hosts);
    AddressIndexFree(&list->hostIndex);
    *list = SERVERLIST{};
}

namespace {

// IPv6's counterparts of the IPv4 rules: the unspecified address ::,
// multicast ff00::/8, link-local fe80::/10 (a zone, which would say on
// which link, is refused by the parse already) and loopback ::1. An
// IPv4-mapped address was made that IPv4 address by the parse.
LISTDROP CheckIPv6Address(const ServerAddress& server, const SOURCEFILTER& filter) {
    static const uint8_t Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const uint8_t Unspecified[16] = {};
    if (memcmp(server.ip, Unspecified, 16) == 0) return DROP_THIS_NETWORK;
    if (server.ip[0] == 0xFF) return DROP_MULTICAST;
    // The mask keeps the top two bits of the second byte, so 0x80 to 0xBF match: fe80 through
    // febf.
    if (server.ip[0] == 0xFE && (server.ip[1] & 0xC0) == 0x80) return DROP_LINK_LOCAL;
    if (memcmp(server.ip, Loopback, 16) == 0 && !filter.loopbackAllowed) return DROP_LOOPBACK;
    return DROP_COUNT;
}

}  // namespace

LISTDROP CheckServerAddress(const ServerAddress& server, const SOURCEFILTER& filter) {
    if (server.family != ADDRESS_IPV4 && server.family != ADDRESS_IPV6) return DROP_BAD_LINE;
    if (server.port == 0) return DROP_PORT_ZERO;
    if (server.family == ADDRESS_IPV6) return CheckIPv6Address(server, filter);
    // The range tests need host order, while the filter's broadcasts are compared in network order
    // as they are stored.
    uint32_t ip = ntohl(ServerAddressIPv4(server));
    if ((ip >> 24) == 0) return DROP_THIS_NETWORK;
    // Must come before the reserved test, which would also match 255.255.255.255.
    if (ip == 0xFFFFFFFFu) return DROP_BROADCAST;
    for (int i = 0; i < filter.broadcastCount; i++)
        if (filter.broadcasts[i] == ServerAddressIPv4(server)) return DROP_BROADCAST;
    if ((ip >> 28) == 0xE) return DROP_MULTICAST;
    if ((ip >> 28) == 0xF) return DROP_RESERVED;
    if ((ip >> 16) == 0xA9FE) return DROP_LINK_LOCAL;
    if ((ip >> 24) == 127 && !filter.loopbackAllowed) return DROP_LOOPBACK;
    return DROP_COUNT;
}

// Returns 1 only when the server was added; every refusal counts exactly one reason.
int ListAdd(SERVERLIST* list, const ServerAddress& server, const SOURCEFILTER& filter) {
    LISTDROP reason = CheckServerAddress(server, filter);
    if (reason != DROP_COUNT) {
        Drop(list, reason);
        return 0;
    }
    OwnIndexes(list);
    // Looked up before the limit, so a known server offered to a full list counts as repeated, not
    // as one too many.
    if (AddressIndexFind(&list->seen, server) >= 0) {
        Drop(list, DROP_REPEATED);
        return 0;
    }
    if (list->count >= LIST_SERVER_LIMIT) {
        Drop(list, DROP_TOO_MANY);
        return 0;
    }
    LISTHOST* host = HostOf(list, server);
    if (host && host->ports >= LIST_PORT_LIMIT) {
        Drop(list, DROP_TOO_MANY_PORTS);
        return 0;
    }
    // All memory is obtained before any count changes. Grow moves only servers, so host still
    // points into hosts.
    if (!host || !Grow(list) || !AddressIndexReserve(&list->seen, (uint32_t)list->count + 1)) {
        Drop(list, DROP_NO_MEMORY);
        return 0;
    }
    host->ports++;
    list->servers[list->count] = server;
    AddressIndexInsert(&list->seen, (uint32_t)list->count++);
    return 1;
}

// Returns 0 only when the header is missing; an answer whose entries were all dropped still gives
// 1.
int ParseMasterAnswer(const unsigned char* data, size_t length, SERVERLIST* list, const SOURCEFILTER& filter) {
    size_t header = AnswerHeaderLength(data, length);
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
        at += lineLength + (end ? 1 : 0);
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        number++;
        // The carriage return goes first, or it would shield blanks standing before it.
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
    // An empty body ends here as text and yields no servers.
    if (i == length) return LIST_TEXT;
    return length % MASTER_ENTRY_LENGTH == 0 ? LIST_BINARY : LIST_UNKNOWN;
}

LISTFORMAT ParseServerList(const unsigned char* body, size_t length, SERVERLIST* list, const SOURCEFILTER& filter,
                           PFNLISTRESOLVE resolve, void* context) {
    LISTFORMAT format = TellListFormat(body, length);
    switch (format) {
    case LIST_MASTER: ParseMasterAnswer(body, length, list, filter); break;
    case LIST_TEXT: ParseTextList(reinterpret_cast<const char*>(body), length, list, filter, resolve, context); break;
    case LIST_BINARY: ParseBinaryList(body, length, list, filter); break;
    // The list is left untouched; the returned format tells the caller.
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
    case DROP_IPV6: return "IPv6 address";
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
    // DROP_COUNT is no refusal, so it falls through to the empty text.
    case DROP_COUNT: break;
    }
    return "";
}
