// SPDX-License-Identifier: GPL-2.0-or-later
// The servers the user keeps: read from the favourites file in the user's
// folder at start, asked at every refresh after the configured ones, marked
// with a star in the server list, added and removed from its popup menu.
// Main thread only.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

// Reads the favourites file ("favourites" in the user's folder: one
// host:port a line, as a server list is read; host names are not looked up
// at start, so only addresses count). What was refused, or why the file
// could not be read, goes to the status line; a missing file is no
// favourites. Whatever was kept before is forgotten first. dialog: the main
// window, whose status line it is (it runs before MainWindow is set).
void LoadFavourites(HWND dialog);

// Forgets the favourites (the window's end).
void ReleaseFavourites();

// Whether server is a favourite: it shows the star.
bool IsFavourite(ServerAddress server);

// The star of a favourite's Host cell, loaded once; null when it can't be.
HPOINTER FavouriteStar();

// Makes server a favourite (or removes it) and writes the file at once. A
// file that can't be written is kept as it was and a box says why; the
// favourites are then as before and the answer is false.
bool AddFavourite(ServerAddress server);
bool RemoveFavourite(ServerAddress server);

// Names every favourite as a target of the refresh that has just started.
void AskFavourites();

// At the end of a refresh: each favourite never heard from is listed all
// the same, greyed, its address for its host and "no answer" for its Ping
// (so it sorts last by Ping). One heard from before keeps its row, which
// the refresh's end has greyed when it did not answer.
void ListSilentFavourites();

// The menu's Add to Favourites or Remove from Favourites, for the selected
// server: the item's text follows the selection (FavouriteMenuText), the
// command toggles it.
void ToggleSelectedFavourite();
void ShowFavouriteMenuText(HWND menu);

// "Favourites only": while it is on, the server list shows the favourites
// alone (a row stops being shown as it stops being a favourite). It is a
// switch of the filter row, which sets it, keeps it with its others and
// filters the list again; the row's filter joins it with
// PassesFavouritesOnly.
void ShowFavouritesOnly(bool on);
bool PassesFavouritesOnly(ServerAddress server);

// True while "Favourites only" hides the other servers.
bool FavouritesOnlyShown();

// Why the favourites file, or lines of it, were refused when it was read;
// empty when nothing was.
const char* FavouritesRefusal();
