// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the status-reply parser: any bytes, cut to what the
// server table hands it (a NUL-terminated text of at most 2047
// characters), must parse without a crash, a leak or a read past the text,
// and every pair and player must come out whole; the same bytes as a
// datagram make a record of one block whose every key, value and name is
// plain text, with the bytes as sent beside Host, Map and a name only
// where some are green, as long as the plain text.
#include "core/servertable.h"

#include <arpa/inet.h>
#include <climits>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Only what QuakePlainText gives: printable ASCII and blanks.
bool Plain(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++)
        if (*c >= 0x7F || (*c < 0x20 && *c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')) return false;
    return true;
}

// Bytes kept beside a plain text: none, or as many as it has characters,
// some of them green.
bool GreenBeside(const char* text, const char* bytes) {
    if (!bytes) return true;
    if (strlen(bytes) != strlen(text)) return false;
    for (const char* b = bytes; *b; b++)
        if (static_cast<unsigned char>(*b) & 0x80) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2047) size = 2047;
    char* text = static_cast<char*>(malloc(size + 1));
    if (!text) return 0;
    memcpy(text, data, size);
    text[size] = '\0';

    PtrVector<InfoPair> info(20);
    PtrVector<PlayerEntry> players(16);
    int reached = ParseStatusReply(text, &info, &players);
    if (reached && info.Count() < 1) abort();  // the address pair comes first
    for (int32_t i = 0; i < info.Count(); i++)
        if (!info.At(i)->key || !info.At(i)->value || strchr(info.At(i)->key, '\\')) abort();
    for (int32_t i = 0; i < players.Count(); i++) {
        const PlayerEntry* p = players.At(i);
        if (!p->name || !p->frags || !p->ping || strlen(p->name) > 255 || strchr(p->frags, '\n')) abort();
    }
    int32_t found = FindInfo(&info, "hostname");
    if (found != INT_MAX && (found < 0 || found >= info.Count())) abort();
    free(text);

    ServerAddress source = ServerAddressV4(htonl(0x7F000001), htons(27910));
    int32_t index = AddServer(reinterpret_cast<const char*>(data), size, source, 5);
    const ServerRecord* record = index == INT_MAX ? nullptr : ServerTable.At(index);
    if (record) {
        for (int32_t i = 0; i < record->info->Count(); i++)
            if (!Plain(record->info->At(i)->key) || !Plain(record->info->At(i)->value)) abort();
        if (!GreenBeside(record->host, HostBytes(record)) || !GreenBeside(record->map, MapBytes(record))) abort();
        for (int32_t i = 0; i < record->players->Count(); i++) {
            const PlayerEntry* p = record->players->At(i);
            if (!Plain(p->name) || !GreenBeside(p->name, NameBytes(p))) abort();
        }
    }
    ServerTable.Clear();
    return 0;
}
