// SPDX-License-Identifier: GPL-2.0-or-later
// The server and player lists: column set-up, one row per server updated in
// place as it answers, greyed and in time removed when it falls silent, the
// player list of one server, emptying when a refresh starts over, the
// selected server (found again after that), the order of the rows when
// a column title is clicked, and the green of Quake's text in Host, Map
// and User (owner-drawn).
#include "ui/lists.h"

#include "ui/rowsort.h"

#include "core/addressindex.h"
#include "core/friends.h"
#include "protocol/casefold.h"
#include "protocol/quaketext.h"
#include "core/messages.h"
#include "core/serverfacts.h"
#include "core/serverfilter.h"
#include "core/servertable.h"
#include "core/refresh.h"
#include "resources/ids.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

// The dialog whose lists these are. It is known from SetupColumns on, so
// that a reply handled while WM_INITDLG is still running (inside the box of
// a failed query, before MainWindow is set) finds its list all the same.
HWND ListsDialog = NULLHANDLE;

const ULONG RowFlData = CFA_STRING | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_LEFT;
const ULONG RowExtraBytes = sizeof(ListRow) - sizeof(RECORDCORE);  // the text pointers and the address

const int ServerColumns = 6;
const int PlayerColumns = 3;
PCSZ const ServerTitles[ServerColumns] = {"Host", "Map", "Users", "Address", "Ping", "Game"};
const int HostColumn = 0;
const int UsersColumn = 2;
PCSZ const PlayerTitles[PlayerColumns] = {"User", "Frags", "Ping"};

// The server selected before the latest refresh that started over emptied
// the list, by its
// address and port, and where the list was scrolled then (the top of the
// rows shown, in the list's workspace). None when none is to be selected again.
ServerAddress ReselectAddress = {};
bool ReselectPending = false;
LONG ReselectTop = 0;

// Set once the server is selected again while the list was still too short
// to scroll back as far as it was: later rows take it further, until it is
// there or the user scrolls or selects on their own. ScrolledTop is where
// it was left last.
bool ScrollPending = false;
LONG ScrolledTop = 0;

// The server list's marks: the Host cell has its icon and its spoken
// description, the Users cell its description and its disabled state.
void SetMarkFields(FIELDINFO* field, int column) {
    if (column == HostColumn) {
        field->flData |= CFA_BITMAPORICON;
        field->offIcon = (ULONG)offsetof(ListRow, hostMark);
        field->offDescription = (ULONG)offsetof(ListRow, hostDescription);
    } else if (column == UsersColumn) {
        field->offDescription = (ULONG)offsetof(ListRow, usersDescription);
        field->offDisabled = (ULONG)offsetof(ListRow, usersDisabled);
    }
}

// Host, Map and User may hold Quake's green: drawn by DrawListCell when
// they have any.
void SetOwnerFields(FIELDINFO* field, ULONG listId, int column) {
    if (column < (listId == IDC_SERVERS ? 2 : 1)) field->flData |= CFA_OWNER;
}

// A server's row marks only the servers it answered lately: one silent
// since the last refresh's end is greyed whole.
bool Silent(const ServerRecord* server) { return server->missed != 0; }

// The filter the window handed down (SetListFilter); none hides nothing.
const ServerFilter* ListFilter = nullptr;

// What the filter reads of server.
FilterRow RowOf(const ServerRecord* server, unsigned marks) {
    return FilterRow{server->host,    server->map,     server->facts.game, server->addressText,
                     server->players, &server->facts, (marks & SERVER_MARK_FAVOURITE) != 0,
                     (marks & SERVER_MARK_FRIEND) != 0};
}

// Whether the filter shows server, marked so by the window.
bool ServerShown(const ServerRecord* server, unsigned marks) {
    if (!server) return false;
    if (!ListFilter) return true;
    FilterRow row = RowOf(server, marks);
    return FilterMatches(ListFilter, &row);
}

// The player of server the filter's words name, or INT_MAX.
int32_t FilteredPlayer(const ServerRecord* server, unsigned marks) {
    if (!server || !ListFilter || ListFilter->wordCount == 0) return INT_MAX;
    FilterRow row = RowOf(server, marks);
    return FirstMatchingPlayer(ListFilter, &row);
}

// The server just added (ShowAddedServer): the filter hides it not before
// the next refresh begins, and its row is selected and brought into view
// once it is listed (SelectPending).
ServerAddress AddedServer = {};
bool AddedPasses = false;
bool AddedSelectPending = false;

// The list's filter: the server of the row passes the words and switches.
BOOL RowPasses(PRECORDCORE record, PVOID) {
    const ListRow* row = (const ListRow*)record;
    if (AddedPasses && row->address == AddedServer) return TRUE;
    const ServerRecord* server = ServerTable.Find(row->address);
    if (!server) {
        if (ListFilter->favouritesOnly && !(row->marks & SERVER_MARK_FAVOURITE)) return FALSE;
        return ListFilter->friendsOnly ? FALSE : TRUE;  // no record, no players
    }
    FilterRow filterRow = RowOf(server, row->marks);
    return FilterMatches(ListFilter, &filterRow) ? TRUE : FALSE;
}

void FilterChanged();

// Tells the window that the counts changed, for its status line.
void ShowCounts() { WinSendMsg(ListsDialog, UM_COUNTSCHANGED, MPVOID, MPVOID); }

