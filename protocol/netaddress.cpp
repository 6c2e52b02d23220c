// SPDX-License-Identifier: GPL-2.0-or-later
// ServerAddress, its one parse and its one print; see netaddress.h.
#include "protocol/netaddress.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

// Reads, prints, compares, hashes and converts the addresses of game servers. Text goes through
// ParseAddressText to Parse, which splits host from port and lets ReadIPv6 or ReadHost judge the
// host; sockets' addresses come in and go out through the two sockaddr functions. IP bytes and
// port stay in network order throughout and are turned to host order just to be printed or
// ordered. IPv4-mapped IPv6 addresses are stored as plain IPv4, and unused IP bytes are zero,
// since equality, hash and order all take the whole IP array.
static_assert(sizeof(ServerAddress) == 20, "a server's address is 20 bytes");

namespace {

// The last step of MurmurHash3: every input bit reaches every output bit.
uint64_t Mix(uint64_t x) {
    // Each shift-xor and each multiplication by an odd constant can be undone, so different inputs
    // never give the same output; 0 stays 0.
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// True for an empty text as well; ReadHost has turned that away before it asks.
bool DigitsAndDots(const char* text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (!(text[i] == '.' || (text[i] >= '0' && text[i] <= '9'))) return false;
    return true;
}

// Decimal digits alone, 0 to 65535, into *port (host order).
bool ReadPort(const char* digits, size_t length, unsigned* port) {
    if (length == 0) return false;
    unsigned value = 0;
    for (size_t i = 0; i < length; i++) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        value = value * 10 + (unsigned)(digits[i] - '0');
        // Tested after each digit, so value is at most 655359 here and a long run of digits can't
        // overflow it. Leading zeros pass: "00080" is 80.
        if (value > 65535) return false;
    }
    *port = value;
    return true;
}

ServerAddress FromIPv6(const in6_addr& bytes, uint16_t port) {
    ServerAddress address{};
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
        uint32_t ip;
        memcpy(&ip, bytes.s6_addr + 12, sizeof ip);
        return ServerAddressV4(ip, port);
    }
    address.family = ADDRESS_IPV6;
    memcpy(address.ip, bytes.s6_addr, sizeof address.ip);
    address.port = port;
    return address;
}

// An IPv6 address of length characters (no brackets, no zone); false when
// it is none.
bool ReadIPv6(const char* text, size_t length, uint16_t port, ServerAddress* address) {
    char copy[INET6_ADDRSTRLEN];
    if (length == 0 || length >= sizeof copy) return false;
    // Hex digits, colons and the dots of a last IPv4 part: a zone ("%eth0")
    // names an interface of this machine, never a server elsewhere.
    for (size_t i = 0; i < length; i++)
        if (!strchr("0123456789abcdefABCDEF:.", text[i]) || text[i] == '\0') return false;
    // The copy holds no NUL before its end: strchr also finds its string's own terminator, hence
    // the loop's separate test for '\0'. Otherwise inet_pton would judge only the part before it.
    memcpy(copy, text, length);
    copy[length] = '\0';
    in6_addr bytes;
    if (inet_pton(AF_INET6, copy, &bytes) != 1) return false;
    *address = FromIPv6(bytes, port);
    return true;
}

// A host that is no IPv6 address: a dotted address, a name, or neither.
int ReadHost(const char* text, size_t length, uint16_t port, AddressText* parsed) {
    if (length == 0 || length > ADDRESS_NAME_LIMIT) return ADDRESS_TEXT_BAD;
    for (size_t i = 0; i < length; i++)
        if (!IsNameChar(text[i])) return ADDRESS_TEXT_BAD;
    char copy[ADDRESS_NAME_LIMIT + 1];
    memcpy(copy, text, length);
    copy[length] = '\0';
    in_addr ip;
    if (inet_pton(AF_INET, copy, &ip) == 1) {
        parsed->address = ServerAddressV4(ip.s_addr, port);
        return ADDRESS_TEXT_NUMERIC;
    }
    // The name service reads these as addresses of its own ("127.1" as
    // 127.0.0.1, "0x7f.1" too): refused, so that a text means one thing.
    if (DigitsAndDots(text, length) || inet_aton(copy, &ip) != 0) return ADDRESS_TEXT_BAD;
    // For a name only the host and the port are filled in; the IP bytes stay zero, as nothing is
    // looked up here.
    memcpy(parsed->host, copy, length + 1);
    parsed->address.port = port;
    return ADDRESS_TEXT_NAME;
}

