// SPDX-License-Identifier: GPL-2.0-or-later
// A quake2:// link, as a web page or a chat passes a server around:
// quake2://host[:port][/], the host read by the one address parse (IPv6 in
// brackets), port 27910 when none is given. What a link is not is said by
// one reason, so that the box that refuses it can say why.
#pragma once

#include "protocol/netaddress.h"

#include <cstddef>

// The longest link taken, on the command line as over the hand-over socket
// (whose line of at most 1 KiB holds it with its word).
#define SERVER_LINK_LIMIT 1000

// Why a text is not a server's link (LINK_SERVER: it is one).
#define LINK_SERVER 0
#define LINK_OTHER_SCHEME 1  // not quake2:// (javascript:, http://, no scheme)
#define LINK_BAD_BYTE 2      // a blank, a control byte, NUL, or a byte outside ASCII
#define LINK_NO_HOST 3       // nothing after quake2://
#define LINK_USER 4          // user or password before an @
#define LINK_PATH 5          // anything after the server but one /
#define LINK_BAD_HOST 6      // neither a host name nor an address
#define LINK_LONG_HOST 7     // a host name of more than ADDRESS_NAME_LIMIT characters
#define LINK_BAD_PORT 8      // a port that is no number from 1 to 65535
#define LINK_TOO_LONG 9      // more than SERVER_LINK_LIMIT bytes
#define LINK_REASONS 10

// Reads length bytes (NULs among them are bytes like any other) as a
// link. LINK_SERVER with *parsed (an address, or a name to look up, with
// its port; never port 0); otherwise the reason, and *parsed is left
// unspecified.
int ParseServerLink(const char* text, size_t length, AddressText* parsed);

// The server part of a link ParseServerLink took, as it wrote it
// (host[:port], without the scheme and the closing /), NUL-terminated in
// buffer, cut to room. Its length.
size_t ServerOfLink(const char* text, size_t length, char* buffer, size_t room);

// The link as a box may name it: its first `limit` characters, each byte
// outside printable ASCII as '?', "..." after a cut; NUL-terminated in
// buffer (room for limit + 4 bytes). The length written.
size_t ShownLinkText(const char* text, size_t length, size_t limit, char* buffer, size_t room);
