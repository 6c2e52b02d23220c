// SPDX-License-Identifier: GPL-2.0-or-later
// The quake2:// link's reader. The server part goes through the one address
// parse, as a configuration's or a list's does; what the parse can't tell
// (a scheme, a user, a path, a byte no host may have) is refused first, so
// that the reason given is the link's own.
#include "core/serverlink.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

const char Scheme[] = "quake2://";
const size_t SchemeLength = sizeof Scheme - 1;
const uint16_t DefaultPort = 27910;

bool SchemeIs(const char* text, size_t length) {
    if (length < SchemeLength) return false;
    for (size_t i = 0; i < SchemeLength; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');  // a scheme is read in either case
        if (c != Scheme[i]) return false;
    }
    return true;
}

// The host part's length before a ":port" (a bracketed address's brackets
// included), to tell a long name from a malformed one.
size_t HostLength(const char* server, size_t length) {
    if (length && server[0] == '[') return length;
    const char* colon = (const char*)memchr(server, ':', length);
    return colon ? (size_t)(colon - server) : length;
}

}  // namespace

int ParseServerLink(const char* text, size_t length, AddressText* parsed) {
    if (length > SERVER_LINK_LIMIT) return LINK_TOO_LONG;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c <= ' ' || c >= 0x7F) return LINK_BAD_BYTE;
    }
    if (!SchemeIs(text, length)) return LINK_OTHER_SCHEME;
    const char* server = text + SchemeLength;
    size_t size = length - SchemeLength;
    if (size && server[size - 1] == '/') size--;  // quake2://host/ as a browser writes it
    if (size == 0) return LINK_NO_HOST;
    if (memchr(server, '@', size)) return LINK_USER;
    if (memchr(server, '/', size) || memchr(server, '?', size) || memchr(server, '#', size)) return LINK_PATH;
    int kind = ParseAddressText(server, size, htons(DefaultPort), 0, parsed);
    if (kind == ADDRESS_TEXT_BAD_PORT || ((kind == ADDRESS_TEXT_NUMERIC || kind == ADDRESS_TEXT_NAME) &&
                                          parsed->address.port == 0))
        return LINK_BAD_PORT;
    if (kind == ADDRESS_TEXT_BAD)
        return HostLength(server, size) > ADDRESS_NAME_LIMIT ? LINK_LONG_HOST : LINK_BAD_HOST;
    return LINK_SERVER;
}

size_t ServerOfLink(const char* text, size_t length, char* buffer, size_t room) {
    if (room == 0) return 0;
    size_t size = length > SchemeLength ? length - SchemeLength : 0;
    if (size && text[SchemeLength + size - 1] == '/') size--;
    if (size >= room) size = room - 1;
    if (size) memcpy(buffer, text + SchemeLength, size);
    buffer[size] = '\0';
    return size;
}

size_t ShownLinkText(const char* text, size_t length, size_t limit, char* buffer, size_t room) {
    if (room == 0) return 0;
    size_t shown = length < limit ? length : limit;
    bool cut = shown < length;
    size_t fit = room > 4 ? room - 4 : 0;  // the cut's "..." and the NUL always fit
    if (shown > fit) {
        shown = fit;
        cut = true;
    }
    size_t at = 0;
    for (; at < shown; at++) {
        unsigned char c = (unsigned char)text[at];
        buffer[at] = (c < ' ' || c >= 0x7F) ? '?' : (char)c;
    }
    if (cut) {
        memcpy(buffer + at, "...", 3);
        at += 3;
    }
    buffer[at] = '\0';
    return at;
}
