// SPDX-License-Identifier: GPL-2.0-or-later
// The Quake II master server's wire layout, as brisvue asks a master and as
// the tests' fake master answers; lists on the web may carry the same bytes.
//
//   request (7 bytes):   "query" 0x0A 0x00
//   answer:              0xFF 0xFF 0xFF 0xFF "servers " (12 bytes; some
//                        masters leave out the four 0xFF, 8 bytes then),
//                        then entries, as many as the datagram holds:
//     entry (6 bytes):   4 address bytes, 2 port bytes, both network order
//   A partial last entry (1 to 5 bytes) is no server and is ignored. A master
//   may spread its list over several answer datagrams, each with the header.
#pragma once

#include <cstddef>

#define MASTER_PORT 27900                       // a master's port when none is given
#define MASTER_QUERY "query\n"                  // sent with its NUL: 7 bytes
#define MASTER_QUERY_LENGTH 7
#define MASTER_ANSWER "\xff\xff\xff\xffservers "  // 12 bytes, no NUL
#define MASTER_ANSWER_LENGTH 12
#define MASTER_MARKER_LENGTH 4                  // the 0xFF bytes that may be missing
#define MASTER_ENTRY_LENGTH 6                   // 4 address + 2 port bytes
#define MASTER_DATAGRAM_LIMIT 65507             // the most a UDP datagram over IPv4 carries
#define SERVER_PORT 27910                       // a game server's port when a list gives none