// The friends the window handed down (SetListFriends); none marks nobody.
const FriendList* ListFriends = nullptr;

// The Host cell's descriptions that name friends, one for each server with
// a friend on it. Those are few, so they are kept apart in a short list
// rather than as room in every row; a row points at its server's, and
// loses it as it goes or its friends do.
struct SpokenHost {
    ServerAddress server;
    char* text;
};
SpokenHost* Spoken = nullptr;
uint32_t SpokenCount = 0;
uint32_t SpokenRoom = 0;

void DropSpoken(ServerAddress server) {
    for (uint32_t i = 0; i < SpokenCount; i++) {
        if (Spoken[i].server != server) continue;
        free(Spoken[i].text);
        Spoken[i] = Spoken[--SpokenCount];
        return;
    }
}

void DropAllSpoken() {
    for (uint32_t i = 0; i < SpokenCount; i++) free(Spoken[i].text);
    SpokenCount = 0;
}

// The server's description, kept as text: the kept copy, or null without
// memory for it.
const char* KeepSpoken(ServerAddress server, const char* text) {
    char* copy = strdup(text);
    if (!copy) return nullptr;
    for (uint32_t i = 0; i < SpokenCount; i++) {
        if (Spoken[i].server != server) continue;
        free(Spoken[i].text);
        Spoken[i].text = copy;
        return copy;
    }
    if (SpokenCount == SpokenRoom) {
        uint32_t room = SpokenRoom ? SpokenRoom * 2 : 16;
        auto* grown = (SpokenHost*)realloc(Spoken, room * sizeof *Spoken);
        if (!grown) {
            free(copy);
            return nullptr;
        }
        Spoken = grown;
        SpokenRoom = room;
    }
    Spoken[SpokenCount++] = {server, copy};
    return copy;
}

// The Host cell's description: its marks, then "friend: Fred, Ann" when
// friends play there, so that a screen reader says who (the marks alone
// without memory for the names).
void DescribeHost(ListRow* row, const ServerRecord* server, unsigned host) {
    const char* marks = MarkDescription(host);
    const char* spoken = nullptr;
    if (row->marks & SERVER_MARK_FRIEND) {
        char names[56];
        FriendsAmong(ListFriends, server->players, names, sizeof names);
        char text[96];
        snprintf(text, sizeof text, "%s%sfriend: %s", marks, marks[0] ? ", " : "", names);
        spoken = KeepSpoken(row->address, text);
    }
    row->hostDescription = (PSZ)(spoken ? spoken : marks);
    if (!spoken) DropSpoken(row->address);
}

// Sets a server row's marks from its record's numbers and the window's marks.
void FillMarks(ListRow* row, const ServerRecord* server) {
    row->hostMark = HostMark(server, row->marks);
    // The friend is said with the names (DescribeHost), not as a word of
    // the marks.
    unsigned host = HostCellMarks(&server->facts) | (row->marks & (SERVER_MARK_FAVOURITE | SERVER_MARK_REDIAL));
    DescribeHost(row, server, host);
    unsigned users = UsersCellMarks(&server->facts);
    row->usersDescription = (PSZ)MarkDescription(users);
    row->usersDisabled = (users & SERVER_MARK_FULL) ? 1 : 0;
}

// The servers listed that are not silent and their players, for the
// counts. Those the filter shows are counted as each row comes or changes,
// and again whenever the filter changes.
int32_t ListedServers = 0;
int32_t ListedPlayers = 0;
int32_t ShownServers = 0;
int32_t ShownPlayers = 0;

int32_t PlayerCount(const ServerRecord* server) {
    return server && server->players ? server->players->Count() : 0;
}

// Counts (sign 1) or stops counting (-1) a server with a row marked marks,
// as it is now: a silent one counts for nothing.
void CountRow(const ServerRecord* server, int sign, unsigned marks) {
    if (!server || Silent(server)) return;
    ListedServers += sign;
    ListedPlayers += sign * PlayerCount(server);
    if (!ServerShown(server, marks) && !(AddedPasses && server->address == AddedServer)) return;
    ShownServers += sign;
    ShownPlayers += sign * PlayerCount(server);
}

// Counts the rows the list shows now, and their players.
void CountShown() {
    ShownServers = ShownPlayers = 0;
    PRECORDCORE row = (PRECORDCORE)PVOIDFROMMR(WinSendDlgItemMsg(
        ListsDialog, IDC_SERVERS, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST_RECORD, CMA_ITEMORDER)));
    while (row) {
        const ServerRecord* server = RecordOfRow(row);
        if (server && !Silent(server)) {
            ShownServers++;
            ShownPlayers += PlayerCount(server);
        }
        row = (PRECORDCORE)PVOIDFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORD, MPFROMP(row),
                                                          MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)));
    }
}

