// SPDX-License-Identifier: GPL-2.0-or-later
// The friends' patterns and the watch over refreshes. Names are matched as
// the quick filter reads them (Quake's text made plain, ASCII case folded),
// so that a friend's coloured or high-bit name matches the name typed.
#include "core/friends.h"

#include "protocol/casefold.h"
#include "protocol/quaketext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The carriage return counts as a blank, so a line of a file with CR LF endings loses it in Trim
// and is not refused as holding a control byte.
bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text made plain and folded into out (room bytes, NUL ended); its length.
size_t PlainFolded(const char* text, size_t length, char* out, size_t room) {
    size_t n = QuakePlainText(text, length, out, room);
    // Folding comes after the plain text is made, since FoldCase should see the plain letters and
    // not Quake's high-bit ones. Patterns and names both pass through here, so GlobMatches can
    // compare bytes directly.
    for (size_t i = 0; i < n; i++) out[i] = FoldCase(out[i]);
    return n;
}

// Whether the whole of name matches pattern, "*" standing for any run. The
// classic greedy walk with one place to go back to: linear in the name for
// each star, never recursive, so a hostile pattern costs at most
// name length times pattern length steps.
bool GlobMatches(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        // The star is tested before equality, so a "*" in the pattern is a wildcard even where the
        // name has a "*" too. It first stands for nothing, and resume remembers where its run
        // began.
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == *name) {
            pattern++;
            name++;
        } else if (star) {
            // On a mismatch the last star takes one more character and the rest of the pattern is
            // tried again. With "*ab" on "aab", the first "a" matches, "b" fails on the second
            // "a", and the retry from there matches "ab".
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') pattern++;
    // The name is used up: anything but stars left in the pattern means the name was too short.
    return *pattern == '\0';
}

char* CopyText(const char* text, size_t length) {
    char* copy = (char*)malloc(length + 1);
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The line without the blanks at either end.
void Trim(const char** line, size_t* length) {
    while (*length && IsBlankByte(**line)) {
        (*line)++;
        (*length)--;
    }
    while (*length && IsBlankByte((*line)[*length - 1])) (*length)--;
}

// The map and the player counts are not compared, so a map change is no new sighting, while the
// same name on another server is one.
bool SameSighting(const FriendSighting& a, const FriendSighting& b) {
    return a.server == b.server && strcmp(a.name, b.name) == 0;
}

// "(q2dm1, 7 of 16)"; an unknown maximum leaves "7 players".
void DescribePlace(const FriendSighting& s, char* out, size_t room) {
    if (s.maxclients >= 0) snprintf(out, room, "%s (%s, %d of %d)", s.host, s.map, (int)s.players, (int)s.maxclients);
    else snprintf(out, room, "%s (%s, %d players)", s.host, s.map, (int)s.players);
}

void Append(char* out, size_t room, size_t* used, const char* text) {
    if (*used >= room) return;
    int n = snprintf(out + *used, room - *used, "%s", text);
    // snprintf returns the length the whole text needed, not what was written, so used can pass
    // the end and is set back to the final NUL. With room 10 and used 7, "abcde" gives 12, cut to
    // 9; later calls then add nothing.
    if (n > 0) *used += (size_t)n;
    if (*used >= room) *used = room - 1;
}

// One sighting fits in the summary and leaves the body empty; from two on, the summary gives names
// and the body one line per sighting. Five give two names "and 3 more friends". Texts too long for
// their buffers are cut.
void ComposeNotice(const FriendSighting* fresh, int32_t count, FriendNotice* notice) {
    notice->newCount = count;
    notice->summary[0] = notice->body[0] = '\0';
    if (count == 0) return;
    char place[192];
    if (count == 1) {
        DescribePlace(fresh[0], place, sizeof place);
        snprintf(notice->summary, sizeof notice->summary, "%s is playing on %s", fresh[0].name, place);
        return;
    }
    if (count == 2)
        snprintf(notice->summary, sizeof notice->summary, "%s and %s are playing", fresh[0].name, fresh[1].name);
    else
        snprintf(notice->summary, sizeof notice->summary, "%s, %s and %d more %s are playing", fresh[0].name,
                 fresh[1].name, (int)(count - 2), count == 3 ? "friend" : "friends");
    size_t used = 0;
    for (int32_t i = 0; i < count; i++) {
        DescribePlace(fresh[i], place, sizeof place);
        if (i) Append(notice->body, sizeof notice->body, &used, "\n");
        Append(notice->body, sizeof notice->body, &used, fresh[i].name);
        Append(notice->body, sizeof notice->body, &used, " on ");
        Append(notice->body, sizeof notice->body, &used, place);
    }
}

}  // namespace

