// SPDX-License-Identifier: GPL-2.0-or-later
// The resolver step over the socket layer's so_resolve; see resolve.h.
#include "core/resolve.h"

#include "sockets/sockets.h"

int ResolveAddressText(const AddressText& parsed, ServerAddress* address) {
    if (parsed.kind == ADDRESS_TEXT_NUMERIC) {
        *address = parsed.address;
        return 1;
    }
    if (parsed.kind != ADDRESS_TEXT_NAME) return 0;
    sockaddr_storage found;
    socklen_t length = 0;
    ServerAddress named;
    if (!so_resolve(parsed.host, &found, &length) ||
        !ServerAddressFromSockaddr(reinterpret_cast<const sockaddr*>(&found), length, &named))
        return 0;
    named.port = parsed.address.port;
    *address = named;
    return 1;
}

int ResolveAddressTextCounting(const AddressText& parsed, ServerAddress* address, int* others) {
    *others = 0;
    if (!ResolveAddressText(parsed, address)) return 0;
    if (parsed.kind == ADDRESS_TEXT_NAME) {
        int count = so_resolvecount(parsed.host);
        *others = count > 1 ? count - 1 : 0;
    }
    return 1;
}

namespace {

// The first address of family that host stands for, with port: false when there is none.
bool ResolveFamily(const char* host, int family, uint16_t port, ServerAddress* address) {
    sockaddr_storage found;
    socklen_t length = 0;
    if (!so_resolvefamily(host, family, &found, &length) ||
        !ServerAddressFromSockaddr(reinterpret_cast<const sockaddr*>(&found), length, address))
        return false;
    address->port = port;
    return true;
}

}  // namespace

int ResolveAddressFamilies(const AddressText& parsed, ServerAddress found[2]) {
    if (parsed.kind == ADDRESS_TEXT_NUMERIC) {
        found[0] = parsed.address;
        return 1;
    }
    if (parsed.kind != ADDRESS_TEXT_NAME) return 0;
    int count = 0;
    ServerAddress address;
    if (ResolveFamily(parsed.host, AF_INET, parsed.address.port, &address)) found[count++] = address;
    // An IPv4-mapped answer is an IPv4 server, the one above or another.
    if (ResolveFamily(parsed.host, AF_INET6, parsed.address.port, &address) &&
        (count == 0 || address != found[0]))
        found[count++] = address;
    return count;
}
