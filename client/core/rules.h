// SPDX-License-Identifier: GPL-2.0-or-later
// A server's rules in words for Full Info: its game mode, its deathmatch
// flags named as the game's own flag table names them, its password, time
// and frag limits.
// Pure procedures over the reply's variables.
#pragma once

#include "core/servertable.h"

#include <cstddef>
#include <cstdint>

// Room for every rule line at once: all 31 flag names or bits and the
// three other lines fit with room to spare.
const size_t RULES_TEXT_SIZE = 1024;

// The names of the flags set in dmflags into buffer, cut to size (1 byte or
// more), joined by ", ": first the named ones in alphabetical order, then
// each bit no table names as "bit 131072", from low to high. Bits 1 to
// 32768 are named by the base game's table whatever the game; the bits
// above by the table of the game gamename names (the base game, CTF, The
// Reckoning, Ground Zero; case ignored); null or another game names none.
// The written length (at most size - 1); "" for 0.
size_t FormatDeathmatchFlags(char* buffer, size_t size, uint32_t dmflags, const char* gamename);

// Full Info's rule lines from a server's variables into buffer, cut to size
// (1 byte or more): when any rule is known, a blank line, then one line per
// rule, each ended by a line feed: "Game mode: deathmatch" (or "coop",
// "capture the flag" for CTF's game, "teamplay, teams by skin" or "by
// model" from dmflags; deathmatch over coop when both are set, as the game
// does; no line when neither is above 0), "Deathmatch flags: instant items, weapons
// stay", "Password: needed to play" (or "to watch", or "to play and to
// watch"), "Time limit: 20 minutes", "Frag limit: 30". A rule that is 0 or
// absent, or whose value ParseInfoNumber refuses, has no line; with none
// the buffer is "". The written length (at most size - 1).
size_t FormatRules(char* buffer, size_t size, const PtrVector<InfoPair>* info);
