// SPDX-License-Identifier: GPL-2.0-or-later
// The two lists of the main window: the servers that answered and the
// players of one of them. Rows point at the texts of ServerTable and never
// copy them; every list change runs on the main thread.
#pragma once

#include "window/pmwin.h"

#include <cstdint>

// A row of either list: the container's record followed by one text pointer
// per column, in column order (a player row uses the first three). A server
// row's pszText holds its server index; its Address cell is made from the
// record's address into the row's own addressCell ("a.b.c.d:port"), and
// missingCells has bit 1 << column set for each cell whose value the reply
// lacked, from the record.
struct ListRow {
    RECORDCORE core;
    PSZ texts[5];
    char addressCell[24];
    uint8_t missingCells;
};

// Appends the row of the server at serverIndex of ServerTable to the server
// list; the first server of a refresh (index 0) also has its players shown.
// When no row can be had, MSG_NO_RECORD_MEMORY is shown and the server
// stays unlisted.
void AddServerRow(int32_t serverIndex);

// Removes and frees every row of both lists. Called right before ServerTable
// is emptied, so that no row outlives the texts it points at.
void ClearLists();

// Defines the detail columns of both lists of dialog (Host, Map, Users,
// Address, Ping; User, Frags, Ping), switches them to detail view with
// column titles and lets their titles sort them (CompareRows). Runs in
// WM_INITDLG, before MainWindow is set; the other operations address the
// lists of this dialog. Always 1; a list whose columns can't be allocated is
// left as it is.
int SetupColumns(HWND dialog);

// The order of two rows by one column (pStorage: a CNRSORTINFO), for the
// lists' title clicks: numbers as numbers wherever they stand in the text
// (so Users by the player count, an address by its numbers, then its port),
// letters without regard to case, and the cells whose value the reply
// lacked ("Unknow", or empty) last in either direction. 0 for a tie, which
// keeps arrival order.
SHORT CompareRows(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);

// Notes which server is selected now, by its address and port, so that a
// refresh can select it again when it answers (AddServerRow). Called on
// every selection change of the server list.
void NoteSelectedServer();

// Replaces the player list's rows by the players of the server at
// serverIndex; an index outside ServerTable leaves the list empty.
void ShowPlayers(int32_t serverIndex);

// The server index of the selected server row, or INT_MAX when no row is
// selected.
int32_t SelectedServer();

// The servers of this refresh and their players: those shown in the server
// list, and all of them. Every server is shown as long as no row is hidden.
void ServerCounts(int32_t* shownServers, int32_t* allServers, int32_t* shownPlayers, int32_t* allPlayers);
