// SPDX-License-Identifier: GPL-2.0-or-later
// The quick filter of the server list: the words and switches the user set,
// read once as they change, and the rule that says whether one row is shown
// and which of its players the words name. The list calls it for each row
// as it arrives and for every row when the filter changes; main thread only.
#pragma once

#include "core/serverfacts.h"
#include "core/servertable.h"

#include <cstddef>
#include <cstdint>

// What the user set. Zero-initialised it is the filter that hides nothing;
// the switches are set by the caller, the words by SetFilterText.
struct ServerFilter {
    char* words;        // heap: the words in lower case, each ended by a NUL (a quoted one starts with '"'); null when none
    int32_t wordCount;  // words kept: duplicates and words inside another word are left out
    bool notEmpty;      // hide servers without players
    bool notFull;       // hide full servers (IsFull)
    bool noPassword;    // hide servers that ask a password to play (NeedsPassword)
    int32_t pingUnder;  // milliseconds; show only known pings below it; 0 is off
    bool favouritesOnly;  // hide servers that are no favourites
    bool friendsOnly;     // hide servers without a friend on them
};

// Replaces the filter's words by those of text: runs of bytes other than
// blanks (space, tab, line ends) and double quotes, folded by the
// protocol's case rule (ASCII letters only; other bytes kept as they are),
// each found as a part of a text; and each text in double quotes (to the
// next one, or to the end), blanks included, found only as a run of whole
// words: a whole host or player name, whole words of it, a whole map or
// game (`"fred"` finds Fred, not Freddy; `"big gun"` finds "The Big Gun
// Arena"). No other byte has a meaning of its own. Null, all blanks or
// empty quotes leave no words. 1, or 0 when the copy can't be
// allocated: the filter then has no words (hides nothing by text) and the
// caller decides whether to say so. Takes no ownership of text.
int SetFilterText(ServerFilter* filter, const char* text);

// Frees the words; the switches stay. The filter is usable afterwards.
void ReleaseFilter(ServerFilter* filter);

// True when the filter hides nothing (no words, every switch off).
bool FilterIsOff(const ServerFilter* filter);

// Reads the "Ping under" entry: blanks around it are allowed, empty (or
// null) is off (*milliseconds = 0). The reason the value is refused, a
// static text for the tooltip and the status line, or null when it is
// taken; a refused value sets *milliseconds to 0, so it is ignored.
const char* ParsePingUnder(const char* text, int32_t* milliseconds);

// What one row offers the filter: its cell texts as shown (null reads as
// empty), its players and its numbers. The texts are only read.
struct FilterRow {
    const char* host;
    const char* map;
    const char* game;
    const char* address;
    const PtrVector<PlayerEntry>* players;  // may be null
    const ServerFacts* facts;               // may be null: the switches then pass it
    bool favourite;                         // the server is a favourite (the caller knows)
    bool friendly;                          // a friend plays on it (the caller knows)
};

// True when the row passes every switch and every word is found (case
// folded) in its host, map, game, address or one of its player names.
// Costs nothing in the number of rows: only this row's texts are read,
// about once per word, and no word is read past its row's longest text.
bool FilterMatches(const ServerFilter* filter, const FilterRow* row);

// For Find player: the index in players of the first player whose name
// holds every word; failing that, of the first whose name holds every word
// that the row's host, map, game and address do not hold (there must be one
// such word: "base1 bob" finds Bob on base1). INT_MAX when there are no
// words or no player answers.
int32_t FirstMatchingPlayer(const ServerFilter* filter, const FilterRow* row);

// The status line's count into buffer, cut to size (1 byte or more):
// "37 of 152 servers shown, 61 players" while the filter hides any
// (shown below total; players are those of the shown servers), else
// "152 servers, 211 players"; one server or player is said in the singular.
// The written length as snprintf gives it.
int FormatServerCount(char* buffer, size_t size, int32_t shown, int32_t total, int32_t shownPlayers);
