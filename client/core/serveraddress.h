// SPDX-License-Identifier: GPL-2.0-or-later
// A server is its IPv4 address and UDP port, both kept in network order from
// where they enter (configuration, answer, master, list) to where they are
// shown; dotted text is made only for a cell, a line or a command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ServerAddress {
    uint32_t ip;    // network order
    uint16_t port;  // network order
};

inline bool operator==(const ServerAddress& a, const ServerAddress& b) { return a.ip == b.ip && a.port == b.port; }
inline bool operator!=(const ServerAddress& a, const ServerAddress& b) { return !(a == b); }

// One 64-bit key per server, for hashing and ordering.
inline uint64_t ServerAddressKey(const ServerAddress& a) { return (uint64_t)a.ip << 16 | a.port; }

// "a.b.c.d:port" into buffer (at least 22 bytes hold any), cut to size;
// the written length as snprintf gives it.
inline int FormatServerAddress(const ServerAddress& a, char* buffer, size_t size) {
    const unsigned char* b = (const unsigned char*)&a.ip;
    const unsigned char* p = (const unsigned char*)&a.port;
    return snprintf(buffer, size, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], (unsigned)(p[0] << 8 | p[1]));
}
