// SPDX-License-Identifier: GPL-2.0-or-later
// The server and player lists: column set-up, one row per answer, the player
// list of one server, emptying on refresh, the selected server (kept across
// a refresh) and the order of the rows when a column title is clicked.
#include "ui/lists.h"

#include "protocol/casefold.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "resources/ids.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// The dialog whose lists these are. It is known from SetupColumns on, so
// that a reply handled while WM_INITDLG is still running (inside the box of
// a failed query, before MainWindow is set) finds its list all the same.
HWND ListsDialog = NULLHANDLE;

const ULONG RowFlData = CFA_STRING | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_LEFT;
const ULONG RowExtraBytes = sizeof(ListRow) - sizeof(RECORDCORE);  // the text pointers and the address

const int ServerColumns = 5;
const int PlayerColumns = 3;
PCSZ const ServerTitles[ServerColumns] = {"Host", "Map", "Users", "Address", "Ping"};
PCSZ const PlayerTitles[PlayerColumns] = {"User", "Frags", "Ping"};

// The server selected before the latest refresh emptied the list, by its
// address and port, and where the list was scrolled then (the top of the
// rows shown, in the list's workspace). None when none is to be selected again.
ServerAddress ReselectAddress = {0, 0};
bool ReselectPending = false;
LONG ReselectTop = 0;

