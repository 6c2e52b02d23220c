// SPDX-License-Identifier: GPL-2.0-or-later
// The quick filter: words read once when the user types, then a plain
// folded substring search per row (or, for a text in double quotes, a
// search for whole words). The rows' texts are plain already (the server
// table made Quake's bytes readable), so a green name is found by typing
// what it reads. Nothing else in the text is a pattern, so markup, pattern
// characters and bytes above 0x7F are only bytes to find.
#include "core/serverfilter.h"

#include "protocol/casefold.h"
#include "kernel/memory.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The bytes that part words: the ASCII blanks and line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// True when word (already folded, length bytes) occurs in text under the
// protocol's case rule; a null text holds nothing.
bool HoldsWord(const char* text, const char* word, size_t length) {
    if (!text) return false;
    size_t textLength = strlen(text);
    if (length > textLength) return false;
    for (size_t at = 0; at + length <= textLength; at++) {
        if (FoldCase(text[at]) != word[0]) continue;
        size_t i = 1;
        while (i < length && FoldCase(text[at + i]) == word[i]) i++;
        if (i == length) return true;
    }
    return false;
}

// The search of a text in quotes, at the end of this namespace.
bool HoldsPhrase(const char* text, const char* phrase, size_t length);
bool CellsHoldPhrase(const FilterRow* row, const char* phrase, size_t length);
bool RowHoldsPhrase(const FilterRow* row, const char* phrase, size_t length);

// A word of the filter as SetFilterText keeps it: a text in double quotes
// starts with one (QuotedMark) and asks for whole words, any other for a
// part of a text.
const char QuotedMark = '"';

// True when text answers the filter's word (length bytes, its mark included).
bool Answers(const char* text, const char* word, size_t length) {
    if (word[0] == QuotedMark) return HoldsPhrase(text, word + 1, length - 1);
    return HoldsWord(text, word, length);
}

// True when one of the row's own texts (not its players) holds the word.
bool CellsHoldWord(const FilterRow* row, const char* word, size_t length) {
    return HoldsWord(row->host, word, length) || HoldsWord(row->map, word, length) ||
           HoldsWord(row->game, word, length) || HoldsWord(row->address, word, length);
}

// True when the row's own texts or one of its player names hold the word.
bool RowHoldsWord(const FilterRow* row, const char* word, size_t length) {
    if (CellsHoldWord(row, word, length)) return true;
    if (!row->players) return false;
    for (int32_t i = 0; i < row->players->Count(); i++) {
        const PlayerEntry* player = row->players->At(i);
        if (player && HoldsWord(player->name, word, length)) return true;
    }
    return false;
}

// Whether the row's own texts answer the filter's word, of either kind.
bool CellsAnswer(const FilterRow* row, const char* word, size_t length) {
    return word[0] == QuotedMark ? CellsHoldPhrase(row, word, length) : CellsHoldWord(row, word, length);
}

// True when the row passes the switches; a row without numbers passes.
bool PassesSwitches(const ServerFilter* filter, const ServerFacts* facts) {
    if (!facts) return true;
    if (filter->notEmpty && facts->players <= 0) return false;
    if (filter->notFull && IsFull(facts)) return false;
    if (filter->noPassword && NeedsPassword(facts)) return false;
    if (filter->pingUnder > 0 && (facts->ping < 0 || facts->ping >= filter->pingUnder)) return false;
    return true;
}

// True when the name holds every word; with cellsExcuse, the words the
// row's own texts hold are not asked of the name.
bool NameAnswers(const ServerFilter* filter, const FilterRow* row, const char* name, bool cellsExcuse) {
    const char* word = filter->words;
    for (int32_t i = 0; i < filter->wordCount; i++) {
        size_t length = strlen(word);
        if (!Answers(name, word, length) && !(cellsExcuse && CellsAnswer(row, word, length))) return false;
        word += length + 1;
    }
    return true;
}

