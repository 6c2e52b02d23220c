// SPDX-License-Identifier: GPL-2.0-or-later
// Friends: the lines of the friends file read into patterns, a player's
// name matched against them as plain text, and the watch over refreshes
// that says which friends were newly seen. Plain procedures with no window
// code; the friends part and the lists call them on the main thread.
#pragma once

#include "core/ptrvector.h"
#include "core/servertable.h"
#include "protocol/netaddress.h"

#include <cstddef>
#include <cstdint>

// Bounds of the file as it is read: a longer line is refused (player names
// are at most a few dozen characters), lines past the limit are counted
// refused, and the file is read at most FRIENDS_FILE_LIMIT bytes.
const size_t FRIEND_LINE_LIMIT = 255;
const int32_t FRIEND_LIMIT = 1000;
const size_t FRIENDS_FILE_LIMIT = 256u << 10;

// The friends as read: each line as the file (or the dialog) holds it, and
// beside it its pattern, the line made plain (QuakePlainText) and folded as
// the quick filter folds its words. refused counts the lines left out
// (too long, a control byte, only "*", past FRIEND_LIMIT).
struct FriendList {
    char** lines;     // heap, count texts each a heap block
    char** patterns;  // heap, likewise
    int32_t count;
    int32_t room;
    int32_t refused;
};

// Frees what the list holds; it is empty and usable afterwards.
void ReleaseFriendList(FriendList* list);

// Why a line can't be a friend's, a static text ("too long", "a control
// byte", "it would name everyone", "empty"), or null when it can. length:
// the line's bytes, line breaks and blanks at either end taken off.
const char* FriendLineFault(const char* line, size_t length);

// Appends line (length bytes, its blanks at either end taken off) as a
// friend: 1 when added, 0 when refused by FriendLineFault or FRIEND_LIMIT
// (refused counts it), -1 when memory ran out (nothing added or counted).
int AddFriendLine(FriendList* list, const char* line, size_t length);

// Replaces the list by the lines of text (length bytes; "\n" or "\r\n"
// ends a line; empty lines and those starting with "#" are skipped, not
// refused). A NUL or other control byte refuses its line only. false when
// memory ran out: the list then holds the lines read so far.
bool ReadFriendLines(FriendList* list, const char* text, size_t length);

// Removes the line at index and its pattern; nothing for an index outside.
void RemoveFriendLine(FriendList* list, int32_t index);

// The index of the line equal to line byte for byte, or -1.
int32_t FindFriendLine(const FriendList* list, const char* line);

// Whether a player's name (Quake's bytes up to its NUL, null reads as
// empty) matches a pattern of the list: the whole name, made plain and
// folded, against the pattern, in which "*" stands for any run of
// characters; a "*" in the name is an ordinary character. A name longer
// than FRIEND_LINE_LIMIT is matched by its first FRIEND_LINE_LIMIT bytes.
bool IsFriendName(const FriendList* list, const char* name);

// The friends among players: how many, and their names made plain joined
// by ", " into names (cut at room, which may be 0 with names null).
int32_t FriendsAmong(const FriendList* list, const PtrVector<PlayerEntry>* players, char* names, size_t room);

// One friend seen on one server at a refresh's end: the name and the host
// made plain, the map as sent, and the server's players and maximum (-1
// unknown).
struct FriendSighting {
    char name[64];
    char host[64];
    char map[32];
    ServerAddress server;
    int32_t players;
    int32_t maxclients;
};

// Fills sighting from a player of server (name plain, cut to fit).
void FillFriendSighting(FriendSighting* sighting, const ServerRecord* server, const char* name);

// Who was seen at the last refresh's end, to tell the newly seen at the next.
struct FriendWatch {
    FriendSighting* seen;
    int32_t count;
};

void ReleaseFriendWatch(FriendWatch* watch);

// What one refresh's notification says; newCount 0: there is none.
struct FriendNotice {
    char summary[320];
    char body[2048];
    int32_t newCount;
};

// A refresh ended, and now (count sightings) are the friends it found. A
// sighting whose friend was not on that server at the refresh before is
// new (at the first refresh every one is): notice says them, the
// summary "Fred is playing on <host> (q2dm1, 7 of 16)" for one, "Fred, Ann
// and 2 more friends are playing" (or "Fred and Ann are playing") for
// several, the body then one line per sighting, "Fred on <host> (q2dm1, 7
// of 16)". The watch then keeps now: a friend not seen at a refresh counts
// as new when seen again. false when memory ran out (the watch keeps what
// it had, notice says nothing).
bool WatchFriends(FriendWatch* watch, const FriendSighting* now, int32_t count, FriendNotice* notice);
