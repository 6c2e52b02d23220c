// SPDX-License-Identifier: GPL-2.0-or-later
// The numbers a server row keeps beside its cell texts (players, maximum,
// password flags, ping, game), read once from the reply's variables so that
// the filter and the marks compare numbers, never cell text; and the marks
// and their spoken descriptions that follow from them. Pure procedures.
#pragma once

#include "core/servertable.h"

#include <cstdint>

// ServerFacts, the numbers themselves, lives with the record that keeps
// them (core/servertable.h).


// The value of a reply variable as a count: the number when text is 1 to 10
// decimal digits worth at most 2147483647, else -1 (null, empty, a sign,
// blanks, a fraction, letters or a value past 32 bits).
int32_t ParseInfoNumber(const char* text);

// The value of the first pair in info named key (as FindInfo finds it), or
// null when there is none or info is null. Points into info.
const char* InfoValue(const PtrVector<InfoPair>* info, const char* key);

// The index in info of the pair that names the server's game: "game" when
// its value is not empty, else "gamename", else INT_MAX. Keys are found as
// FindInfo finds them (ASCII case ignored, the first of duplicates).
int32_t GameInfoIndex(const PtrVector<InfoPair>* info);

// The Game column's text: the value of the pair GameInfoIndex chooses, or a
// static empty text. Points into info (or at static storage), so it lives as
// long as the pair does; never null.
const char* GameText(const PtrVector<InfoPair>* info);

// Fills facts from a server's variables (info may be null), the number of
// its player lines and the round trip the transport measured (-1 when it
// has none). Every field is set; what can't be read is -1, and game points
// into info as GameText says.
void FillServerFacts(ServerFacts* facts, const PtrVector<InfoPair>* info, int32_t playerCount, int32_t pingMs);

// True when the server asks a password to play (needpass known, bit 1 set).
bool NeedsPassword(const ServerFacts* facts);

// True when the players are at or above a known maximum.
bool IsFull(const ServerFacts* facts);

// The marks a cell can carry; a cell's marks are a sum of these.
const unsigned SERVER_MARK_PASSWORD = 1;   // the lock before the host name
const unsigned SERVER_MARK_FULL = 2;       // the Users cell in the disabled colour
const unsigned SERVER_MARK_FAVOURITE = 4;  // set by the caller that keeps favourites
const unsigned SERVER_MARK_FRIEND = 16;    // set by the caller that keeps friends: a friend plays there

// The marks of the Host cell (the password) and of the Users cell (full).
unsigned HostCellMarks(const ServerFacts* facts);
unsigned UsersCellMarks(const ServerFacts* facts);

// The accessible description of a cell with these marks: "password", "full",
// "favourite", or those present joined by ", " in that order; "" for none.
// A static text; bits beyond the three marks are passed over.
const char* MarkDescription(unsigned marks);