// Selects the row of the player the filter's words name, once the player
// list holds the players of server.
void SelectNamedPlayer(ListRow* row) {
    if (row)
        WinSendDlgItemMsg(ListsDialog, IDC_PLAYERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                          MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
}

// The server list's rows by their server, so that a row can be found again
// when its server changes; emptied with the list. The rows in no order
// (a row taken out leaves the last in its place) and the address index over
// them, whose key is each row's own address.
ListRow** Rows = nullptr;
uint32_t RowCount = 0;
uint32_t RowRoom = 0;

const ServerAddress* RowAddress(const void*, uint32_t position) { return &Rows[position]->address; }

AddressIndex RowIndex = {nullptr, 0, 0, RowAddress, nullptr};

// The row of a server that had none. Without memory for it the row is not
// found again (it keeps its mark).
void KeepRow(ListRow* row) {
    if (RowCount == RowRoom) {
        uint32_t room = RowRoom ? RowRoom * 2 : 64;
        ListRow** grown = (ListRow**)realloc(Rows, room * sizeof *grown);
        if (!grown) return;
        Rows = grown;
        RowRoom = room;
    }
    if (!AddressIndexReserve(&RowIndex, RowCount + 1)) return;
    Rows[RowCount] = row;
    AddressIndexInsert(&RowIndex, RowCount++);
}

void ForgetRow(const ListRow* row) {
    int32_t position = AddressIndexFind(&RowIndex, row->address);
    if (position < 0) return;
    AddressIndexRemove(&RowIndex, row->address);
    uint32_t last = --RowCount;
    if ((uint32_t)position == last) return;
    AddressIndexMove(&RowIndex, Rows[last]->address, (uint32_t)position);
    Rows[position] = Rows[last];
}

void ForgetAllRows() {
    AddressIndexRebuild(&RowIndex, 0);
    RowCount = 0;
}


// Rows are inserted held back and reach the view together at the end of
// each turn of listing (ShowListedRows): one insertion per turn, not one
// per answer. HeldRows says some wait (they are among TurnRows);
// ReselectRow is the row of the server to select again, once it is shown.
bool HeldRows = false;
ListRow* ReselectRow = nullptr;
// The first row of a refresh is shown at once, not at the end of its turn:
// the list shows that answers come as soon as the first one does.
bool FirstRowShown = false;

// The rows added or updated in place during this turn, named to the list
// together at its end (ShowListedRows): the new ones are shown, the others
// re-read. Naming the new rows rather than asking for every held one tells
// the list that no other row changed, so it redraws none of the rows in
// sight for rows that come below them. A row removed meanwhile is taken
// out first.
PRECORDCORE* TurnRows = nullptr;
ULONG TurnCount = 0;
ULONG TurnRoom = 0;

// The server whose players the player list holds, while PlayersShown.
ServerAddress PlayersOf = {};
bool PlayersShown = false;

bool ShowsPlayersOf(const ServerRecord* server) { return PlayersShown && server && PlayersOf == server->address; }

// Defines the columns of one list, its detail view and its sort. A list
// whose FIELDINFOs can't be allocated keeps no columns and is not touched
// further.
void SetupListColumns(HWND dialog, ULONG listId, PCSZ const titles[], int count) {
    PFIELDINFO first = (PFIELDINFO)PVOIDFROMMR(
        WinSendDlgItemMsg(dialog, listId, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(count), MPVOID));
    if (!first) return;

    PFIELDINFO field = first;
    for (int column = 0; column < count && field; column++, field = field->pNextFieldInfo) {
        field->cb = sizeof(FIELDINFO);
        field->flData = RowFlData;
        field->flTitle = CFA_LEFT;
        field->pTitleData = (PVOID)titles[column];
        field->offStruct = (ULONG)(offsetof(ListRow, texts) + (size_t)column * sizeof(PSZ));
        if (listId == IDC_SERVERS) SetMarkFields(field, column);
        SetOwnerFields(field, listId, column);
        if (listId == IDC_PLAYERS && column == 0) {
            // A friend's mark before the name, and "friend" for a screen reader.
            field->flData |= CFA_BITMAPORICON;
            field->offIcon = (ULONG)offsetof(ListRow, hostMark);
            field->offDescription = (ULONG)offsetof(ListRow, hostDescription);
        }
    }

    FIELDINFOINSERT insert = {};
    insert.cb = sizeof insert;
    insert.pFieldInfoOrder = (PFIELDINFO)CMA_FIRST;
    insert.fInvalidateFieldInfo = TRUE;
    insert.cFieldInfoInsert = (ULONG)count;
    WinSendDlgItemMsg(dialog, listId, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert));

    CNRINFO info = {};
    info.cb = sizeof info;
    info.pszCnrTitle = nullptr;
    info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES | CA_TITLESEPARATOR;
    info.pSortRecord = (PVOID)CompareRows;
    WinSendDlgItemMsg(dialog, listId, CM_SETCNRINFO, MPFROMP(&info),
                      MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR | CMA_PSORTRECORD));
}

// Message 22 with the window system's last error code; waits for the user.
void ReportNoRecord() { ReportMessage(MSG_NO_RECORD_MEMORY, (int)WinGetLastError(AppAnchor)); }

