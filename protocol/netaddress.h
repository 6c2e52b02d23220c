// SPDX-License-Identifier: GPL-2.0-or-later
// A server's address, as both programs keep it: the family, 16 address bytes
// and the UDP port, binary in network order from where it enters to where it
// is shown, with the one parse of what a text names and the one print.
//
//   ServerAddress (20 bytes): family (1), ip (16: an IPv4 address in the
//   first 4, the rest zero), one byte of padding, port (2)
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#define ADDRESS_IPV4 4
#define ADDRESS_IPV6 6

struct ServerAddress {
    uint8_t family;  // ADDRESS_IPV4 or ADDRESS_IPV6 (0: none)
    uint8_t ip[16];  // network order; an IPv4 address in the first 4 bytes, the rest zero
    uint16_t port;   // network order
};

// The longest host name the name service can answer.
#define ADDRESS_NAME_LIMIT 253

// Room for any text FormatServerAddress writes, with its NUL:
// "[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]:65535".
#define SERVER_ADDRESS_TEXT_SIZE 54

// The IPv4 address ipNetworkOrder, port portNetworkOrder.
ServerAddress ServerAddressV4(uint32_t ipNetworkOrder, uint16_t portNetworkOrder);

// The IPv4 address in network order; 0 when the address is not IPv4.
uint32_t ServerAddressIPv4(const ServerAddress& address);

// Family, all 16 bytes and port (never the padding).
bool operator==(const ServerAddress& a, const ServerAddress& b);
inline bool operator!=(const ServerAddress& a, const ServerAddress& b) { return !(a == b); }

// A well-mixed 64-bit hash of family, bytes and port, for the address index.
uint64_t ServerAddressHash(const ServerAddress& address);

// The servers' one order: no family first, then IPv4, then IPv6; within
// one family by the address bytes, then by the port as a number. <0, 0, >0.
int CompareServerAddress(const ServerAddress& a, const ServerAddress& b);

// "a.b.c.d:port", or "[v6]:port" with the address as inet_ntop writes it
// (compressed), into buffer, cut to size; "" for an address of no family.
// The length snprintf gives for the whole text.
int FormatServerAddress(const ServerAddress& address, char* buffer, size_t size);

// The same without the port: "a.b.c.d" or "[v6]".
int FormatServerHost(const ServerAddress& address, char* buffer, size_t size);

// The address as the socket calls take it: a sockaddr_in or a sockaddr_in6
// in *storage, its length in *length. False for an address of no family.
bool ServerAddressToSockaddr(const ServerAddress& address, sockaddr_storage* storage, socklen_t* length);

// The address of a sockaddr_in or sockaddr_in6 of length bytes; an
// IPv4-mapped IPv6 address (::ffff:a.b.c.d, as a dual-stack socket reports
// an IPv4 sender) gives that IPv4 address, so that a server is one address
// however it was reached. A zone (scope id) is not kept. False for any
// other family or a length too short.
bool ServerAddressFromSockaddr(const sockaddr* from, socklen_t length, ServerAddress* address);

// What a text names.
#define ADDRESS_TEXT_BAD 0       // neither an address nor a host name by the rule below
#define ADDRESS_TEXT_BAD_PORT 1  // a host, but its port is no number from 0 to 65535, or a port where none may be
#define ADDRESS_TEXT_NUMERIC 2   // an address: address holds it, with its port
#define ADDRESS_TEXT_NAME 3      // a host name still to look up: host holds it, address.port its port

// The flags of ParseAddressText.
#define ADDRESS_TEXT_NO_PORT 0x1  // the text may name no port (its ports are given elsewhere)

struct AddressText {
    int kind;               // ADDRESS_TEXT_...
    ServerAddress address;  // NUMERIC: the address and port; NAME: family 0 and the port
    char host[256];         // NAME: the name; NUMERIC: the address as FormatServerHost writes it
    bool portGiven;         // the text named the port; else it is the default
};

// Reads length bytes of text (no NUL needed, no blanks around it) as one of
//   a.b.c.d   a.b.c.d:port   name   name:port   [v6]   [v6]:port   v6
// A name has 1 to ADDRESS_NAME_LIMIT letters, digits, '-', '_' and '.'.
// A text of digits and dots alone is a dotted address of four numbers or
// nothing, and so is any text the C library would read as an IPv4 address
// of its own ("127.1", "0x7f.1"): it is never looked up as a name, which
// the name service would read in that way. A bare IPv6 address takes no
// port ("::1:27910" is refused: the port can't be told from the address);
// a zone ("%eth0") is refused. An IPv4-mapped IPv6 address is that IPv4
// address. A port is decimal digits alone, 0 to 65535 (a reader that
// refuses 0 says so itself); defaultPortNetworkOrder when none is given.
// The kind, also in parsed->kind; parsed is filled whatever the kind.
int ParseAddressText(const char* text, size_t length, uint16_t defaultPortNetworkOrder, unsigned flags,
                     AddressText* parsed);
