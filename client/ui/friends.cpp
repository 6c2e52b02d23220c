// SPDX-License-Identifier: GPL-2.0-or-later
// The friends, their file and their dialog. The file is plain text, one
// name a line, so that it can be written by hand; it is written whole
// through a temporary file renamed over it, so that a crash or a full disk
// never leaves half a list. Reading it is bounded (FRIENDS_FILE_LIMIT
// bytes, FRIEND_LIMIT lines of at most FRIEND_LINE_LIMIT bytes): whatever
// lies in the file (junk, huge lines, a folder, a FIFO) costs no more and
// never blocks the window.
#include "ui/friends.h"

#include "core/config.h"

#include "core/friends.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "core/userfile.h"
#include "resources/ids.h"
#include "window/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

PCSZ const FileName = "friends";
const size_t PathSize = 4096;

FriendList Friends = {};
FriendWatch Watch = {};
int32_t Playing = 0;  // friends on the servers that answered the last refresh

// Why the file, or lines of it, were refused when it was read; "" when
// nothing was.
char Refusal[256] = "";
char Fact[384] = "";

// The last notice, for the tests.
char NoticeSummary[sizeof FriendNotice::summary] = "";
char NoticeBody[sizeof FriendNotice::body] = "";
int32_t NoticeCount = 0;


// Writes list whole; on failure a box names the file and why, and the file
// stays as it was.
bool WriteFriends(const FriendList& list) {
    static const char Header[] = "# brisvue's friends: one name a line, * for any characters\n";
    size_t size = sizeof Header;
    for (int32_t i = 0; i < list.count; i++) size += strlen(list.lines[i]) + 1;
    char* text = (char*)malloc(size);
    size_t used = 0;
    if (text) {
        used = (size_t)snprintf(text, size, "%s", Header);
        for (int32_t i = 0; i < list.count; i++) {
            size_t length = strlen(list.lines[i]);
            memcpy(text + used, list.lines[i], length);
            used += length;
            text[used++] = '\n';
        }
    }
    return WriteUserFile(FileName, text, used, MSG_FRIENDS_NOT_WRITTEN);
}

// A copy of list's lines into copy (emptied first); false when memory ran out.
bool CopyFriends(const FriendList& list, FriendList* copy) {
    ReleaseFriendList(copy);
    for (int32_t i = 0; i < list.count; i++)
        if (AddFriendLine(copy, list.lines[i], strlen(list.lines[i])) < 0) return false;
    return true;
}

// The friends on the servers that answered the last refresh.
int32_t CountPlaying() {
    int32_t count = 0;
    for (int32_t i = 0; i < ServerTable.Count(); i++) {
        const ServerRecord* server = ServerTable.At(i);
        if (!server->missed && server->players) count += FriendsAmong(&Friends, server->players, nullptr, 0);
    }
    return count;
}

// Takes changed as the friends: written first, kept only when written. The
// count of friends playing follows at once; the watch waits for the next
// refresh, which tells a friend added now as newly seen.
bool Keep(FriendList* changed) {
    if (!WriteFriends(*changed)) return false;
    ReleaseFriendList(&Friends);
    Friends = *changed;
    Friends.refused = 0;  // what the file refused at the start is no longer in it
    *changed = FriendList{};
    Refusal[0] = '\0';
    Playing = CountPlaying();
    return true;
}

void RefuseFile(const char* path, int error) {
    char format[128];
    if (LoadMessage(MSG_FRIENDS_NOT_READ, format)) snprintf(Refusal, sizeof Refusal, format, path, strerror(error));
}

// ---- The dialog. It edits a copy, which OK writes and keeps.

FriendList* Editing = nullptr;

void ShowLines(HWND dialog) {
    WinSendDlgItemMsg(dialog, IDC_FRIENDLIST, LM_DELETEALL, MPVOID, MPVOID);
    for (int32_t i = 0; i < Editing->count; i++)
        WinSendDlgItemMsg(dialog, IDC_FRIENDLIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(Editing->lines[i]));
}

// The entry's text, blanks at either end taken off; its length.
size_t EntryText(HWND dialog, char* text, LONG size) {
    LONG length = WinQueryWindowText(WinWindowFromID(dialog, IDC_FRIENDENTRY), size, text);
    const char* start = text;
    size_t n = length > 0 ? (size_t)length : 0;
    while (n && (*start == ' ' || *start == '\t')) start++, n--;
    while (n && (start[n - 1] == ' ' || start[n - 1] == '\t')) n--;
    memmove(text, start, n);
    text[n] = '\0';
    return n;
}

void SayWhy(HWND dialog, const char* why) {
    char text[128] = "";
    if (why) snprintf(text, sizeof text, "Not taken: %s.", why);
    WinSetWindowText(WinWindowFromID(dialog, IDC_FRIENDREASON), text);
}

// Why the entry's text can't be a new line, or null when it can.
const char* LineRefusal(const char* text, size_t length) {
    const char* fault = FriendLineFault(text, length);
    if (fault) return fault;
    if (FindFriendLine(Editing, text) >= 0) return "it is there already";
    return nullptr;
}

