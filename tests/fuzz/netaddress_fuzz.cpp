// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the one parse and the one print: any text, with and
// without a port allowed, must read without a read past it; an address
// read prints as a text that reads back as the same address, cut prints
// stay inside their buffer, and a name keeps to the name rule.
#include "protocol/netaddress.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void CheckName(const AddressText& parsed) {
    size_t length = strlen(parsed.host);
    if (length == 0 || length > ADDRESS_NAME_LIMIT || parsed.address.family != 0) abort();
    if (strspn(parsed.host, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") != length) abort();
}

void CheckAddress(const AddressText& parsed) {
    const ServerAddress& address = parsed.address;
    if (address.family != ADDRESS_IPV4 && address.family != ADDRESS_IPV6) abort();
    char text[SERVER_ADDRESS_TEXT_SIZE];
    int length = FormatServerAddress(address, text, sizeof text);
    if (length <= 0 || (size_t)length >= sizeof text || strlen(text) != (size_t)length) abort();
    AddressText again;
    if (ParseAddressText(text, (size_t)length, 0, 0, &again) != ADDRESS_TEXT_NUMERIC || again.address != address)
        abort();
    // A print cut short ends inside its buffer, a prefix of the whole.
    for (size_t size = 1; size < (size_t)length; size += 7) {
        char cut[SERVER_ADDRESS_TEXT_SIZE];
        memset(cut, 'x', sizeof cut);
        FormatServerAddress(address, cut, size);
        if (cut[size - 1] != '\0' || cut[size] != 'x' || strncmp(cut, text, size - 1) != 0) abort();
    }
    sockaddr_storage storage;
    socklen_t storageLength = 0;
    ServerAddress back;
    if (!ServerAddressToSockaddr(address, &storage, &storageLength) ||
        !ServerAddressFromSockaddr(reinterpret_cast<const sockaddr*>(&storage), storageLength, &back) ||
        back != address)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy on the heap, so a read past the text is caught.
    char* text = static_cast<char*>(malloc(size ? size : 1));
    if (!text) return 0;
    if (size) memcpy(text, data, size);
    for (unsigned flags : {0u, (unsigned)ADDRESS_TEXT_NO_PORT}) {
        AddressText parsed;
        int kind = ParseAddressText(text, size, 0x6D6D, flags, &parsed);
        if (kind != parsed.kind) abort();
        if (kind == ADDRESS_TEXT_NAME) CheckName(parsed);
        if (kind == ADDRESS_TEXT_NUMERIC) CheckAddress(parsed);
        if ((flags & ADDRESS_TEXT_NO_PORT) && parsed.portGiven) abort();
    }
    free(text);
    return 0;
}
