// The server and player lists: column set-up, one row per answer, the player
// list of one server, emptying on refresh and the selected server.
#include "ui/lists.h"

#include "core/messages.h"
#include "core/servertable.h"
#include "resources/ids.h"

#include <climits>
#include <cstddef>
#include <cstdio>

namespace {

// The dialog whose lists these are. It is known from SetupColumns on, so
// that a reply handled while WM_INITDLG is still running (inside the box of
// a failed query, before MainWindow is set) finds its list all the same.
HWND ListsDialog = NULLHANDLE;

const ULONG RowFlData = CFA_STRING | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_LEFT;
const ULONG RowExtraBytes = sizeof(ListRow) - sizeof(RECORDCORE);  // the three text pointers

PCSZ const ServerTitles[3] = {"Host", "Map", "Users"};
PCSZ const PlayerTitles[3] = {"User", "Frags", "Ping"};

// Defines the three columns of one list and its detail view. A list whose
// FIELDINFOs can't be allocated keeps no columns and is not touched further.
void SetupListColumns(HWND dialog, ULONG listId, PCSZ const titles[3]) {
    PFIELDINFO first = (PFIELDINFO)PVOIDFROMMR(
        WinSendDlgItemMsg(dialog, listId, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(3), MPVOID));
    if (!first) return;

    PFIELDINFO field = first;
    for (int column = 0; column < 3 && field; column++, field = field->pNextFieldInfo) {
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
    insert.cFieldInfoInsert = 3;
    WinSendDlgItemMsg(dialog, listId, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert));

    CNRINFO info = {};
    info.cb = sizeof info;
    info.pszCnrTitle = nullptr;
    info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES | CA_TITLESEPARATOR;
    WinSendDlgItemMsg(dialog, listId, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));
}

// Message 22 with the window system's last error code; waits for the user.
void ReportNoRecord() {
    char format[2048];
    char text[2048];
    ERRORID code = WinGetLastError(AppAnchor);
    if (!LoadMessage(MSG_NO_RECORD_MEMORY, format)) return;
    snprintf(text, sizeof text, format, (int)code);
    ErrorBox(text);
}

void RemoveAllRows(ULONG listId) {
    WinSendDlgItemMsg(ListsDialog, listId, CM_REMOVERECORD, MPVOID,
                      MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
}

// Allocates one row of the list, or reports message 22 and gives null.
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

}  // namespace

int SetupColumns(HWND dialog) {
    ListsDialog = dialog;
    SetupListColumns(dialog, IDC_SERVERS, ServerTitles);
    SetupListColumns(dialog, IDC_PLAYERS, PlayerTitles);
    return 1;
}

void AddServerRow(int32_t serverIndex) {
    ServerRecord* server = ServerTable.At(serverIndex);
    if (!server) return;
    ListRow* row = AllocRow(IDC_SERVERS);
    if (!row) return;
    FillRow(row, (PSZ)(intptr_t)serverIndex, server->host, server->map, server->users);
    if (InsertRow(IDC_SERVERS, row) && serverIndex == 0) ShowPlayers(0);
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
        InsertRow(IDC_PLAYERS, row);
    }
}

void ClearLists() {
    RemoveAllRows(IDC_SERVERS);
    RemoveAllRows(IDC_PLAYERS);
}

int32_t SelectedServer() {
    PRECORDCORE row = (PRECORDCORE)PVOIDFROMMR(
        WinSendDlgItemMsg(ListsDialog, IDC_SERVERS, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST),
                          MPFROMSHORT(CRA_SELECTED)));
    if (!row) return INT_MAX;
    return (int32_t)(intptr_t)row->pszText;
}