void RemoveAllRows(ULONG listId) {
    if (listId == IDC_SERVERS) {
        ForgetAllRows();
        DropAllSpoken();
    }
    WinSendDlgItemMsg(ListsDialog, listId, CM_REMOVERECORD, MPVOID,
                      MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
}

// Allocates one row of the list, or reports MSG_NO_RECORD_MEMORY and gives null.
ListRow* AllocRow(ULONG listId) {
    ListRow* row = (ListRow*)PVOIDFROMMR(
        WinSendDlgItemMsg(ListsDialog, listId, CM_ALLOCRECORD, MPFROMLONG(RowExtraBytes), MPFROMLONG(1)));
    if (!row) ReportNoRecord();
    return row;
}

// Appends a filled row at the end of the list, held back from the view
// it is shown by name or with every held row (ShowHeldRows). A row the
// container refuses is freed again, so that
// it is not lost; false then.
bool InsertRow(ULONG listId, ListRow* row) {
    RECORDINSERT insert = {};
    insert.cb = sizeof insert;
    insert.pRecordOrder = (PRECORDCORE)CMA_END;
    insert.pRecordParent = nullptr;
    insert.fInvalidateRecord = FALSE;
    insert.zOrder = CMA_TOP;
    insert.cRecordsInsert = 1;
    if (LONGFROMMR(WinSendDlgItemMsg(ListsDialog, listId, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert))) != 0)
        return true;
    WinSendDlgItemMsg(ListsDialog, listId, CM_FREERECORD, MPFROMP(&row), MPFROMSHORT(1));
    return false;
}

// Every row of the list held back by InsertRow reaches the view in one
// insertion, each in its sorted place.
void ShowHeldRows(ULONG listId) {
    WinSendDlgItemMsg(ListsDialog, listId, CM_INVALIDATERECORD, MPVOID, MPFROMSHORT(0));
}

void FillRow(ListRow* row, PSZ first, PSZ second, PSZ third) {
    row->core.cb = sizeof(RECORDCORE);
    row->core.pszIcon = nullptr;
    row->core.hptrIcon = nullptr;
    row->core.pszName = nullptr;
    row->core.pszText = nullptr;
    row->texts[0] = first;
    row->texts[1] = second;
    row->texts[2] = third;
}

// The top of the server list's rows shown, in its workspace; false when
// the list can't tell.
bool ShownTop(LONG* top) {
    RECTL shown = {0, 0, 0, 0};
    if (!LONGFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYVIEWPORTRECT, MPFROMP(&shown),
                                      MPFROM2SHORT(CMA_WORKSPACE, FALSE))))
        return false;
    *top = shown.yTop;
    return true;
}

// Scrolls the server list towards where it was before the refresh, as far
// as its rows reach now (ScrollPending).
void ScrollBack() {
    LONG top = 0;
    if (!ShownTop(&top) || top != ScrolledTop) {
        ScrollPending = false;  // the user scrolled meanwhile: theirs holds
        return;
    }
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL),
                      (MPARAM)(intptr_t)(top - ReselectTop));
    ScrollPending = ShownTop(&ScrolledTop) && ScrolledTop != ReselectTop;
}

// Notes the row of the server that was selected before the refresh, if
// this is it, to be selected once it is shown (SelectAgain).
void NoteReselectRow(ListRow* row, const ServerRecord* server) {
    if (ReselectPending && !ReselectRow && server->address == ReselectAddress) ReselectRow = row;
}

// Selects the row noted by NoteReselectRow, now shown, unless the user has
// chosen another meanwhile; the list goes back to where it was scrolled.
// The selection's notification shows its players.
void SelectAgain() {
    ListRow* row = ReselectRow;
    ReselectRow = nullptr;
    if (!row || !ReselectPending) return;
    if (SelectedRecord()) return;  // the user chose a row meanwhile: it is the one noted now
    ReselectPending = false;
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                      MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    if (ShownTop(&ScrolledTop)) ScrollBack();
}

// Selects the row of the server just added, once it is shown, and brings
// it into view (the cursored row is scrolled to); its players follow by
// the selection's notification.
void SelectAdded() {
    if (!AddedSelectPending) return;
    ListRow* row = FindServerRow(AddedServer);
    if (!row || (row->core.flRecordAttr & CRA_FILTERED)) return;
    AddedSelectPending = false;
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                      MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    // The list scrolls only as the program says: as far as brings the row
    // whole into view, from below or above.
    RECTL place = {0, 0, 0, 0}, port = {0, 0, 0, 0};
    QUERYRECORDRECT query = {sizeof query, &row->core, FALSE, 0};
    if (!LONGFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORDRECT, MPFROMP(&place), MPFROMP(&query))) ||
        !LONGFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYVIEWPORTRECT, MPFROMP(&port),
                                      MPFROM2SHORT(CMA_WINDOW, FALSE))))
        return;
    LONG down = place.yBottom < port.yBottom ? port.yBottom - place.yBottom
                : place.yTop > port.yTop     ? port.yTop - place.yTop
                                             : 0;
    if (down) WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL), (MPARAM)(intptr_t)down);
}

// With no row selected, the player list shows the players of the top row,
// the row the user sees first (the first to answer, or the first by the
// sort), and that row has the focus frame.
void FollowTopRow() {
    if (SelectedRecord()) return;
    PRECORDCORE top = (PRECORDCORE)PVOIDFROMMR(WinSendDlgItemMsg(
        ListsDialog, IDC_SERVERS, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST_RECORD, CMA_ITEMORDER)));
    if (!top) return;
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(top), MPFROM2SHORT(TRUE, CRA_CURSORED));
    const ServerRecord* server = RecordOfRow(top);
    if (!ShowsPlayersOf(server)) ShowPlayers(server);
}

