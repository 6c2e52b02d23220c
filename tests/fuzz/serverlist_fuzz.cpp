// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the list readers: any body, read in the format its
// content tells and also as a master's answer and as bare entries, must
// read without a crash or a read past it, and whatever is taken must pass
// the entry rules and the limits.
#include "core/serverlist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Any address, some of them refused: IPv6 for names that start with '6'.
int FuzzResolve(void*, const AddressText& parsed, ServerAddress* address) {
    size_t length = strlen(parsed.host);
    if (parsed.kind != ADDRESS_TEXT_NAME || length == 0 || length > LIST_HOST_LIMIT) abort();
    *address = ServerAddressV4((uint32_t)length << 24 | 0x01, parsed.address.port);
    if (parsed.host[0] == '6') address->family = ADDRESS_IPV6;
    return parsed.host[0] != 'x';
}

void Check(const SERVERLIST& list, const SOURCEFILTER& filter) {
    if (list.count < 0 || list.count > LIST_SERVER_LIMIT) abort();
    for (int i = 0; i < list.count; i++)
        if (CheckServerAddress(list.servers[i], filter) != DROP_COUNT) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy on the heap, so a read past the body is caught.
    unsigned char* body = static_cast<unsigned char*>(malloc(size ? size : 1));
    if (!body) return 0;
    if (size) memcpy(body, data, size);
    uint32_t broadcast = 0x0A0000FFu;
    SOURCEFILTER filter = {size % 2 == 0, &broadcast, 1};

    SERVERLIST list{};
    ParseServerList(body, size, &list, filter, FuzzResolve, nullptr);
    Check(list, filter);
    ListFree(&list);

    ParseMasterAnswer(body, size, &list, filter);
    ParseBinaryList(body, size, &list, filter);
    Check(list, filter);
    ListFree(&list);
    free(body);
    return 0;
}
