// SPDX-License-Identifier: GPL-2.0-or-later
// The friends the user keeps: read from the friends file in the user's
// folder at start, added and removed from the player list's popup menu and
// edited in the Friends dialog; at each refresh's end the friends newly
// seen make one notice. A part of the main window: the window marks the
// servers and players they match. Main thread only.
#pragma once

#include "window/pmwin.h"

#include <cstdint>

struct FriendList;
struct ServerRecord;

// Reads the friends file ("friends" in the user's folder: one name or
// pattern a line) within its bounds (core/friends.h); the lines refused,
// or why the file could not be read, are kept for the status line
// (FriendsFact). A missing file is no friends. The watch over refreshes
// starts anew, so that the first refresh tells every friend it finds.
void LoadFriends();

// Forgets the friends and the watch (the window's end).
void ReleaseFriends();

// The friends as they are now; the window hands them to the lists. Lives
// until ReleaseFriends; its contents change with the calls below.
const FriendList* KeptFriends();

// Whether a friend plays on server (its players as its last answer named them).
bool FriendOnServer(const ServerRecord* server);

// Add to Friends (the player's name made plain as a new line) or Remove
// from Friends (every line that matches the player) for a player's name as
// the server sent it; the file is written at once. A file that can't be
// written is kept as it was and a box says why: the friends are then as
// before and the answer false.
bool ToggleFriend(const char* name);

// The player list's popup item: Remove from Friends for a friend, else Add
// to Friends.
void ShowFriendMenuText(HWND menu, bool isFriend);

// Friends...: the dialog over the lines, modal, owned by owner. OK writes
// the file (a box says why when it can't, and the friends stay as they
// were); true when the friends changed.
bool EditFriends(HWND owner);
MRESULT FriendsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A refresh ended: the friends on the servers that answered it are
// counted for the status line and watched; those newly seen (core/friends.h)
// make one notice, ShowFriendsNotice, for the window.
void NoteFriendsAtRefreshEnd(HWND window);

// Shows the notice of the friends newly seen: a desktop notification
// (unless Notify 0), its texts kept for LastFriendsNotice.
void ShowFriendsNotice(HWND window, const char* summary, const char* body);

// The texts of the last notice and how many were shown since LoadFriends,
// for the tests.
int32_t LastFriendsNotice(const char** summary, const char** body);

// The status line's phrase: "3 friends playing" (the count of the last
// refresh's end), then what was refused of the friends file; "" when
// there is nothing to say.
const char* FriendsFact();
