// SPDX-License-Identifier: GPL-2.0-or-later
// A server's numbers from its reply variables, and the marks they give.
// A variable a server got wrong reads as unknown, never as another number:
// a wrapped maxclients would mark a server full that is not.
#include "core/serverfacts.h"

#include "protocol/casefold.h"

#include <climits>

namespace {

const char EmptyText[] = "";

}  // namespace

const char* InfoValue(const PtrVector<InfoPair>* info, const char* key) {
    int32_t index = FindInfo(info, key);
    if (index == INT_MAX) return nullptr;
    return info->At(index)->value;
}

int32_t ParseInfoNumber(const char* text) {
    if (!text || *text == '\0') return -1;
    int64_t value = 0;
    int digits = 0;
    for (const char* at = text; *at; at++) {
        if (*at < '0' || *at > '9') return -1;
        if (++digits > 10) return -1;
        value = value * 10 + (*at - '0');
    }
    return value > INT32_MAX ? -1 : (int32_t)value;
}

int32_t GameInfoIndex(const PtrVector<InfoPair>* info) {
    int32_t index = FindInfo(info, "game");
    const char* game = index == INT_MAX ? nullptr : info->At(index)->value;
    return game && game[0] != '\0' ? index : FindInfo(info, "gamename");
}

const char* GameText(const PtrVector<InfoPair>* info) {
    int32_t index = GameInfoIndex(info);
    const char* value = index == INT_MAX ? nullptr : info->At(index)->value;
    return value ? value : EmptyText;
}

void FillServerFacts(ServerFacts* facts, const PtrVector<InfoPair>* info, int32_t playerCount, int32_t pingMs) {
    // The first pair of each key it reads, as FindInfo would find them,
    // in one pass over the variables rather than one per key.
    const char* maxclients = nullptr;
    const char* needpass = nullptr;
    const char* game = nullptr;
    const char* gamename = nullptr;
    bool gameSeen = false;
    for (int32_t i = 0; info && i < info->Count(); i++) {
        const InfoPair* pair = info->At(i);
        if (!pair || !pair->key) continue;
        if (!maxclients && SameKey(pair->key, "maxclients")) maxclients = pair->value;
        else if (!needpass && SameKey(pair->key, "needpass")) needpass = pair->value;
        else if (!gameSeen && SameKey(pair->key, "game")) game = pair->value, gameSeen = true;
        else if (!gamename && SameKey(pair->key, "gamename")) gamename = pair->value;
    }
    facts->players = playerCount < 0 ? 0 : playerCount;
    facts->maxclients = ParseInfoNumber(maxclients);
    facts->needpass = ParseInfoNumber(needpass);
    facts->ping = pingMs < 0 ? -1 : pingMs;
    // As GameText chooses: game unless it is empty, then gamename.
    const char* chosen = game && game[0] != '\0' ? game : gamename;
    facts->game = chosen ? chosen : EmptyText;
}

bool NeedsPassword(const ServerFacts* facts) { return facts->needpass > 0 && (facts->needpass & 1) != 0; }

bool NeedsSpectatorPassword(const ServerFacts* facts) { return facts->needpass > 0 && (facts->needpass & 2) != 0; }

bool IsFull(const ServerFacts* facts) { return facts->maxclients > 0 && facts->players >= facts->maxclients; }

unsigned HostCellMarks(const ServerFacts* facts) { return NeedsPassword(facts) ? SERVER_MARK_PASSWORD : 0; }

unsigned UsersCellMarks(const ServerFacts* facts) { return IsFull(facts) ? SERVER_MARK_FULL : 0; }

const char* MarkDescription(unsigned marks) {
    // Every sum of the four marks, indexed by it, so that the text is
    // static and the order of the words always the same.
    static const char* const Descriptions[16] = {
        "",
        "password",
        "full",
        "password, full",
        "favourite",
        "password, favourite",
        "full, favourite",
        "password, full, favourite",
        "redialing",
        "password, redialing",
        "full, redialing",
        "password, full, redialing",
        "favourite, redialing",
        "password, favourite, redialing",
        "full, favourite, redialing",
        "password, full, favourite, redialing",
    };
    return Descriptions[marks & 15u];
}
