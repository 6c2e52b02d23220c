// SPDX-License-Identifier: GPL-2.0-or-later
// The rules in words. The flag names are the game's own flag constants
// written as plain words; the values are the bits the game code tests.
// Every text is built by appending into the caller's buffer, cut at its end.
#include "core/rules.h"

#include "protocol/casefold.h"
#include "core/serverfacts.h"

#include <cstdio>
#include <cstring>

namespace {

struct FlagName {
    uint32_t bit;
    const char* name;
};

// The base game's bits, the same in every game built on it.
const FlagName BaseFlags[] = {
    {1, "no health"},           {2, "no items"},         {4, "weapons stay"},       {8, "no falling damage"},
    {16, "instant items"},      {32, "same level"},      {64, "skin teams"},        {128, "model teams"},
    {256, "no friendly fire"},  {512, "spawn farthest"}, {1024, "force respawn"},   {2048, "no armor"},
    {4096, "allow exit"},       {8192, "infinite ammo"}, {16384, "quad drop"},      {32768, "fixed fov"},
};

// The bits above them, which each game gives a meaning of its own.
const FlagName CtfFlags[] = {{131072, "force join"}, {262144, "armor protect"}, {524288, "no techs"}};
const FlagName XatrixFlags[] = {{65536, "quad fire drop"}};
const FlagName RogueFlags[] = {
    {131072, "no mines"}, {262144, "no stack double"}, {524288, "no nukes"}, {1048576, "no spheres"}};

struct GameFlags {
    const char* gamename;
    const FlagName* flags;
    size_t count;
};

// The base game reads no bit above 32768.
const GameFlags Games[] = {
    {"ctf", CtfFlags, sizeof CtfFlags / sizeof CtfFlags[0]},
    {"xatrix", XatrixFlags, sizeof XatrixFlags / sizeof XatrixFlags[0]},
    {"rogue", RogueFlags, sizeof RogueFlags / sizeof RogueFlags[0]},
};

// Appends to a NUL-terminated text in a fixed buffer, cutting at its end.
struct TextOut {
    char* buffer;
    size_t size;
    size_t used;
};

// Appends as much of text as fits, keeping the NUL.
void Append(TextOut* out, const char* text) {
    size_t length = strlen(text);
    size_t room = out->size - 1 - out->used;
    if (length > room) length = room;
    memcpy(out->buffer + out->used, text, length);
    out->used += length;
    out->buffer[out->used] = '\0';
}

// Appends value in decimal.
void AppendNumber(TextOut* out, uint32_t value) {
    char digits[16];
    snprintf(digits, sizeof digits, "%u", (unsigned)value);
    Append(out, digits);
}

// The name of bit in the game's table (or the base table), or null.
const char* FlagNameOf(uint32_t bit, const GameFlags* game) {
    for (const FlagName& flag : BaseFlags)
        if (flag.bit == bit) return flag.name;
    if (!game) return nullptr;
    for (size_t i = 0; i < game->count; i++)
        if (game->flags[i].bit == bit) return game->flags[i].name;
    return nullptr;
}

// The flag table of the game gamename names (case ignored), or null.
const GameFlags* FindGame(const char* gamename) {
    if (!gamename) return nullptr;
    for (const GameFlags& game : Games)
        if (SameKey(game.gamename, gamename)) return &game;
    return nullptr;
}

// The value of the first pair named key as ParseInfoNumber reads it.
int32_t InfoNumber(const PtrVector<InfoPair>* info, const char* key) { return ParseInfoNumber(InfoValue(info, key)); }

// Starts a rule line with its title; the first one after the blank line
// that parts the rules from the server's variables.
void BeginRuleLine(TextOut* out, const char* title) {
    if (out->used == 0) Append(out, "\n");
    Append(out, title);
}

// The game mode the variables tell, or null: deathmatch wins over coop, as
// the game turns coop off when both are set; in deathmatch, CTF's game is
// capture the flag, and the skin or model teams flags make it teamplay.
const char* GameMode(const PtrVector<InfoPair>* info) {
    if (InfoNumber(info, "deathmatch") > 0) {
        if (SameKey(InfoValue(info, "gamename") ? InfoValue(info, "gamename") : "", "ctf")) return "capture the flag";
        int32_t dmflags = InfoNumber(info, "dmflags");
        if (dmflags > 0 && (dmflags & 64)) return "teamplay, teams by skin";
        if (dmflags > 0 && (dmflags & 128)) return "teamplay, teams by model";
        return "deathmatch";
    }
    return InfoNumber(info, "coop") > 0 ? "coop" : nullptr;
}

}  // namespace

size_t FormatDeathmatchFlags(char* buffer, size_t size, uint32_t dmflags, const char* gamename) {
    TextOut out{buffer, size, 0};
    buffer[0] = '\0';
    const GameFlags* game = FindGame(gamename);

    const char* names[32];
    int named = 0;
    for (int shift = 0; shift < 32; shift++) {
        uint32_t bit = (uint32_t)1 << shift;
        const char* name = (dmflags & bit) ? FlagNameOf(bit, game) : nullptr;
        if (!name) continue;
        int at = named++;
        for (; at > 0 && strcmp(names[at - 1], name) > 0; at--) names[at] = names[at - 1];
        names[at] = name;
    }
    for (int i = 0; i < named; i++) {
        if (i > 0) Append(&out, ", ");
        Append(&out, names[i]);
    }
    for (int shift = 0; shift < 32; shift++) {
        uint32_t bit = (uint32_t)1 << shift;
        if (!(dmflags & bit) || FlagNameOf(bit, game)) continue;
        if (out.used > 0) Append(&out, ", ");
        Append(&out, "bit ");
        AppendNumber(&out, bit);
    }
    return out.used;
}

size_t FormatRules(char* buffer, size_t size, const PtrVector<InfoPair>* info) {
    TextOut out{buffer, size, 0};
    buffer[0] = '\0';

    const char* mode = GameMode(info);
    if (mode) {
        BeginRuleLine(&out, "Game mode: ");
        Append(&out, mode);
        Append(&out, "\n");
    }

    int32_t dmflags = InfoNumber(info, "dmflags");
    if (dmflags > 0) {
        char names[RULES_TEXT_SIZE];
        FormatDeathmatchFlags(names, sizeof names, (uint32_t)dmflags, InfoValue(info, "gamename"));
        BeginRuleLine(&out, "Deathmatch flags: ");
        Append(&out, names);
        Append(&out, "\n");
    }

    int32_t needpass = InfoNumber(info, "needpass");
    if (needpass > 0 && (needpass & 3) != 0) {
        BeginRuleLine(&out, "Password: ");
        if ((needpass & 3) == 3)
            Append(&out, "needed to play and to watch\n");
        else
            Append(&out, (needpass & 1) ? "needed to play\n" : "needed to watch\n");
    }

    int32_t timelimit = InfoNumber(info, "timelimit");
    if (timelimit > 0) {
        BeginRuleLine(&out, "Time limit: ");
        AppendNumber(&out, (uint32_t)timelimit);
        Append(&out, timelimit == 1 ? " minute\n" : " minutes\n");
    }

    int32_t fraglimit = InfoNumber(info, "fraglimit");
    if (fraglimit > 0) {
        BeginRuleLine(&out, "Frag limit: ");
        AppendNumber(&out, (uint32_t)fraglimit);
        Append(&out, "\n");
    }
    return out.used;
}