int Parse(const char* text, size_t length, uint16_t defaultPort, unsigned flags, AddressText* parsed) {
    if (!text || length == 0) return ADDRESS_TEXT_BAD;
    const char* host = text;
    size_t hostLength = length;
    const char* port = nullptr;  // the digits after the colon, when there is one
    size_t portLength = 0;
    bool ipv6 = false;
    if (text[0] == '[') {
        const char* close = static_cast<const char*>(memchr(text, ']', length));
        if (!close) return ADDRESS_TEXT_BAD;
        host = text + 1;
        hostLength = (size_t)(close - host);
        // What follows the bracket. For "[::1]:27910" (11 characters) the bracket is at 4, so the
        // host has 3 characters, rest is 6 and the port 5. The test of rest comes before close[1]
        // is read, since the text may end at length without a NUL.
        size_t rest = length - (size_t)(close + 1 - text);
        if (rest > 0 && close[1] != ':') return ADDRESS_TEXT_BAD;
        if (rest > 0) {
            port = close + 2;
            portLength = rest - 1;
        }
        ipv6 = true;
    } else {
        const char* colon = static_cast<const char*>(memchr(text, ':', length));
        const char* second = colon ? static_cast<const char*>(memchr(colon + 1, ':', length - (size_t)(colon + 1 - text)))
                                   : nullptr;
        // Two colons or more make the whole text the address: "::1:27910" is read as an IPv6
        // address with the default port.
        if (second) {
            ipv6 = true;  // a bare IPv6 address, which can carry no port
        } else if (colon) {
            hostLength = (size_t)(colon - text);
            port = colon + 1;
            portLength = length - hostLength - 1;
        }
    }

    int kind;
    // The host is judged before the port, so a text with both wrong answers ADDRESS_TEXT_BAD, not
    // ADDRESS_TEXT_BAD_PORT.
    if (ipv6) kind = ReadIPv6(host, hostLength, defaultPort, &parsed->address) ? ADDRESS_TEXT_NUMERIC : ADDRESS_TEXT_BAD;
    else kind = ReadHost(host, hostLength, defaultPort, parsed);
    if (kind == ADDRESS_TEXT_BAD) return kind;

    // Set even when no digits follow the colon, so "host:" is a bad port and not a missing one.
    if (port) {
        unsigned number = 0;
        if ((flags & ADDRESS_TEXT_NO_PORT) || !ReadPort(port, portLength, &number)) return ADDRESS_TEXT_BAD_PORT;
        parsed->address.port = htons((uint16_t)number);
        parsed->portGiven = true;
    }
    // A numeric host is printed back from its bytes, so different spellings give one text:
    // "[0:0::1]" becomes "[::1]". A name keeps the spelling ReadHost copied.
    if (kind == ADDRESS_TEXT_NUMERIC) FormatServerHost(parsed->address, parsed->host, sizeof parsed->host);
    return kind;
}

}  // namespace

ServerAddress ServerAddressV4(uint32_t ipNetworkOrder, uint16_t portNetworkOrder) {
    ServerAddress address{};
    address.family = ADDRESS_IPV4;
    memcpy(address.ip, &ipNetworkOrder, sizeof ipNetworkOrder);
    address.port = portNetworkOrder;
    return address;
}

uint32_t ServerAddressIPv4(const ServerAddress& address) {
    if (address.family != ADDRESS_IPV4) return 0;
    uint32_t ip;
    memcpy(&ip, address.ip, sizeof ip);
    return ip;
}

bool operator==(const ServerAddress& a, const ServerAddress& b) {
    return a.family == b.family && a.port == b.port && memcmp(a.ip, b.ip, sizeof a.ip) == 0;
}

uint64_t ServerAddressHash(const ServerAddress& address) {
    uint64_t high, low;
    memcpy(&high, address.ip, sizeof high);
    memcpy(&low, address.ip + 8, sizeof low);
    // The shift leaves the low byte to the family. The port goes in as stored, in network order,
    // so the value depends on the machine's byte order.
    return Mix(high ^ Mix(low ^ ((uint64_t)address.port << 8 | address.family)));
}

int CompareServerAddress(const ServerAddress& a, const ServerAddress& b) {
    if (a.family != b.family) return a.family < b.family ? -1 : 1;
    int bytes = memcmp(a.ip, b.ip, sizeof a.ip);
    if (bytes != 0) return bytes;
    unsigned portA = ntohs(a.port), portB = ntohs(b.port);
    return portA == portB ? 0 : (portA < portB ? -1 : 1);
}

