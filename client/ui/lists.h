// The two lists of the main window: the servers that answered and the
// players of one of them. Rows point at the texts of ServerTable and never
// copy them; every list change runs on the main thread.
#pragma once

#include "ui/rows.h"
#include "window/pmwin.h"

#include <cstdint>

// A row of either list: the container's record followed by one text pointer
// per column, in column order. A server row's pszText holds its server index.
struct ListRow {
    RECORDCORE core;
    PSZ texts[3];
};

// Defines the three detail columns of both lists of dialog and switches them
// to detail view with column titles. Runs in WM_INITDLG, before MainWindow is
// set; the other operations address the lists of this dialog. Always 1; a
// list whose columns can't be allocated is left as it is.
int SetupColumns(HWND dialog);

// Replaces the player list's rows by the players of the server at
// serverIndex; an index outside ServerTable leaves the list empty.
void ShowPlayers(int32_t serverIndex);

// The server index of the selected server row, or INT_MAX when no row is
// selected.
int32_t SelectedServer();
