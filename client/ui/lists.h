// SPDX-License-Identifier: GPL-2.0-or-later
// The two lists of the main window: the servers that answered and the
// players of one of them. Rows point at the texts of ServerTable and never
// copy them; every list change runs on the main thread. A part of the main
// window: it reads the core and is told by the window what it can't know
// (each server's marks, the filter); it tells the window that its counts
// changed by UM_COUNTSCHANGED.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstdint>

// A row of either list: the container's record followed by one text pointer
// per column, in column order (a player row uses the first three). A server
// row finds its record by its server (`address`, ServerTable.Find); every
// cell points at a text of that record (the Address cell at its
// addressText), and missingCells has bit 1 << column set for each cell
// whose value the reply lacked, from the record. A server row's marks: the
// icon before the host (HostMark), what a screen reader is told with the
// Host and Users cells, and the Users cell's disabled state (a full server).
// A server that did not answer the last refresh has its whole row greyed.
// marks: the window's marks of the server (SERVER_MARK_FAVOURITE,
// SERVER_MARK_REDIAL, SERVER_MARK_FRIEND). The texts are plain; bytes
// holds, for the first two cells (Host and Map; a player's User), the bytes
// the server sent when some of them are green (the record's HostBytes,
// MapBytes, NameBytes), null when none is: the cell is drawn with its green
// runs from them (DrawListCell).
struct ListRow {
    RECORDCORE core;
    PSZ texts[6];
    PCSZ bytes[2];
    uint8_t missingCells;
    uint8_t marks;
    ServerAddress address;  // the server's, for finding its record and its row
    HPOINTER hostMark;        // a player row: the friend mark before the name
    PSZ hostDescription;      // a player row: "friend" for a friend
    PSZ usersDescription;
    ULONG usersDisabled;
};

struct ServerRecord;
struct ServerFilter;
struct FriendList;

// The icon before a server's host name: one that shows each mark the row
// has, the lock for a password to play, the star of a favourite, the
// redial's arrow and the friend (marks), or none. The one place that
// chooses it, so that other marks join here.
HPOINTER HostMark(const ServerRecord* server, unsigned marks);

// Lists server (a record of ServerTable), just made by an answer:
// a server without a row gets one, held back from the view until
// ShowListedRows; a server with a row has it updated in place (cells,
// marks, no longer greyed), to be re-read, re-filtered and re-sorted at the
// turn's end, and the player list shows its new players when it showed the
// old ones. replaced: the record this one took the place of, still alive
// (the caller releases it after this), or null. When no row can be had,
// MSG_NO_RECORD_MEMORY is shown and the server stays unlisted. marks: the
// window's marks of the server (SERVER_MARK_FAVOURITE).
void ListServer(const ServerRecord* server, const ServerRecord* replaced, unsigned marks);

// The end of a turn of listing: the rows added since reach the view in one
// insertion, those updated are re-read in one step, the server selected
// before a refresh that started over is selected again if its row came,
// and with no row selected the player list shows the players of the top
// row (the first the user sees), which gets the focus frame.
void ShowListedRows();

// A refresh that keeps the rows begins: the columns keep the widths they
// have (they fit their texts during the first refresh only).
void BeginListsRefresh();

// The end of a refresh: every server that did not answer it is marked
// silent and shown as SilenceOf (core) decides, kept when its row is marked
// a favourite: greyed, with "no answer" for its Ping, or removed with its
// record. A server selected before a refresh that started over that has not
// answered is selected no more, and the player list follows the top row.
void EndListsRefresh();

// Removes and frees every row of both lists. Called right before ServerTable
// is emptied, so that no row outlives the texts it points at.
void ClearLists();
// Draws a cell of either list that has green in it (WM_DRAWITEM of a
// CFA_OWNER column: Host, Map, User): its plain text left to right in the
// row's colours, what the game draws green in the layer's CLR_GREEN, cut
// with "..." where it does not fit, as the layer cuts the other cells.
// FALSE for a cell with no green (the layer draws it), or for no cell.
BOOL DrawListCell(const OWNERITEM* item);

// Defines the detail columns of both lists of dialog (Host, Map, Users,
// Address, Ping, Game; User, Frags, Ping), switches them to detail view with
// column titles and lets their titles sort them (CompareRows, ui/rowsort.h). Runs in
// WM_INITDLG, before MainWindow is set; the other operations address the
// lists of this dialog. Always 1; a list whose columns can't be allocated is
// left as it is.
int SetupColumns(HWND dialog);


// Notes which server is selected now, by its address and port, so that a
// refresh that starts over can select it again when it answers
// (ListServer). Called on every selection change of the server list.
void NoteSelectedServer();

// The server row of server, or null when it has none.
ListRow* FindServerRow(ServerAddress server);

// The record of a server row; null when its server has none.
ServerRecord* RecordOfRow(const RECORDCORE* row);

// Gives server's row the window's marks anew (it became a favourite or
// stopped being one) and redraws and filters it again; nothing when it has
// no row.
void RemarkServerRow(ServerAddress server, unsigned marks);

// The server Add Server just added: its row, once its answer (or its
// silence) lists it, or now when it has one, is selected and brought into
// view, and the filter does not hide it before the next refresh begins.
void ShowAddedServer(ServerAddress server);

// A server asked alone (Refresh This Server) that stayed silent: its record
// is marked silent and its row greyed with "no answer" for its Ping, as a
// refresh's end shows it, but it stays listed until a refresh's end
// decides. Nothing when it has no row or answered meanwhile.
void SilenceServerRow(ServerAddress server, bool unreachable);

// Removes server's row and its record (the window decided that it goes).
// The player list and the counts follow.
void DropServer(ServerAddress server);

// Replaces the player list's rows by the players of server; null leaves
// the list empty. A friend's row has the friend mark before the name.
void ShowPlayers(const ServerRecord* server);

// The friends the lists mark (the window hands them down; they stay the
// friends part's and must live while the lists do; null: none). A server
// row marked SERVER_MARK_FRIEND is described "friend: Fred, Ann" after its
// other marks; the player list is shown again with its marks.
void SetListFriends(const FriendList* friends);

// The name of the selected player row as the server sent it, or null.
const char* SelectedPlayerName();

// The record of the selected server row, or null when no row is selected.
ServerRecord* SelectedRecord();

// Selects server's row (shown by the filter) and scrolls the list so that
// it is in view; false when the server has no row shown. The selection's
// notification shows its players.
bool SelectServerRow(ServerAddress server);

// The filter the server list shows its rows by, as the filter row holds it
// (the window hands it down; it stays the filter row's and must live while
// the lists do): the list is filtered anew, the counts are taken again, and
// the player list follows the server it showed while that stays shown,
// else the first shown server (none: empty).
void SetListFilter(const ServerFilter* filter);

// The servers listed that answered the last refresh (or this one) and their
// players: those shown in the server list, and all of them; greyed rows
// count for neither. The filter hides rows; the others are shown. With
// Favourites only on, the rows shown are counted, greyed ones among them,
// and those greyed ones among all servers too.
void ServerCounts(int32_t* shownServers, int32_t* allServers, int32_t* shownPlayers, int32_t* allPlayers);