namespace {

// The decimal digits of value at at (room for five); their count.
size_t PutDecimal(char* at, unsigned value) {
    char digits[5];
    size_t count = 0;
    // Runs at least once, so 0 prints as "0". The digits come out last first (80 as '0', '8') and
    // are turned round below.
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value && count < sizeof digits);
    for (size_t i = 0; i < count; i++) at[i] = digits[count - 1 - i];
    return count;
}

// text (length characters) into buffer cut to size, as snprintf would
// leave it; length, the whole text's.
int PutCut(const char* text, size_t length, char* buffer, size_t size) {
    if (size > 0) {
        size_t kept = length < size - 1 ? length : size - 1;
        memcpy(buffer, text, kept);
        buffer[kept] = '\0';
    }
    return (int)length;
}

// "a.b.c.d" at at (room for 15); its length. Written by hand: every
// answer's record prints its address twice, and snprintf costs more than
// the rest of the record's texts.
size_t PutDottedQuad(char* at, const uint8_t* ip) {
    size_t length = 0;
    for (int i = 0; i < 4; i++) {
        if (i) at[length++] = '.';
        length += PutDecimal(at + length, ip[i]);
    }
    return length;
}

}  // namespace

int FormatServerHost(const ServerAddress& address, char* buffer, size_t size) {
    if (address.family == ADDRESS_IPV4) {
        char text[16];
        return PutCut(text, PutDottedQuad(text, address.ip), buffer, size);
    }
    if (address.family == ADDRESS_IPV6) {
        char text[INET6_ADDRSTRLEN];
        if (!inet_ntop(AF_INET6, address.ip, text, sizeof text)) text[0] = '\0';
        // The brackets keep the address's colons apart from the one before a port, and Parse reads
        // them back.
        return snprintf(buffer, size, "[%s]", text);
    }
    return snprintf(buffer, size, "%s", "");
}

int FormatServerAddress(const ServerAddress& address, char* buffer, size_t size) {
    if (address.family != ADDRESS_IPV4 && address.family != ADDRESS_IPV6) return PutCut("", 0, buffer, size);
    char text[SERVER_ADDRESS_TEXT_SIZE];
    // The answer is the uncut length and is used as an index, so text must hold the longest host
    // (47 characters with brackets), the colon and five digits: 53. No NUL is needed, as PutCut is
    // given the length.
    size_t length = (size_t)FormatServerHost(address, text, sizeof text);
    text[length++] = ':';
    length += PutDecimal(text + length, ntohs(address.port));
    return PutCut(text, length, buffer, size);
}

bool ServerAddressToSockaddr(const ServerAddress& address, sockaddr_storage* storage, socklen_t* length) {
    *storage = sockaddr_storage{};
    if (address.family == ADDRESS_IPV4) {
        sockaddr_in* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        in->sin_port = address.port;
        memcpy(&in->sin_addr, address.ip, sizeof in->sin_addr);
        *length = sizeof *in;
        return true;
    }
    if (address.family == ADDRESS_IPV6) {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = address.port;
        memcpy(&in6->sin6_addr, address.ip, sizeof in6->sin6_addr);
        *length = sizeof *in6;
        return true;
    }
    *length = 0;
    // For another family the storage is left zeroed, with length 0.
    return false;
}

bool ServerAddressFromSockaddr(const sockaddr* from, socklen_t length, ServerAddress* address) {
    if (!from) return false;
    if (from->sa_family == AF_INET && length >= (socklen_t)sizeof(sockaddr_in)) {
        sockaddr_in in;
        // Copied out after the length check, so from needs neither the alignment nor the type of a
        // sockaddr_in.
        memcpy(&in, from, sizeof in);
        *address = ServerAddressV4(in.sin_addr.s_addr, in.sin_port);
        return true;
    }
    if (from->sa_family == AF_INET6 && length >= (socklen_t)sizeof(sockaddr_in6)) {
        sockaddr_in6 in6;
        memcpy(&in6, from, sizeof in6);
        *address = FromIPv6(in6.sin6_addr, in6.sin6_port);
        return true;
    }
    return false;
}

int ParseAddressText(const char* text, size_t length, uint16_t defaultPortNetworkOrder, unsigned flags,
                     AddressText* parsed) {
    *parsed = AddressText{};
    parsed->address.port = defaultPortNetworkOrder;
    parsed->kind = Parse(text, length, defaultPortNetworkOrder, flags, parsed);
    // Parse may have stored a good host before the port failed, so a failure clears everything but
    // kind, which keeps the reason.
    if (parsed->kind == ADDRESS_TEXT_BAD || parsed->kind == ADDRESS_TEXT_BAD_PORT) {
        parsed->address = ServerAddress{};
        parsed->host[0] = '\0';
        parsed->portGiven = false;
    }
    return parsed->kind;
}