// The first player whose name answers, or INT_MAX.
int32_t FirstAnsweringPlayer(const ServerFilter* filter, const FilterRow* row, bool cellsExcuse) {
    for (int32_t i = 0; i < row->players->Count(); i++) {
        const PlayerEntry* player = row->players->At(i);
        if (player && player->name && NameAnswers(filter, row, player->name, cellsExcuse)) return i;
    }
    return INT_MAX;
}

// The singular for exactly one, else the plural.
const char* Plural(int32_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// The search of a text in quotes, after the others: apart from the search
// of an ordinary word, which most rows are read for, so that it stays as
// it was.
bool IsWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when the phrase (folded, its words parted by one blank, length bytes)
// stands in text as a run of whole words under the case rule: nothing
// that is a letter or a digit right before or after it, and each of its
// blanks matching a run of blanks. A null text holds nothing.
bool HoldsPhrase(const char* text, const char* phrase, size_t length) {
    if (!text || length == 0) return false;
    // A blank of the phrase takes one at least: no run starts later than this.
    size_t textLength = strlen(text);
    if (length > textLength) return false;
    const char* last = text + (textLength - length);
    for (const char* at = text; at <= last; at++) {
        if (FoldCase(*at) != phrase[0] || (at > text && IsWordCharacter(at[-1]))) continue;
        const char* t = at;
        size_t i = 0;
        while (i < length && *t) {
            if (phrase[i] == ' ') {
                if (!IsBlank(*t)) break;
                while (IsBlank(*t)) t++;
                i++;
                continue;
            }
            if (FoldCase(*t) != phrase[i]) break;
            t++;
            i++;
        }
        if (i == length && !IsWordCharacter(*t)) return true;
    }
    return false;
}

// The same for a text in quotes (its mark at phrase[0]). Apart, so that
// the search of an ordinary word stays as it was: it is the one most rows
// are read for.
bool CellsHoldPhrase(const FilterRow* row, const char* phrase, size_t length) {
    return HoldsPhrase(row->host, phrase + 1, length - 1) || HoldsPhrase(row->map, phrase + 1, length - 1) ||
           HoldsPhrase(row->game, phrase + 1, length - 1) || HoldsPhrase(row->address, phrase + 1, length - 1);
}

bool RowHoldsPhrase(const FilterRow* row, const char* phrase, size_t length) {
    if (CellsHoldPhrase(row, phrase, length)) return true;
    if (!row->players) return false;
    for (int32_t i = 0; i < row->players->Count(); i++) {
        const PlayerEntry* player = row->players->At(i);
        if (player && HoldsPhrase(player->name, phrase + 1, length - 1)) return true;
    }
    return false;
}

}  // namespace

int SetFilterText(ServerFilter* filter, const char* text) {
    ReleaseFilter(filter);
    if (!text) return 1;
    // Every byte typed gives at most two: a word's end, or a quote's mark.
    size_t size = 2 * strlen(text) + 1;
    char* words = static_cast<char*>(MemAlloc(size));
    if (!words) return 0;
    char* out = words;
    for (const char* in = text; *in;) {
        if (IsBlank(*in)) {
            in++;
            continue;
        }
        if (*in == '"') {
            // A text in quotes, to its closing quote or to the end: its
            // blanks each one blank, none at its ends; an empty one is none.
            in++;
            const char* close = strchr(in, '"');
            const char* stop = close ? close : in + strlen(in);
            char* start = out;
            *out++ = QuotedMark;
            bool blank = false;
            for (; in < stop; in++) {
                if (IsBlank(*in)) {
                    blank = out > start + 1;
                    continue;
                }
                if (blank) *out++ = ' ';
                blank = false;
                *out++ = FoldCase(*in);
            }
            if (out == start + 1) out = start;
            else *out++ = '\0';
            in = close ? close + 1 : stop;
            continue;
        }
        while (*in && !IsBlank(*in) && *in != '"') *out++ = FoldCase(*in++);
        *out++ = '\0';
    }

    // Each word is moved down to the end of those kept before it, unless a
    // kept word holds it or a longer one still to come does: what such a
    // word asks of a row the other asks already, and a pasted text of the
    // same few letters again and again is then searched once per row.
    // A text in quotes asks for whole words, which a part of a word does
    // not tell: it goes only when the same text was kept before (and a
    // word that it holds goes as for any other).
    const char* end = out;
    char* kept = words;
    int32_t count = 0;
    for (const char* at = words; at < end;) {
        size_t length = strlen(at);
        const char* next = at + length + 1;
        bool needed = true;
        bool quoted = at[0] == QuotedMark;
        for (const char* other = words; needed && other < kept; other += strlen(other) + 1)
            if (quoted ? strcmp(other, at) == 0 : HoldsWord(other, at, length)) needed = false;
        for (const char* other = next; !quoted && needed && other < end; other += strlen(other) + 1)
            if (strlen(other) > length && HoldsWord(other, at, length)) needed = false;
        if (needed) {
            memmove(kept, at, length + 1);
            kept += length + 1;
            count++;
        }
        at = next;
    }
    if (count == 0) {
        free(words);
        return 1;
    }
    filter->words = words;
    filter->wordCount = count;
    return 1;
}

