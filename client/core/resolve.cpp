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
