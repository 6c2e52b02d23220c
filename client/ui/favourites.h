// SPDX-License-Identifier: GPL-2.0-or-later
// The servers the user keeps: read from the favourites file in the user's
// folder at start, asked at every refresh after the configured ones, added
// and removed from the server list's popup menu. A part of the main window:
// the window marks their rows and lists those never heard from. Main
// thread only.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

// Reads the favourites file ("favourites" in the user's folder: one
// host:port a line, as a server list is read; host names are not looked up
// at start, so only addresses count). What was refused, or why the file
// could not be read, is kept for the status line (FavouritesRefusal); a
// missing file is no favourites. Whatever was kept before is forgotten
// first.
void LoadFavourites();

// Forgets the favourites (the window's end).
void ReleaseFavourites();

// Whether server is a favourite: the window marks its row with the star.
bool IsFavourite(ServerAddress server);

// Makes server a favourite (or removes it) and writes the file at once. A
// file that can't be written is kept as it was and a box says why; the
// favourites are then as before and the answer is false. A new favourite
// beyond LIST_SERVER_LIMIT (65,535, what the file is read to) is refused in
// a box, so that the file never holds a line the next start refuses.
bool AddFavourite(ServerAddress server);
bool RemoveFavourite(ServerAddress server);

// Names every favourite as a target of the refresh that has just started.
void AskFavourites();

// The favourites, in the file's order: how many, and each.
int32_t FavouriteCount();
ServerAddress FavouriteAt(int32_t index);

// The popup menu's item for the selected server: Remove from Favourites
// while it is one, else Add to Favourites.
void ShowFavouriteMenuText(HWND menu, bool favourite);

// Why the favourites file, or lines of it, were refused when it was read;
// empty when nothing was.
const char* FavouritesRefusal();