void ReleaseFilter(ServerFilter* filter) {
    free(filter->words);
    filter->words = nullptr;
    filter->wordCount = 0;
}

bool FilterIsOff(const ServerFilter* filter) {
    return filter->wordCount == 0 && !filter->notEmpty && !filter->notFull && !filter->noPassword &&
           filter->pingUnder <= 0 && !filter->favouritesOnly &&
           !filter->friendsOnly;
}

const char* ParsePingUnder(const char* text, int32_t* milliseconds) {
    *milliseconds = 0;
    if (!text) return nullptr;
    while (IsBlank(*text)) text++;
    size_t length = strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) length--;
    if (length == 0) return nullptr;
    int32_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') return "Ping under is not a number: give milliseconds from 1 to 9999";
        if (value <= 9999) value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > 9999) return "Ping under must be from 1 to 9999 milliseconds";
    *milliseconds = value;
    return nullptr;
}

bool FilterMatches(const ServerFilter* filter, const FilterRow* row) {
    if (filter->favouritesOnly && !row->favourite) return false;
    if (filter->friendsOnly && !row->friendly) return false;
    if (!PassesSwitches(filter, row->facts)) return false;
    const char* word = filter->words;
    for (int32_t i = 0; i < filter->wordCount; i++) {
        size_t length = strlen(word);
        bool held = word[0] == QuotedMark ? RowHoldsPhrase(row, word, length) : RowHoldsWord(row, word, length);
        if (!held) return false;
        word += length + 1;
    }
    return true;
}

int32_t FirstMatchingPlayer(const ServerFilter* filter, const FilterRow* row) {
    if (filter->wordCount == 0 || !row->players) return INT_MAX;
    int32_t index = FirstAnsweringPlayer(filter, row, false);
    if (index != INT_MAX) return index;

    // Some word must be the name's own, or any player would do.
    const char* word = filter->words;
    bool nameWord = false;
    for (int32_t i = 0; i < filter->wordCount && !nameWord; i++) {
        size_t length = strlen(word);
        nameWord = !CellsAnswer(row, word, length);
        word += length + 1;
    }
    return nameWord ? FirstAnsweringPlayer(filter, row, true) : INT_MAX;
}

int FormatServerCount(char* buffer, size_t size, int32_t shown, int32_t total, int32_t shownPlayers) {
    const char* players = Plural(shownPlayers, "player", "players");
    if (shown < total)
        return snprintf(buffer, size, "%d of %d %s shown, %d %s", (int)shown, (int)total,
                        Plural(total, "server", "servers"), (int)shownPlayers, players);
    return snprintf(buffer, size, "%d %s, %d %s", (int)total, Plural(total, "server", "servers"), (int)shownPlayers,
                    players);
}
