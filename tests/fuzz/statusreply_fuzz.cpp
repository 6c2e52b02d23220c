// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the status-reply parser: any bytes, cut to what the
// server table hands it (a NUL-terminated text of at most 2047
// characters), must parse without a crash, a leak or a read past the text,
// and every pair and player must come out whole.
#include "core/servertable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    return 0;
}