// A server row's cells and marks from its record. A silent server shows
// "no answer" for its Ping, which sorts last as a missing value does.
void FillServerCells(ListRow* row, const ServerRecord* server) {
    FillRow(row, server->host, server->map, server->users);
    row->bytes[0] = HostBytes(server);
    row->bytes[1] = MapBytes(server);
    row->texts[3] = server->addressText;
    row->missingCells = (uint8_t)(((server->missing & MISSING_HOST) ? 1u << 0 : 0) |
                                  ((server->missing & MISSING_MAP) ? 1u << 1 : 0) |
                                  ((server->missing & MISSING_PING) ? 1u << 4 : 0) |
                                  ((server->missing & MISSING_GAME) ? 1u << 5 : 0));
    row->texts[4] = (PSZ)PingCellText(server);
    row->texts[5] = (PSZ)server->facts.game;
    FillMarks(row, server);
}

// Greys a server's row whole while it is silent, and no more once it answers.
void GreyRow(ListRow* row, bool grey) {
    if (((row->core.flRecordAttr & CRA_DISABLED) != 0) == grey) return;
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                      MPFROM2SHORT(grey ? TRUE : FALSE, CRA_DISABLED));
}

// Notes a row added or updated in place, to be shown or re-read at the
// turn's end. Without memory for the note it is at once. A row named twice
// (greyed and updated in one turn) is re-read once.
void NoteTurnRow(ListRow* row) {
    if (TurnCount == TurnRoom) {
        ULONG room = TurnRoom ? TurnRoom * 2 : 64;
        PRECORDCORE* grown = (PRECORDCORE*)realloc(TurnRows, room * sizeof *grown);
        if (!grown) {
            PRECORDCORE records[1] = {&row->core};
            WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_INVALIDATERECORD, MPFROMP(records), MPFROMSHORT(1));
            return;
        }
        TurnRows = grown;
        TurnRoom = room;
    }
    TurnRows[TurnCount++] = &row->core;
}

void ForgetTurnRow(const ListRow* row) {
    for (ULONG i = 0; i < TurnCount; i++) {
        if (TurnRows[i] != &row->core) continue;
        TurnRows[i] = TurnRows[--TurnCount];
        return;
    }
}

// The rows added this turn are shown and those updated re-read,
// re-filtered and re-sorted, in one step; the selection and the scroll
// position stay with their rows.
void ShowTurnRows() {
    while (TurnCount > 0) {
        // One message names at most what its count can say.
        USHORT count = (USHORT)(TurnCount < 0xFFFF ? TurnCount : 0xFFFF);
        TurnCount -= count;
        WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_INVALIDATERECORD, MPFROMP(TurnRows + TurnCount),
                          MPFROMSHORT(count));
    }
}

// A new row for server, marked marks, held back until the turn's end.
void AddServerRow(const ServerRecord* server, unsigned marks) {
    ListRow* row = AllocRow(IDC_SERVERS);
    if (!row) return;
    row->address = server->address;
    row->marks = (uint8_t)marks;
    FillServerCells(row, server);
    if (Silent(server)) row->core.flRecordAttr |= CRA_DISABLED;
    if (!InsertRow(IDC_SERVERS, row)) return;
    KeepRow(row);
    CountRow(server, 1, marks);
    HeldRows = true;
    NoteTurnRow(row);
    NoteReselectRow(row, server);
    if (!FirstRowShown) ShowListedRows();
}

// A player row of a friend: the friend mark before the name, said "friend".
void MarkFriendRow(ListRow* row, const char* name) {
    // Loaded once it is first needed; it lives as long as the process.
    static HPOINTER mark = nullptr;
    if (!IsFriendName(ListFriends, name)) return;
    if (!mark) mark = WinLoadPointer(HWND_DESKTOP, 0, ID_FRIEND);
    row->hostMark = mark;
    row->hostDescription = (PSZ) "friend";
}

// Takes rows out of the server list and frees them; the records stay.
void RemoveServerRows(PRECORDCORE* rows, ULONG count) {
    for (ULONG i = 0; i < count; i++) {
        const ListRow* row = (const ListRow*)rows[i];
        ForgetTurnRow(row);
        ForgetRow(row);
        DropSpoken(row->address);
        if (ReselectRow == row) ReselectRow = nullptr;
    }
    for (ULONG done = 0; done < count;) {
        USHORT part = (USHORT)(count - done < 0xFFFF ? count - done : 0xFFFF);
        WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_REMOVERECORD, MPFROMP(rows + done),
                          MPFROM2SHORT(part, CMA_FREE | CMA_INVALIDATE));
        done += part;
    }
}


}  // namespace

namespace {

// How far count characters of text reach, drawn in hps.
LONG TextWidth(HPS hps, PCSZ text, size_t count) {
    RECTL extent = {0, 0, 0, 0};
    WinDrawText(hps, (LONG)count, text, &extent, SYSCLR_WINDOWTEXT, SYSCLR_WINDOW, DT_QUERYEXTENT);
    return extent.xRight;
}

}  // namespace

