// SPDX-License-Identifier: GPL-2.0-or-later
// The quick filter: words read once when the user types, then a plain
// folded substring search per row. Nothing in the text is a pattern, so
// markup, pattern characters and bytes above 0x7F are only bytes to find.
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
        if (!HoldsWord(name, word, length) && !(cellsExcuse && CellsHoldWord(row, word, length))) return false;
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

}  // namespace

int SetFilterText(ServerFilter* filter, const char* text) {
    ReleaseFilter(filter);
    if (!text) return 1;
    size_t size = strlen(text) + 1;
    char* words = static_cast<char*>(MemAlloc(size));
    if (!words) return 0;
    for (size_t i = 0; i < size; i++) words[i] = IsBlank(text[i]) ? '\0' : FoldCase(text[i]);

    // Each word is moved down to the end of those kept before it, unless a
    // kept word holds it or a longer one still to come does: what such a
    // word asks of a row the other asks already, and a pasted text of the
    // same few letters again and again is then searched once per row.
    const char* end = words + size - 1;
    char* kept = words;
    int32_t count = 0;
    for (const char* at = words; at < end;) {
        if (*at == '\0') {
            at++;
            continue;
        }
        size_t length = strlen(at);
        const char* next = at + length + 1;
        bool needed = true;
        for (const char* other = words; needed && other < kept; other += strlen(other) + 1)
            if (HoldsWord(other, at, length)) needed = false;
        for (const char* other = next; needed && other < end; other += strlen(other) + 1)
            if (*other != '\0' && strlen(other) > length && HoldsWord(other, at, length)) needed = false;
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
        if (!RowHoldsWord(row, word, length)) return false;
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
        nameWord = !CellsHoldWord(row, word, length);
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