// Set once the server is selected again while the list was still too short
// to scroll back as far as it was: later rows take it further, until it is
// there or the user scrolls or selects on their own. ScrolledTop is where
// it was left last.
bool ScrollPending = false;
LONG ScrolledTop = 0;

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the digit runs at *a and *b by value, whatever their length, and
// moves both past them.
int CompareDigitRuns(const char** a, const char** b) {
    while (**a == '0' && IsDigit((*a)[1])) (*a)++;
    while (**b == '0' && IsDigit((*b)[1])) (*b)++;
    const char* startA = *a;
    const char* startB = *b;
    while (IsDigit(**a)) (*a)++;
    while (IsDigit(**b)) (*b)++;
    size_t lengthA = (size_t)(*a - startA), lengthB = (size_t)(*b - startB);
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    int order = memcmp(startA, startB, lengthA);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Texts in natural order: runs of digits by their value (a leading minus
// makes the first one negative), everything else character by character,
// ASCII letters without regard to case. -1, 0 or 1.
int NaturalCompare(const char* a, const char* b) {
    bool negativeA = a[0] == '-' && IsDigit(a[1]);
    bool negativeB = b[0] == '-' && IsDigit(b[1]);
    if (negativeA != negativeB) return negativeA ? -1 : 1;
    int sign = negativeA ? -1 : 1;
    if (negativeA) {
        a++;
        b++;
    }
    while (*a && *b) {
        if (IsDigit(*a) && IsDigit(*b)) {
            int order = CompareDigitRuns(&a, &b);
            if (order != 0) return sign * order;
            sign = 1;  // only the first number carries the minus
            continue;
        }
        if (IsDigit(*a) != IsDigit(*b)) return IsDigit(*a) ? -1 : 1;  // numbers before letters
        char ca = FoldCase(*a), cb = FoldCase(*b);
        if (ca != cb) return (unsigned char)ca < (unsigned char)cb ? -1 : 1;
        a++;
        b++;
    }
    if (*a || *b) return *a ? 1 : -1;
    return 0;
}

// The column of a field, from its place in the row as the list itself reads
// it; -1 for a place that is no cell of the row.
int CellColumn(const FIELDINFO* field) {
    size_t first = offsetof(ListRow, texts);
    size_t offset = field->offStruct;
    if (offset < first || offset >= first + sizeof(ListRow::texts) || (offset - first) % sizeof(PSZ) != 0)
        return -1;
    return (int)((offset - first) / sizeof(PSZ));
}

// A cell without a value: the record said so, or there is no text at all.
bool IsMissing(const ListRow* row, int column) {
    return !row->texts[column] || (row->missingCells & (1u << column)) != 0;
}

// Message 22 with the window system's last error code; waits for the user.
void ReportNoRecord() { ReportMessage(MSG_NO_RECORD_MEMORY, (int)WinGetLastError(AppAnchor)); }

void RemoveAllRows(ULONG listId) {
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

// Appends a filled row at the end of the list, drawn at once. A row the
// container refuses is freed again, so that it is not lost; false then.
bool InsertRow(ULONG listId, ListRow* row) {
    RECORDINSERT insert = {};
    insert.cb = sizeof insert;
    insert.pRecordOrder = (PRECORDCORE)CMA_END;
    insert.pRecordParent = nullptr;
    insert.fInvalidateRecord = TRUE;
    insert.zOrder = CMA_TOP;
    insert.cRecordsInsert = 1;
    if (LONGFROMMR(WinSendDlgItemMsg(ListsDialog, listId, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert))) != 0)
        return true;
    WinSendDlgItemMsg(ListsDialog, listId, CM_FREERECORD, MPFROMP(&row), MPFROMSHORT(1));
    return false;
}

void FillRow(ListRow* row, PSZ index, PSZ first, PSZ second, PSZ third) {
    row->core.cb = sizeof(RECORDCORE);
    row->core.pszIcon = nullptr;
    row->core.hptrIcon = nullptr;
    row->core.pszName = nullptr;
    row->core.pszText = index;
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

// Selects the row of the server that was selected before the refresh, if
// this is it and the user has not chosen another meanwhile; the list goes
// back to where it was scrolled. The selection's notification shows its
// players.
void SelectAgain(ListRow* row, const ServerRecord* server) {
    if (!ReselectPending || server->address != ReselectAddress) return;
    if (SelectedServer() != INT_MAX) return;  // the user chose a row meanwhile: it is the one noted now
    ReselectPending = false;
    WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                      MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    if (ShownTop(&ScrolledTop)) ScrollBack();
}

}  // namespace

SHORT CompareRows(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage) {
    const CNRSORTINFO* sort = (const CNRSORTINFO*)pStorage;
    if (!sort || !sort->pFieldInfo || !p1 || !p2) return 0;
    int column = CellColumn(sort->pFieldInfo);
    if (column < 0) return 0;
    const ListRow* a = (const ListRow*)p1;
    const ListRow* b = (const ListRow*)p2;
    bool missingA = IsMissing(a, column), missingB = IsMissing(b, column);
    if (missingA || missingB) return (SHORT)(missingA == missingB ? 0 : (missingA ? 1 : -1));
    int order = NaturalCompare(a->texts[column], b->texts[column]);
    return (SHORT)(sort->fDescending ? -order : order);
}

int SetupColumns(HWND dialog) {
    ListsDialog = dialog;
    ReselectPending = false;
    ScrollPending = false;
    SetupListColumns(dialog, IDC_SERVERS, ServerTitles, ServerColumns);
    SetupListColumns(dialog, IDC_PLAYERS, PlayerTitles, PlayerColumns);
    return 1;
}

void AddServerRow(int32_t serverIndex) {
    ServerRecord* server = ServerTable.At(serverIndex);
    if (!server) return;
    ListRow* row = AllocRow(IDC_SERVERS);
    if (!row) return;
    FillRow(row, (PSZ)(intptr_t)serverIndex, server->host, server->map, server->users);
    FormatServerAddress(server->address, row->addressCell, sizeof row->addressCell);
    row->texts[3] = row->addressCell;
    row->missingCells = (uint8_t)(((server->missing & MISSING_HOST) ? 1u << 0 : 0) |
                                  ((server->missing & MISSING_MAP) ? 1u << 1 : 0) |
                                  ((server->missing & MISSING_PING) ? 1u << 4 : 0));
    row->texts[4] = server->pingText;
    if (!InsertRow(IDC_SERVERS, row)) return;
    if (serverIndex == 0) ShowPlayers(0);
    if (ScrollPending) ScrollBack();
    SelectAgain(row, server);
}

void ShowPlayers(int32_t serverIndex) {
    RemoveAllRows(IDC_PLAYERS);
    ServerRecord* server = ServerTable.At(serverIndex);
    if (!server || !server->players) return;
    for (int32_t i = 0; i < server->players->Count(); i++) {
        ListRow* row = AllocRow(IDC_PLAYERS);
        if (!row) return;
        PlayerEntry* player = server->players->At(i);
        FillRow(row, nullptr, player->name, player->frags, player->ping);
        row->missingCells = player->missing;  // name, frags and ping: the columns' own bits
        InsertRow(IDC_PLAYERS, row);
    }
}

// The selection noted last (NoteSelectedServer) is to be selected again
// when its server answers; where the list was scrolled is kept with it.
void ClearLists() {
    ScrollPending = false;
    if (!ReselectPending || !ShownTop(&ReselectTop)) ReselectTop = 0;
    RemoveAllRows(IDC_SERVERS);
    RemoveAllRows(IDC_PLAYERS);
}

void NoteSelectedServer() {
    ScrollPending = false;  // a selection of the user's own: the list stays where it is
    int32_t index = SelectedServer();
    ServerRecord* server = index != INT_MAX ? ServerTable.At(index) : nullptr;
    ReselectPending = server != nullptr;
    if (server) ReselectAddress = server->address;
}

int32_t SelectedServer() {
    PRECORDCORE row = (PRECORDCORE)PVOIDFROMMR(
        WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST),
                          MPFROMSHORT(CRA_SELECTED)));
    if (!row) return INT_MAX;
    return (int32_t)(intptr_t)row->pszText;
}

void ServerCounts(int32_t* shownServers, int32_t* allServers, int32_t* shownPlayers, int32_t* allPlayers) {
    int32_t servers = ServerTable.Count();
    int32_t players = 0;
    for (int32_t i = 0; i < servers; i++) {
        const ServerRecord* server = ServerTable.At(i);
        if (server && server->players) players += server->players->Count();
    }
    *shownServers = *allServers = servers;
    *shownPlayers = *allPlayers = players;
}