BOOL DrawListCell(const OWNERITEM* item) {
    if (!item || !item->hItem || !item->hItem->pRecord || !item->hItem->pFieldInfo) return FALSE;
    const ListRow* row = (const ListRow*)item->hItem->pRecord;
    size_t offset = item->hItem->pFieldInfo->offStruct, first = offsetof(ListRow, texts);
    if (offset < first) return FALSE;
    size_t column = (offset - first) / sizeof(PSZ);
    if ((offset - first) % sizeof(PSZ) != 0 || column >= sizeof row->bytes / sizeof row->bytes[0]) return FALSE;
    PCSZ text = row->texts[column];
    PCSZ bytes = row->bytes[column];
    if (!text || !bytes) return FALSE;
    size_t length = strlen(text);
    size_t sent = strlen(bytes);
    if (sent < length) length = sent;  // one byte a character: the same length but for a damaged row

    bool selected = (item->fsState & CRA_SELECTED) != 0;
    LONG foreground = selected ? SYSCLR_HILITEFOREGROUND
                      : (item->fsState & CRA_DISABLED) ? SYSCLR_DISABLEDTEXT : SYSCLR_WINDOWTEXT;
    LONG background = selected ? SYSCLR_HILITEBACKGROUND : SYSCLR_WINDOW;
    RECTL cell = item->rclItem;
    LONG room = cell.xRight - cell.xLeft;
    // A text too wide keeps the longest start that leaves room for "...".
    size_t shown = length;
    bool cut = TextWidth(item->hps, text, length) > room;
    if (cut) {
        LONG dots = TextWidth(item->hps, "...", 3);
        size_t low = 0, high = length;
        while (low < high) {
            size_t middle = (low + high + 1) / 2;
            if (TextWidth(item->hps, text, middle) + dots <= room) low = middle;
            else high = middle - 1;
        }
        shown = low;
    }
    // Each run of one colour starts where the text before it ends.
    for (size_t start = 0; start < shown;) {
        bool green = QuakeGreen((unsigned char)bytes[start]);
        size_t end = start + 1;
        while (end < shown && QuakeGreen((unsigned char)bytes[end]) == green) end++;
        RECTL at = cell;
        at.xLeft = cell.xLeft + (start ? TextWidth(item->hps, text, start) : 0);
        WinDrawText(item->hps, (LONG)(end - start), text + start, &at, green ? CLR_GREEN : foreground, background,
                    DT_LEFT | DT_VCENTER);
        start = end;
    }
    if (cut) {
        RECTL at = cell;
        at.xLeft = cell.xLeft + (shown ? TextWidth(item->hps, text, shown) : 0);
        WinDrawText(item->hps, 3, "...", &at, foreground, background, DT_LEFT | DT_VCENTER);
    }
    return TRUE;
}

HPOINTER HostMark(const ServerRecord* server, unsigned marks) {
    // One icon fits the cell, so each sum of the marks has an icon of its
    // own that shows them all (ID_MARKS + the sum). Loaded once they are
    // first needed; the pointers live as long as the process. A failed load
    // leaves the room empty and is tried again.
    static HPOINTER icons[MARK_ICON_SUMS] = {};
    if (!server) return nullptr;
    unsigned sum = (NeedsPassword(&server->facts) ? MARK_ICON_LOCK : 0) |
                   ((marks & SERVER_MARK_FAVOURITE) ? MARK_ICON_STAR : 0) |
                   ((marks & SERVER_MARK_REDIAL) ? MARK_ICON_REDIAL : 0) |
                   ((marks & SERVER_MARK_FRIEND) ? MARK_ICON_FRIEND : 0);
    if (sum == 0) return nullptr;
    if (!icons[sum]) icons[sum] = WinLoadPointer(HWND_DESKTOP, 0, ID_MARKS + sum);
    return icons[sum];
}

int SetupColumns(HWND dialog) {
    ListsDialog = dialog;
    DropAllSpoken();  // an earlier window's rows went with it
    ListedServers = ListedPlayers = ShownServers = ShownPlayers = 0;
    PlayersShown = false;
    ReselectPending = false;
    HeldRows = false;
    FirstRowShown = false;
    ReselectRow = nullptr;
    TurnCount = 0;
    ScrollPending = false;
    AddedPasses = AddedSelectPending = false;
    ForgetAllRows();
    SetupListColumns(dialog, IDC_SERVERS, ServerTitles, ServerColumns);
    SetupListColumns(dialog, IDC_PLAYERS, PlayerTitles, PlayerColumns);
    return 1;
}

void ListServer(const ServerRecord* server, const ServerRecord* replaced, unsigned marks) {
    if (!server) return;
    ListRow* row = FindServerRow(server->address);
    if (!row) {
        AddServerRow(server, marks);
        return;
    }
    // The row still points at the texts of the record replaced: it is
    // counted out as it was counted in, and points at the new one before
    // the caller frees that.
    CountRow(replaced, -1, row->marks);
    row->marks = (uint8_t)marks;
    FillServerCells(row, server);
    GreyRow(row, Silent(server));
    CountRow(server, 1, marks);
    NoteTurnRow(row);
    if (ShowsPlayersOf(server) || ShowsPlayersOf(replaced)) ShowPlayers(server);
}

void ShowListedRows() {
    if (!HeldRows && TurnCount == 0) return;
    if (HeldRows) {
        HeldRows = false;
        FirstRowShown = true;
    }
    ShowTurnRows();
    ShowCounts();
    if (ScrollPending) ScrollBack();
    SelectAgain();
    SelectAdded();
    FollowTopRow();
}

void BeginListsRefresh() {
    AddedPasses = false;  // the filter holds for it again from this refresh on
    // The first refresh fitted the columns to their texts; a refresh in
    // place must not widen them again at every answer.
    if (RowCount > 0) WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_ENDCONTENTSFIT, MPVOID, MPVOID);
}