void ReleaseFriendList(FriendList* list) {
    for (int32_t i = 0; i < list->count; i++) {
        free(list->lines[i]);
        free(list->patterns[i]);
    }
    free(list->lines);
    free(list->patterns);
    *list = FriendList{};
}

// Answers null for a line that may be kept, else a constant text the caller must not free. The
// line is expected trimmed, as AddFriendLine passes it, and its length is counted in raw bytes.
const char* FriendLineFault(const char* line, size_t length) {
    if (length == 0) return "empty";
    if (length > FRIEND_LINE_LIMIT) return "too long";
    bool onlyStars = true;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)line[i];
        if (c < 0x20 || c == 0x7F) return "a control byte";
        char plain = QuakePlainChar(c);  // a high-bit star is a star once made plain
        if (plain != '*' && plain != ' ' && plain != '\t') onlyStars = false;
    }
    if (onlyStars) return "it would name everyone";
    return nullptr;
}

// Answers 1 when the line was added, 0 when it was refused and counted in refused, and -1 when
// memory ran out. Duplicates are not looked for here; FindFriendLine can tell beforehand.
int AddFriendLine(FriendList* list, const char* line, size_t length) {
    Trim(&line, &length);
    if (FriendLineFault(line, length) || list->count >= FRIEND_LIMIT) {
        list->refused++;
        return 0;
    }
    if (list->count == list->room) {
        int32_t room = list->room ? list->room * 2 : 16;
        char** lines = (char**)realloc(list->lines, (size_t)room * sizeof *lines);
        if (!lines) return -1;
        // Each moved array is stored at once, because realloc has already given up the old block.
        // If the second realloc fails, room still has its old value, which both arrays satisfy,
        // and the list stays usable.
        list->lines = lines;
        char** patterns = (char**)realloc(list->patterns, (size_t)room * sizeof *patterns);
        if (!patterns) return -1;
        list->patterns = patterns;
        list->room = room;
    }
    char* copy = CopyText(line, length);
    char* pattern = (char*)malloc(length + 1);
    if (!copy || !pattern) {
        free(copy);
        free(pattern);
        return -1;
    }
    // The pattern is kept ready for matching, while lines holds the text as typed. Both arrays
    // share one index, so they must change together.
    PlainFolded(line, length, pattern, length + 1);
    list->lines[list->count] = copy;
    list->patterns[list->count] = pattern;
    list->count++;
    return 1;
}

// Replaces the whole list, which must already be a zeroed or filled one because it is released
// first. Blank lines and "#" lines are passed over without counting as refused. On false, the
// lines added before memory ran out remain.
bool ReadFriendLines(FriendList* list, const char* text, size_t length) {
    ReleaseFriendList(list);
    size_t at = 0;
    while (at < length) {
        const char* end = (const char*)memchr(text + at, '\n', length - at);
        // The last line may lack a line feed; it then runs to the end of the text, which needs no
        // NUL.
        size_t lineLength = end ? (size_t)(end - (text + at)) : length - at;
        const char* line = text + at;
        at += lineLength + (end ? 1 : 0);
        size_t trimmed = lineLength;
        const char* start = line;
        Trim(&start, &trimmed);
        if (trimmed == 0 || start[0] == '#') continue;
        if (AddFriendLine(list, start, trimmed) < 0) return false;
    }
    return true;
}

void RemoveFriendLine(FriendList* list, int32_t index) {
    if (index < 0 || index >= list->count) return;
    free(list->lines[index]);
    free(list->patterns[index]);
    // With the count lowered first, count - index is the number of lines behind the removed one:
    // removing index 1 of 5 moves 3, and removing the last moves none.
    list->count--;
    memmove(list->lines + index, list->lines + index + 1, (size_t)(list->count - index) * sizeof *list->lines);
    memmove(list->patterns + index, list->patterns + index + 1,
            (size_t)(list->count - index) * sizeof *list->patterns);
}