int32_t Selected(HWND dialog) {
    return (int32_t)(SHORT)LONGFROMMR(WinSendDlgItemMsg(dialog, IDC_FRIENDLIST, LM_QUERYSELECTION, MPVOID, MPVOID));
}

void AddLine(HWND dialog) {
    char text[FRIEND_LINE_LIMIT + 2];
    size_t length = EntryText(dialog, text, sizeof text);
    const char* why = LineRefusal(text, length);
    if (!why && Editing->count >= FRIEND_LIMIT) why = "the list is full";
    if (!why && AddFriendLine(Editing, text, length) < 0) why = strerror(ENOMEM);
    SayWhy(dialog, why);
    if (why) return;
    ShowLines(dialog);
    WinSendDlgItemMsg(dialog, IDC_FRIENDLIST, LM_SELECTITEM, MPFROMSHORT(Editing->count - 1), MPFROMSHORT(TRUE));
}

// The selected line becomes the entry's text, in its place.
void ReplaceLine(HWND dialog) {
    int32_t index = Selected(dialog);
    if (index < 0 || index >= Editing->count) return;
    char text[FRIEND_LINE_LIMIT + 2];
    size_t length = EntryText(dialog, text, sizeof text);
    const char* why = strcmp(text, Editing->lines[index]) == 0 ? nullptr : LineRefusal(text, length);
    FriendList replaced = {};
    for (int32_t i = 0; i < Editing->count && !why; i++) {
        const char* line = i == index ? text : Editing->lines[i];
        if (AddFriendLine(&replaced, line, strlen(line)) < 0) why = strerror(ENOMEM);
    }
    SayWhy(dialog, why);
    if (why) {
        ReleaseFriendList(&replaced);
        return;
    }
    ReleaseFriendList(Editing);
    *Editing = replaced;
    ShowLines(dialog);
    WinSendDlgItemMsg(dialog, IDC_FRIENDLIST, LM_SELECTITEM, MPFROMSHORT(index), MPFROMSHORT(TRUE));
}

void RemoveLine(HWND dialog) {
    int32_t index = Selected(dialog);
    if (index < 0 || index >= Editing->count) return;
    RemoveFriendLine(Editing, index);
    SayWhy(dialog, nullptr);
    ShowLines(dialog);
    if (Editing->count > 0)
        WinSendDlgItemMsg(dialog, IDC_FRIENDLIST, LM_SELECTITEM,
                          MPFROMSHORT(index < Editing->count ? index : Editing->count - 1), MPFROMSHORT(TRUE));
}

// A selected line comes into the entry, to be replaced or added changed.
void LineSelected(HWND dialog) {
    int32_t index = Selected(dialog);
    if (index < 0 || index >= Editing->count) return;
    WinSetWindowText(WinWindowFromID(dialog, IDC_FRIENDENTRY), Editing->lines[index]);
}

}  // namespace

void LoadFriends() {
    ReleaseFriends();
    char path[PathSize];
    if (!UserFilePath(FileName, path, sizeof path)) return;
    char* body = nullptr;
    ULONG length = 0;
    BOOL more = FALSE;
    if (!PrfReadFileWhole(path, FRIENDS_FILE_LIMIT, &body, &length, &more)) {
        if (errno != ENOENT) RefuseFile(path, errno);
        return;
    }
    if (more) {
        // The part line at the cut is not a line the file holds.
        const char* end = (const char*)memrchr(body, '\n', length);
        length = end ? (ULONG)(end - body) + 1 : 0;
    }
    bool read = ReadFriendLines(&Friends, body, length);
    free(body);
    size_t used = 0;
    if (Friends.refused > 0)
        used = (size_t)snprintf(Refusal, sizeof Refusal, "friends file: %d %s refused", (int)Friends.refused,
                                Friends.refused == 1 ? "line" : "lines");
    if (more && used < sizeof Refusal)
        used += (size_t)snprintf(Refusal + used, sizeof Refusal - used, "%sfriends file: only the first %zu KiB read",
                                 used ? ", " : "", FRIENDS_FILE_LIMIT >> 10);
    if (!read && used < sizeof Refusal)
        snprintf(Refusal + used, sizeof Refusal - used, "%sfriends file: %s", used ? ", " : "", strerror(ENOMEM));
}

void ReleaseFriends() {
    ReleaseFriendList(&Friends);
    ReleaseFriendWatch(&Watch);
    Playing = 0;
    Refusal[0] = '\0';
    NoticeSummary[0] = NoticeBody[0] = '\0';
    NoticeCount = 0;
}

const FriendList* KeptFriends() { return &Friends; }

bool FriendOnServer(const ServerRecord* server) {
    return server && FriendsAmong(&Friends, server->players, nullptr, 0) > 0;
}