void EndListsRefresh() {
    ShowListedRows();
    // Silence greys a row, and in time removes it with its record; the
    // rows go before the records whose texts they point at.
    ULONG goneCount = 0;
    PRECORDCORE* gone = (PRECORDCORE*)malloc(((size_t)ServerTable.Count() + 1) * sizeof *gone);
    bool playersGone = false;
    for (int32_t i = 0; i < ServerTable.Count(); i++) {
        ServerRecord* server = ServerTable.At(i);
        if (server->heard) continue;
        ListRow* row = FindServerRow(server->address);
        if (row) CountRow(server, -1, row->marks);
        MarkServerSilent(server, ServerUnreachable(server->address));
        if (!row) continue;
        if (gone && SilenceOf(server, (row->marks & SERVER_MARK_FAVOURITE) != 0) == SILENCE_GONE) {
            gone[goneCount++] = &row->core;
            playersGone = playersGone || ShowsPlayersOf(server);
            continue;
        }
        FillServerCells(row, server);
        GreyRow(row, true);
        NoteTurnRow(row);
    }
    if (playersGone) ShowPlayers(nullptr);
    if (goneCount) RemoveServerRows(gone, goneCount);
    // Without memory for the list of rows no record goes: each keeps its row.
    bool rowsWent = gone != nullptr;
    free(gone);
    // A record goes with its row; one that never had a row (memory ran out
    // for it) goes once silence would take any.
    if (rowsWent)
        ServerTable.Retain([](ServerRecord* server) { return FindServerRow(server->address) || server->missed < 2; });
    ShowListedRows();
    ShowCounts();
    // The server selected before a refresh that started over did not
    // answer: its selection is given up, and the top row's players are
    // shown (they already are, unless the user chose and left a row).
    ReselectPending = false;
    FollowTopRow();
}

ListRow* FindServerRow(ServerAddress server) {
    int32_t position = AddressIndexFind(&RowIndex, server);
    return position < 0 ? nullptr : Rows[position];
}

ServerRecord* RecordOfRow(const RECORDCORE* row) {
    return row ? ServerTable.Find(((const ListRow*)row)->address) : nullptr;
}

void RemarkServerRow(ServerAddress server, unsigned marks) {
    ListRow* row = FindServerRow(server);
    if (!row) return;
    const ServerRecord* record = RecordOfRow(&row->core);
    CountRow(record, -1, row->marks);
    row->marks = (uint8_t)marks;
    if (record) FillMarks(row, record);
    CountRow(record, 1, marks);
    PRECORDCORE records[1] = {&row->core};
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_INVALIDATERECORD, MPFROMP(records), MPFROMSHORT(1));
    // Favourites only or Friends may have hidden or shown it: the counts are taken again.
    if (ListFilter && (ListFilter->favouritesOnly || ListFilter->friendsOnly)) FilterChanged();
    else ShowCounts();
}

void ShowAddedServer(ServerAddress server) {
    AddedServer = server;
    AddedPasses = AddedSelectPending = true;
    ListRow* row = FindServerRow(server);
    if (!row) return;  // selected once its answer or its silence lists it
    // Listed already, perhaps hidden: the filter lets it through now.
    PRECORDCORE records[1] = {&row->core};
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_INVALIDATERECORD, MPFROMP(records), MPFROMSHORT(1));
    CountShown();
    ShowCounts();
    SelectAdded();
}

void SilenceServerRow(ServerAddress server, bool unreachable) {
    ListRow* row = FindServerRow(server);
    ServerRecord* record = row ? RecordOfRow(&row->core) : nullptr;
    if (!record || Silent(record)) return;
    CountRow(record, -1, row->marks);
    MarkServerSilent(record, unreachable);
    FillServerCells(row, record);
    GreyRow(row, true);
    NoteTurnRow(row);
    ShowListedRows();
    ShowCounts();
}

void DropServer(ServerAddress server) {
    ServerRecord* record = ServerTable.Find(server);
    if (!record) return;
    if (ShowsPlayersOf(record)) ShowPlayers(nullptr);
    ListRow* row = FindServerRow(server);
    if (row) {
        PRECORDCORE rows[1] = {&row->core};
        RemoveServerRows(rows, 1);
    }
    ServerTable.Retain([server](ServerRecord* kept) { return kept->address != server; });
    ShowCounts();
    FollowTopRow();
}

void ShowPlayers(const ServerRecord* server) {
    RemoveAllRows(IDC_PLAYERS);
    PlayersShown = server != nullptr;
    if (server) PlayersOf = server->address;
    if (!server || !server->players) return;
    ListRow* serverRow = FindServerRow(server->address);
    int32_t named = FilteredPlayer(server, serverRow ? serverRow->marks : 0);
    ListRow* namedRow = nullptr;
    for (int32_t i = 0; i < server->players->Count(); i++) {
        ListRow* row = AllocRow(IDC_PLAYERS);
        if (!row) break;  // the rows inserted so far are shown
        PlayerEntry* player = server->players->At(i);
        FillRow(row, player->name, player->frags, player->ping);
        row->bytes[0] = NameBytes(player);
        row->missingCells = player->missing;  // name, frags and ping: the columns' own bits
        MarkFriendRow(row, player->name);
        if (InsertRow(IDC_PLAYERS, row) && i == named) namedRow = row;
    }
    ShowHeldRows(IDC_PLAYERS);
    SelectNamedPlayer(namedRow);
}