// Compares with the line as stored, byte for byte and with case, so the caller passes it already
// trimmed.
int32_t FindFriendLine(const FriendList* list, const char* line) {
    for (int32_t i = 0; i < list->count; i++)
        if (strcmp(list->lines[i], line) == 0) return i;
    return -1;
}

bool IsFriendName(const FriendList* list, const char* name) {
    if (!list || list->count == 0) return false;
    char plain[FRIEND_LINE_LIMIT + 1];
    const char* text = name ? name : "";
    // Only the first FRIEND_LINE_LIMIT bytes of a name take part in the match, which keeps it
    // within the buffer.
    PlainFolded(text, strnlen(text, FRIEND_LINE_LIMIT), plain, sizeof plain);
    for (int32_t i = 0; i < list->count; i++)
        if (GlobMatches(list->patterns[i], plain)) return true;
    return false;
}

// Counts the player entries that match, so two players with one name count twice. The count goes
// on when names is full or null; only the listed text is cut.
int32_t FriendsAmong(const FriendList* list, const PtrVector<PlayerEntry>* players, char* names, size_t room) {
    if (names && room) names[0] = '\0';
    if (!players || !list || list->count == 0) return 0;
    int32_t found = 0;
    size_t used = 0;
    for (int32_t i = 0; i < players->Count(); i++) {
        const char* name = players->At(i)->name;
        if (!IsFriendName(list, name)) continue;
        if (names && room) {
            char plain[FRIEND_LINE_LIMIT + 1];
            QuakePlainText(name, strnlen(name, FRIEND_LINE_LIMIT), plain, sizeof plain);
            if (found) Append(names, room, &used, ", ");
            Append(names, room, &used, plain);
        }
        found++;
    }
    return found;
}

// Copies the texts in plain form, so that later comparisons and notices need not go back to the
// server record. Case is kept, since these texts are shown.
void FillFriendSighting(FriendSighting* sighting, const ServerRecord* server, const char* name) {
    *sighting = FriendSighting{};
    const char* host = server->host ? server->host : "";
    const char* map = server->map ? server->map : "";
    QuakePlainText(name, strnlen(name, sizeof sighting->name), sighting->name, sizeof sighting->name);
    QuakePlainText(host, strnlen(host, sizeof sighting->host), sighting->host, sizeof sighting->host);
    QuakePlainText(map, strnlen(map, sizeof sighting->map), sighting->map, sizeof sighting->map);
    sighting->server = server->address;
    sighting->players = server->facts.players;
    sighting->maxclients = server->facts.maxclients;
}

void ReleaseFriendWatch(FriendWatch* watch) {
    free(watch->seen);
    *watch = FriendWatch{};
}

bool WatchFriends(FriendWatch* watch, const FriendSighting* now, int32_t count, FriendNotice* notice) {
    *notice = FriendNotice{};
    FriendSighting* kept = count ? (FriendSighting*)malloc((size_t)count * sizeof *kept) : nullptr;
    FriendSighting* fresh = count ? (FriendSighting*)malloc((size_t)count * sizeof *fresh) : nullptr;
    // Both arrays are had before the watch is touched, so a failure leaves the earlier sightings
    // in place and the notice empty.
    if (count && (!kept || !fresh)) {
        free(kept);
        free(fresh);
        return false;
    }
    int32_t freshCount = 0;
    for (int32_t i = 0; i < count; i++) {
        // Everything seen now is kept, not just the new, and replaces the old list below. A friend
        // missing from one call is therefore announced again on return, and a count of 0 empties
        // the watch.
        kept[i] = now[i];
        bool before = false;
        for (int32_t j = 0; j < watch->count && !before; j++) before = SameSighting(watch->seen[j], now[i]);
        bool twice = false;  // one player line listed twice by its server is one sighting
        for (int32_t j = 0; j < freshCount && !twice; j++) twice = SameSighting(fresh[j], now[i]);
        if (!before && !twice) fresh[freshCount++] = now[i];
    }
    ComposeNotice(fresh, freshCount, notice);
    free(fresh);
    free(watch->seen);
    watch->seen = kept;
    watch->count = count;
    return true;
}