bool ToggleFriend(const char* name) {
    if (!name) return false;
    FriendList changed = {};
    if (!CopyFriends(Friends, &changed)) {
        ReleaseFriendList(&changed);
        ReportMessage(MSG_FRIENDS_NOT_WRITTEN, FileName, strerror(ENOMEM));
        return false;
    }
    if (IsFriendName(&Friends, name)) {
        // Every line that names the player goes: a clan's pattern too.
        FriendList one = {};
        for (int32_t i = changed.count - 1; i >= 0; i--) {
            AddFriendLine(&one, changed.lines[i], strlen(changed.lines[i]));
            if (one.count == 1 && IsFriendName(&one, name)) RemoveFriendLine(&changed, i);
            ReleaseFriendList(&one);
        }
    } else {
        // The player's name is the record's plain text.
        if (AddFriendLine(&changed, name, strnlen(name, FRIEND_LINE_LIMIT)) != 1) {
            ReleaseFriendList(&changed);
            return false;  // a name that can't be a line (empty, only stars) or no room
        }
    }
    bool kept = Keep(&changed);
    ReleaseFriendList(&changed);
    return kept;
}

void ShowFriendMenuText(HWND menu, bool isFriend) {
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_FRIEND),
               MPFROMP(isFriend ? "Remove from ~Friends" : "Add to ~Friends"));
}

bool EditFriends(HWND owner) {
    FriendList copy = {};
    if (!CopyFriends(Friends, &copy)) {
        ReleaseFriendList(&copy);
        ShowMessage(MSG_NO_FRIENDS_WINDOW);
        return false;
    }
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, FriendsDlgProc, 0, IDD_FRIENDS, &copy);
    if (!dialog) {
        ReleaseFriendList(&copy);
        ShowMessage(MSG_NO_FRIENDS_WINDOW);
        return false;
    }
    ULONG result = WinProcessDlg(dialog);
    WinDestroyWindow(dialog);
    Editing = nullptr;
    bool kept = result == DID_OK && Keep(&copy);
    ReleaseFriendList(&copy);
    return kept;
}

MRESULT FriendsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        Editing = (FriendList*)PVOIDFROMMP(mp2);
        WinSendDlgItemMsg(hwnd, IDC_FRIENDENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(FRIEND_LINE_LIMIT + 1), MPVOID);
        ShowLines(hwnd);
        return MRFROMLONG(0);
    case WM_CONTROL:
        if (Editing && SHORT1FROMMP(mp1) == IDC_FRIENDLIST && SHORT2FROMMP(mp1) == LN_SELECT) LineSelected(hwnd);
        return MRFROMLONG(0);
    case WM_COMMAND:
        if (!Editing) return MRFROMLONG(0);
        switch (SHORT1FROMMP(mp1)) {
        case IDC_FRIENDADD:
            AddLine(hwnd);
            break;
        case IDC_FRIENDREPLACE:
            ReplaceLine(hwnd);
            break;
        case IDC_FRIENDREMOVE:
            RemoveLine(hwnd);
            break;
        case DID_OK:
        case DID_CANCEL:
            WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
            break;
        default:
            break;
        }
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

void NoteFriendsAtRefreshEnd(HWND window) {
    Playing = 0;
    int32_t room = CountPlaying();
    FriendSighting* now = room ? (FriendSighting*)malloc((size_t)room * sizeof *now) : nullptr;
    if (room && !now) return;  // no notice this time; the watch keeps what it had
    int32_t count = 0;
    for (int32_t i = 0; i < ServerTable.Count() && count < room; i++) {
        const ServerRecord* server = ServerTable.At(i);
        if (server->missed || !server->players) continue;
        for (int32_t p = 0; p < server->players->Count() && count < room; p++) {
            const char* name = server->players->At(p)->name;
            if (IsFriendName(&Friends, name)) FillFriendSighting(&now[count++], server, name);
        }
    }
    Playing = count;
    FriendNotice notice;
    if (WatchFriends(&Watch, now, count, &notice) && notice.newCount > 0)
        ShowFriendsNotice(window, notice.summary, notice.body);
    free(now);
}

void ShowFriendsNotice(HWND window, const char* summary, const char* body) {
    snprintf(NoticeSummary, sizeof NoticeSummary, "%s", summary ? summary : "");
    snprintf(NoticeBody, sizeof NoticeBody, "%s", body ? body : "");
    NoticeCount++;
    // The status line counts the friends playing all the same; a desktop
    // without a notification service fails nothing.
    if (NotifyDesktop) WinNotify(window, NoticeSummary, NoticeBody);
}

int32_t LastFriendsNotice(const char** summary, const char** body) {
    if (summary) *summary = NoticeSummary;
    if (body) *body = NoticeBody;
    return NoticeCount;
}

const char* FriendsFact() {
    size_t used = 0;
    Fact[0] = '\0';
    if (Playing > 0)
        used = (size_t)snprintf(Fact, sizeof Fact, "%d %s playing", (int)Playing, Playing == 1 ? "friend" : "friends");
    if (Refusal[0] && used < sizeof Fact) snprintf(Fact + used, sizeof Fact - used, "%s%s", used ? "; " : "", Refusal);
    return Fact;
}