void SetListFriends(const FriendList* friends) {
    ListFriends = friends;
    if (PlayersShown) ShowPlayers(ServerTable.Find(PlayersOf));
}

const char* SelectedPlayerName() {
    const ListRow* row = (const ListRow*)PVOIDFROMMR(WinSendDlgItemMsg(
        ListsDialog, IDC_PLAYERS, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_SELECTED)));
    return row ? row->texts[0] : nullptr;
}

void SetListFilter(const ServerFilter* filter) {
    ListFilter = filter;
    PVOID function = !filter || FilterIsOff(filter) ? nullptr : (PVOID)RowPasses;
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_FILTER, MPFROMP(function), MPVOID);
    FilterChanged();
}

namespace {

// The filter changed what it hides: the counts are taken again, and the
// player list follows the server it showed while that stays shown, else
// the first shown server (none: empty).
void FilterChanged() {
    CountShown();
    ShowCounts();
    ServerRecord* shown = PlayersShown ? ServerTable.Find(PlayersOf) : nullptr;
    ListRow* shownRow = shown ? FindServerRow(shown->address) : nullptr;
    if (shown && ServerShown(shown, shownRow ? shownRow->marks : 0)) {
        ShowPlayers(shown);  // the words may name another of its players
        return;
    }
    // The server shown before is hidden now: the top row's players, as
    // when nothing is selected, or none when no row is shown.
    ShowPlayers(nullptr);
    FollowTopRow();
}

}  // namespace

// The selection noted last (NoteSelectedServer) is to be selected again
// when its server answers; where the list was scrolled is kept with it.
void ClearLists() {
    // Whatever is selected as the lists are emptied is the server to select
    // again, however it came to be selected (the user, or a refresh that
    // selected it again): its record may be gone already, its row is not.
    PRECORDCORE selected = (PRECORDCORE)PVOIDFROMMR(WinSendDlgItemMsg(
        ListsDialog, IDC_SERVERS, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_SELECTED)));
    if (selected) {
        ReselectAddress = ((const ListRow*)selected)->address;
        ReselectPending = true;
    }
    AddedPasses = false;
    ScrollPending = false;
    HeldRows = false;
    FirstRowShown = false;
    ReselectRow = nullptr;
    TurnCount = 0;
    PlayersShown = false;
    if (!ReselectPending || !ShownTop(&ReselectTop)) ReselectTop = 0;
    RemoveAllRows(IDC_SERVERS);
    RemoveAllRows(IDC_PLAYERS);
    ListedServers = ListedPlayers = ShownServers = ShownPlayers = 0;
    ShowCounts();
}

void NoteSelectedServer() {
    ScrollPending = false;  // a selection of the user's own: the list stays where it is
    ServerRecord* server = SelectedRecord();
    ReselectPending = server != nullptr;
    if (server) ReselectAddress = server->address;
}

ServerRecord* SelectedRecord() {
    PRECORDCORE row = (PRECORDCORE)PVOIDFROMMR(
        WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST),
                          MPFROMSHORT(CRA_SELECTED)));
    return RecordOfRow(row);
}

bool SelectServerRow(ServerAddress server) {
    ListRow* row = FindServerRow(server);
    if (!row || (row->core.flRecordAttr & CRA_FILTERED)) return false;
    if (!LONGFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                                      MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))))
        return false;
    NoteSelectedServer();
    // In view: scrolled by as much as the row stands out above or below.
    RECTL shown = {0, 0, 0, 0}, place = {0, 0, 0, 0};
    QUERYRECORDRECT query = {sizeof query, &row->core, FALSE, 0};
    if (!LONGFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYVIEWPORTRECT, MPFROMP(&shown),
                                      MPFROM2SHORT(CMA_WINDOW, FALSE))) ||
        !LONGFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORDRECT, MPFROMP(&place), MPFROMP(&query))))
        return true;
    LONG by = place.yTop > shown.yTop ? shown.yTop - place.yTop : place.yBottom < shown.yBottom ? shown.yBottom - place.yBottom : 0;
    if (by) WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL), (MPARAM)(intptr_t)by);
    return true;
}

void ServerCounts(int32_t* shownServers, int32_t* allServers, int32_t* shownPlayers, int32_t* allPlayers) {
    // Favourites only shows what the user keeps, greyed ones among them:
    // the rows it shows are counted, and a greyed one among all servers
    // too, so that a row in sight is never outside the count.
    if (ListFilter && ListFilter->favouritesOnly) {
        int32_t rows = 0, greyed = 0, players = 0;
        PRECORDCORE row = (PRECORDCORE)PVOIDFROMMR(WinSendDlgItemMsg(
            ListsDialog, IDC_SERVERS, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST_RECORD, CMA_ITEMORDER)));
        for (; row; row = (PRECORDCORE)PVOIDFROMMR(WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORD,
                                                                     MPFROMP(row), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)))) {
            const ServerRecord* server = RecordOfRow(row);
            rows++;
            if (!server || Silent(server)) greyed++;
            else players += PlayerCount(server);
        }
        *shownServers = rows;
        *allServers = ListedServers + greyed;
        *shownPlayers = players;
        *allPlayers = ListedPlayers;
        return;
    }
    *shownServers = ShownServers;
    *allServers = ListedServers;
    *shownPlayers = ShownPlayers;
    *allPlayers = ListedPlayers;
}
