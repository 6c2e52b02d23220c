// SPDX-License-Identifier: GPL-2.0-or-later
// What a master's answer or a server list names, read into ServerAddress
// records under the rules of what can be a game server. Used by the sources
// worker; plain procedures on any one thread, no network of their own.
#pragma once

#include "core/addressindex.h"
#include "protocol/netaddress.h"

#include <cstddef>
#include <cstdint>

// Why an entry or a line was not taken. Counted per source.
enum LISTDROP {
    DROP_LONG_LINE,      // a text line longer than any host[:port]
    DROP_BAD_LINE,       // a text line that is not host[:port]
    DROP_BAD_PORT,       // a text line whose port is not 0 to 65535
    DROP_UNRESOLVED,     // a host name that could not be found
    DROP_PARTIAL_ENTRY,  // the 1 to 5 bytes after a master answer's last entry
    DROP_IPV6,           // a master found at an IPv6 address alone: masters are asked on IPv4
    DROP_PORT_ZERO,      // port 0
    DROP_THIS_NETWORK,   // 0.0.0.0/8, or IPv6's unspecified ::
    DROP_BROADCAST,      // 255.255.255.255 or a broadcast address of the machine's networks
    DROP_MULTICAST,      // 224.0.0.0/4, ff00::/8
    DROP_RESERVED,       // 240.0.0.0/4
    DROP_LINK_LOCAL,     // 169.254.0.0/16, fe80::/10
    DROP_LOOPBACK,       // 127.0.0.0/8 or ::1 from a source that is not itself on loopback
    DROP_REPEATED,       // the same server named again by the same source
    DROP_TOO_MANY,       // past LIST_SERVER_LIMIT servers of one source
    DROP_TOO_MANY_PORTS, // past LIST_PORT_LIMIT ports of one address
    DROP_NO_MEMORY,      // no room could be had for it
    DROP_COUNT
};

#define LIST_SERVER_LIMIT 65535  // servers one source may name
#define LIST_PORT_LIMIT 64       // ports of one address one source may name
#define LIST_HOST_LIMIT ADDRESS_NAME_LIMIT  // the longest host name a text line may hold

// What the entry rules need to know besides the entry itself.
struct SOURCEFILTER {
    bool loopbackAllowed;        // the source is itself on loopback, or a file:// list
    const uint32_t* broadcasts;  // the machine's networks' broadcast addresses, network order
    int broadcastCount;
};

// One address a source named servers at: how many ports of it were taken.
struct LISTHOST {
    ServerAddress address;      // port 0
    uint32_t ports;
};

// The servers one source named, in the order it named them, and what was
// dropped. Starts zeroed (SERVERLIST list{}); ListFree releases it.
struct SERVERLIST {
    ServerAddress* servers;     // heap, count of them
    int count;
    int room;
    uint32_t dropped[DROP_COUNT];
    uint32_t firstBadLine;      // line number of the first refused text line, 0 for none
    AddressIndex seen;          // the servers taken, by address and port
    LISTHOST* hosts;            // heap, hostCount of them: the addresses of the servers taken
    int hostCount;
    int hostRoom;
    AddressIndex hostIndex;     // the hosts by address
};

// Frees what the list holds and zeroes it.
void ListFree(SERVERLIST* list);

// The drop reason the entry rules give to a server (address and port in
// network order), or DROP_COUNT when it may be a game server.
LISTDROP CheckServerAddress(const ServerAddress& server, const SOURCEFILTER& filter);

// Adds one server named by a source: checked by the entry rules, a repeat
// of one already taken passed over, and the limits applied; what is not
// taken is counted. 1 when it was taken, 0 when not.
int ListAdd(SERVERLIST* list, const ServerAddress& server, const SOURCEFILTER& filter);

// Reads one entry of a text list, "host[:port]" (length bytes, no
// blanks), by the one parse (ParseAddressText): an address, or a host name
// still to look up, with its port (defaultPort, host order, when none is
// given; 0 to 65535 when one is). DROP_COUNT when it is well formed, else
// why not: DROP_LONG_LINE (longer than any host and port), DROP_BAD_LINE or
// DROP_BAD_PORT. Text lists, the favourites and Add Server read by it.
LISTDROP ParseListEntry(const char* text, size_t length, unsigned short defaultPort, AddressText* parsed);

// True when text is a URL a server list may have: http://, https:// or
// file:// (any case) and something after it.
bool IsServerListUrl(const char* text);

// A master's answer datagram of length bytes: 1 when it is one (with or
// without the 0xFF marker; its entries added, a partial last entry counted),
// 0 when it is not a master's answer and nothing was added.
int ParseMasterAnswer(const unsigned char* data, size_t length, SERVERLIST* list, const SOURCEFILTER& filter);

// Resolves a host name of a text list (parsed, ADDRESS_TEXT_NAME) to its
// address with the line's port; 1 when found. Called once per line that
// names a host rather than an address.
typedef int (*PFNLISTRESOLVE)(void* context, const AddressText& parsed, ServerAddress* address);

// A text list: one host[:port] a line (port 27910 when none is given),
// blank lines and lines starting with '#' or ';' skipped, a CR before the
// LF allowed, blanks and tabs around the entry ignored. Each bad line is
// counted with its reason. resolve may be null: then host names count as
// not found.
void ParseTextList(const char* body, size_t length, SERVERLIST* list, const SOURCEFILTER& filter,
                   PFNLISTRESOLVE resolve, void* context);

// Bare 6-byte entries; a partial last entry is counted and ignored.
void ParseBinaryList(const unsigned char* body, size_t length, SERVERLIST* list, const SOURCEFILTER& filter);

enum LISTFORMAT { LIST_MASTER, LIST_TEXT, LIST_BINARY, LIST_UNKNOWN };

// The format a fetched body is in, told by its content: a master's answer
// by its header; text when every byte is printable or a line end; bare
// entries when it is not and its length is a multiple of 6.
LISTFORMAT TellListFormat(const unsigned char* body, size_t length);

// Reads a fetched body in the format its content tells; the format read
// (LIST_UNKNOWN: nothing was added).
LISTFORMAT ParseServerList(const unsigned char* body, size_t length, SERVERLIST* list,
                           const SOURCEFILTER& filter, PFNLISTRESOLVE resolve, void* context);

// A short English phrase for a drop reason ("port 0", "multicast"), for
// the status line.
const char* ListDropText(LISTDROP reason);
