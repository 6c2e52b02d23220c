// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and the main window's dispatch. Everything here runs on the main
// thread; the receive thread reaches it only through posted UM_DATAGRAMs.
// The window is the one place that hears every event (an answer, a source's
// report, a click, a key, a timer, a refresh's end) and tells its parts (the
// lists, favourites, filter row, status line, launcher, dialogs), each of
// which calls only what lies below it; what one part needs of another, the
// window hands down.
#include "ui/maindlg.h"

#include "core/config.h"
#include "core/friends.h"
#include "core/messages.h"
#include "core/oneinstance.h"
#include "core/serverlink.h"
#include "core/serverfacts.h"
#include "core/serverfilter.h"
#include "core/servertable.h"
#include "core/sources.h"
#include "core/transport.h"
#include "protocol/protocol.h"
#include "resources/ids.h"
#include "ui/addserver.h"
#include "ui/copyaddress.h"
#include "ui/filterrow.h"
#include "ui/favourites.h"
#include "ui/friends.h"
#include "ui/fullinfo.h"
#include "ui/launcher.h"
#include "ui/lists.h"
#include "ui/listshare.h"
#include "ui/openlink.h"
#include "ui/password.h"
#include "ui/rcon.h"
#include "ui/redial.h"
#include "core/sourcecache.h"
#include "ui/statusline.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

HMQ AppQueue = NULLHANDLE;
HWND MainWindow = NULLHANDLE;

namespace {

// Posted to the main window by its own close once the receive thread has
// ended: every datagram posted before it has been handled (and freed) when
// it arrives, so the window is dismissed only then.
const ULONG UM_CLOSED = WM_USER + 2;

// Set once the close has begun (or start-up gave up): from then on no timer,
// command or datagram may touch the configuration or the socket, which are
// gone, and a datagram is freed unread.
bool Closing = false;

// The server list's popup menu, loaded on first use and reused.
HWND PopupMenu = NULLHANDLE;
// The player list's, likewise.
HWND PlayerPopup = NULLHANDLE;

const ULONG PopupFlags = PU_SELECTITEM | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD;

// Where the window's size, place, column widths and sorts are kept.
PCSZ const PlacesApp = "brisvue";
PCSZ const PlacesKey = "MainWindow";

// What the first start adds to the template's size, in dialog units.
const LONG FirstStartExtraWidth = 86;
const LONG FirstStartExtraHeight = 40;

// Whether the latest context-menu request came from the keyboard: the
// WM_CONTEXTMENU that precedes every container's CN_CONTEXTMENU says so.
bool MenuFromKeyboard = false;

// A refresh runs, from its start to its UM_REFRESHDONE: the status line
// says what it queries.
bool Refreshing = false;

// What the status line says for a few seconds after a start: "Started
// q2pro on <host>", the host as plain text; empty otherwise.
char StartedText[DATAGRAM_TEXT_LIMIT + 320] = "";

// The server a quake2:// link named, from its lookup's end to its answer
// (then the user is asked whether to join it) or its silence (its row is
// greyed and nothing is asked). A later link takes its place.
struct LinkedServer {
    bool waiting;
    bool answered;
    ServerAddress server;
    char host[SERVER_LINK_LIMIT + 1];
};
LinkedServer Linked = {};
// The one that answered, until the question about it is asked: a later
// link may take Linked meanwhile.
LinkedServer Answered = {};

// The marks the window gives a server's row, from what the parts know of it.
unsigned MarksOf(ServerAddress server) {
    unsigned marks = IsFavourite(server) ? SERVER_MARK_FAVOURITE : 0;
    if (IsRedialed(server)) marks |= SERVER_MARK_REDIAL;
    if (FriendOnServer(ServerTable.Find(server))) marks |= SERVER_MARK_FRIEND;
    return marks;
}

void FollowRedial(HWND dialog, ServerAddress server, REDIALNEWS news);
void EnableServerCommands();

// The status line from what the parts know now.
void UpdateStatus(HWND dialog) {
    STATUSFACTS facts = {};
    facts.refreshing = Refreshing;
    int32_t allPlayers = 0;
    ServerCounts(&facts.shownServers, &facts.allServers, &facts.shownPlayers, &allPlayers);
    facts.pingRefusal = PingUnderRefusal();
    facts.favouritesRefusal = FavouritesRefusal();
    facts.redial = RedialLine();
    facts.started = StartedText;
    facts.unaskedIPv6 = RefreshUnaskedIPv6Count();
    facts.friends = FriendsFact();
    ShowStatusLine(dialog, facts);
}

void NoteRefreshRunning(HWND dialog, bool running) {
    Refreshing = running;
    UpdateStatus(dialog);
}

// Each favourite never heard from is listed all the same, greyed, its
// address for its host and "no answer" (or "can't be reached") for its Ping,
// so that it sorts last by Ping. One heard from before keeps its row.
void ListSilentFavourites() {
    for (int32_t i = 0; i < FavouriteCount(); i++) {
        ServerAddress server = FavouriteAt(i);
        if (ServerTable.Find(server)) continue;
        int32_t index = AddSilentServer(server, ServerUnreachable(server));
        if (index != INT_MAX) ListServer(ServerTable.At(index), nullptr, MarksOf(server));
    }
}

// The lists follow the filter row as it is now.
void FilterFollows() { SetListFilter(FilterRowFilter()); }

void ReleaseSettings() {
    ReleaseFavourites();
    ReleaseFriends();
    free(ProgramPath);
    ProgramPath = nullptr;
    ReleaseConfig();
}

// Ends the window system after a failed start-up; always 1, the exit code.
int EndStartup(bool queueExists) {
    ReleaseSettings();
    if (queueExists) WinDestroyMsgQueue(AppQueue);
    WinTerminate(AppAnchor);
    AppQueue = NULLHANDLE;
    AppAnchor = NULLHANDLE;
    return 1;
}

// A negative interval, or one whose milliseconds would not fit the timer,
// starts no timer.
void StartRefreshTimer(HWND dialog) {
    if (RefreshInterval <= 0 || RefreshInterval > INT_MAX / 1000) return;
    WinStartTimer(AppAnchor, dialog, ID_REFRESH_TIMER, (ULONG)RefreshInterval * 1000UL);
}

// A status request's answer becomes its server's record and row. A
// master's list never does: nobody asks a master on these sockets (the
// sources ask masters on sockets of their own), so it is dropped. An info
// reply, and whatever reads as neither, is read as a status reply, as it
// always has been.
void ListStatusAnswer(const Answer& answer) {
    if (ReadReplyWord(answer.bytes, answer.length) == REPLY_SERVERS) return;
    // The server's row points at the texts of the record an earlier
    // refresh made: it is pointed at the new one before the old is freed.
    ServerRecord* replaced = nullptr;
    int32_t index =
        AddServerAnswer(answer.bytes, answer.length, answer.source, answer.pingMs, answer.outside, &replaced);
    if (index != INT_MAX) ListServer(ServerTable.At(index), replaced, MarksOf(answer.source));
    if (replaced) ReleaseElement(replaced);
    if (index != INT_MAX && IsRedialed(answer.source))
        FollowRedial(MainWindow, answer.source, RedialHeard(ServerTable.At(index), MonotonicNs()));
    if (index != INT_MAX && Linked.waiting && answer.source == Linked.server) Linked.answered = true;
}

// The link's server answered, in this turn or in a refresh's: its row is
// selected, and the question follows once the turn is over.
void LinkAnswered(HWND dialog) {
    if (!Linked.waiting || !Linked.answered) return;
    Linked.waiting = false;
    Answered = Linked;
    SelectServerRow(Linked.server);
    WinPostMsg(dialog, UM_LINKANSWERED, MPVOID, MPVOID);
}

// The link's server stayed silent: its row, greyed "no answer", selected;
// nothing is asked.
void LinkSilent(ServerAddress server, bool unreachable) {
    if (!Linked.waiting || server != Linked.server) return;
    Linked.waiting = false;
    if (!ServerTable.Find(server)) {
        int32_t index = AddSilentServer(server, unreachable);
        if (index != INT_MAX) ListServer(ServerTable.At(index), nullptr, MarksOf(server));
    }
    ShowListedRows();
    SelectServerRow(server);
}

// The one place an answer is sent on, by the request it answers, never by
// its word alone. A second reply to one request is passed over; one that
// answers no request of its socket (a server answering from another of its
// addresses) is listed as a status reply with no round trip. A console's
// output goes to its console, and never to the lists.
void ListAnswer(const Answer& answer) {
    if (answer.again) return;
    switch (answer.kind) {
    case REQUEST_STATUS:
    case 0:
        ListStatusAnswer(answer);
        return;
    case REQUEST_RCON:
        RconConsoleAnswer(answer);
        return;
    default:
        return;
    }
}

// Servers asked outside a refresh that stayed silent: a favourite among
// them is listed greyed, as a refresh's end lists it.
void QueriesEnded(HWND dialog) {
    if (Closing) return;
    // Before the ends are taken: whether a favourite could be reached is
    // read from them as its record is made.
    ListSilentFavourites();
    // A server asked alone (Refresh This Server) that stayed silent is
    // greyed, as a refresh's end would show it.
    ServerAddress server;
    bool unreachable = false;
    while (TakeQueryEnd(&server, &unreachable)) {
        SilenceServerRow(server, unreachable);
        LinkSilent(server, unreachable);
    }
    ShowListedRows();
    UpdateStatus(dialog);
}

// The answers waiting in the hand-over, for one turn of the window's loop.
// After the close there is no table work to do.
void ListAnswers() {
    if (Closing) return;
    ListingTurn turn;
    BeginListing(&turn);
    Answer answer;
    while (NextAnswer(&turn, &answer)) {
        ListAnswer(answer);
        free(answer.bytes);
    }
    ShowListedRows();
    EndListing(&turn);
    LinkAnswered(MainWindow);
}

// A refresh keeps the rows, and each answer updates its server's row in
// place. One that starts over (Ctrl+F5) empties the table and the lists in
// one step, before anything can paint a row whose texts are freed (a box of
// the refresh may paint): the table first, as freeing thousands of records
// is the slow part, so that the list goes blank right before the new
// requests go out. The sources then name their servers into the same
// refresh (the timer's refresh asks them only now and then, and between
// asks again what they named last).
void Refresh(HWND dialog, bool fromTimer, bool startOver = false) {
    if (startOver) {
        ServerTable.Clear();
        ClearLists();
    } else {
        BeginListsRefresh();
    }
    ForgetRedialLine();
    RefreshServers();
    AskFavourites();
    AskSources(dialog, fromTimer);
    NoteRefreshRunning(dialog, true);
}

// Pixels a first window leaves free of the screen across, and twice that
// down (a title bar, the desktop's panels).
const LONG FirstStartScreenMargin = 32;

// At the first start (nothing kept) the window opens larger than its
// template, which stays its smallest size: wide enough that Host shows
// ordinary names of 24 characters beside the other columns whole, and a
// little taller. In dialog units, so that it follows the font.
void OpenLargerThanTemplate(HWND dialog) {
    POINTL extra = {FirstStartExtraWidth, FirstStartExtraHeight};
    SWP now = {};
    if (!WinMapDlgPoints(dialog, &extra, 1, TRUE) || !WinQueryWindowPos(dialog, &now)) return;
    LONG cx = now.cx + extra.x, cy = now.cy + extra.y;
    // On a small screen it grows only as far as the screen leaves room for
    // its frame and the desktop's panels, never below the template's size.
    RECTL desk = {0, 0, 0, 0};
    if (WinQueryWindowRect(HWND_DESKTOP, &desk)) {
        LONG roomX = desk.xRight - desk.xLeft - FirstStartScreenMargin;
        LONG roomY = desk.yTop - desk.yBottom - 2 * FirstStartScreenMargin;
        if (cx > roomX) cx = roomX > now.cx ? roomX : now.cx;
        if (cy > roomY) cy = roomY > now.cy ? roomY : now.cy;
    }
    WinSetWindowPos(dialog, NULLHANDLE, 0, 0, cx, cy, SWP_SIZE);
}

MRESULT InitDialog(HWND dialog) {
    Closing = false;
    PopupMenu = NULLHANDLE;
    PlayerPopup = NULLHANDLE;
    MenuFromKeyboard = false;
    Refreshing = false;
    StartedText[0] = '\0';
    Linked = {};
    Answered = {};
    SetupColumns(dialog);
    SetupFilterRow(dialog);
    FilterFollows();
    LoadFavourites();
    LoadFriends();
    SetListFriends(KeptFriends());
    if (!WinRestoreWindowPos(PlacesApp, PlacesKey, dialog)) OpenLargerThanTemplate(dialog);  // nothing kept, or damaged
    if (!OpenQuerySocket()) {
        // The loop ends as soon as it begins; what the close would release
        // is released here, since no close follows.
        Closing = true;
        CloseTransport();
        ReleaseSettings();
        WinDismissDlg(dialog, 0);
        return MRFROMLONG(0);
    }
    StartReceiver(dialog);
    StartRefreshTimer(dialog);
    Refresh(dialog, false, true);  // a window of its own: nothing of an earlier one is listed
    return MRFROMLONG(0);
}

// Connect, Info and Copy Address act on the selected server, so the menu
// offers them only while one is selected: set as the menu is loaded, as the selection
// changes and as a refresh empties the lists (the menu may be open then).
void EnableServerCommands() {
    if (!PopupMenu) return;
    USHORT attributes = SelectedRecord() ? 0 : MIA_DISABLED;
    const USHORT items[] = {IDM_CONNECT,     IDM_SPECTATE,      IDM_INFO,    IDM_RCON,
                            IDM_REFRESHSERVER, IDM_COPYADDRESS, IDM_FAVOURITE};
    for (USHORT item : items)
        WinSendMsg(PopupMenu, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE), MPFROM2SHORT(MIA_DISABLED, attributes));
    const ServerRecord* selected = SelectedRecord();
    ShowFavouriteMenuText(PopupMenu, selected && IsFavourite(selected->address));
    ShowConnectMenuText(PopupMenu, selected && IsRedialed(selected->address));
}

// Add Server: the server becomes a favourite and is asked at once, alone
// (or by the refresh under way); its answer lists it, its silence lists it
// greyed, after the wait a refresh gives, and either way its row is then
// selected and in view, shown whatever the filter says until the next
// refresh.
void AddServerCommand(HWND dialog) {
    ServerAddress server;
    if (!AskServerToAdd(dialog, &server) || Closing || !AddFavourite(server)) return;
    if (FindServerRow(server)) {
        RemarkServerRow(server, MarksOf(server));
        ShowAddedServer(server);
        return;
    }
    ShowAddedServer(server);
    QueryServer(server);
    EnableServerCommands();
}

// How long "Started ..." stays on the status line.
const ULONG StartedShownMs = 5000;

// The start itself, the last step of Connect's path: the game, then the
// status line's "Started <program> on <host>" for a few seconds. host: the
// server's host name as the record holds it (plain text already), or null.
void StartGame(HWND dialog, const GAMESTART& start, const char* host) {
    char plainHost[DATAGRAM_TEXT_LIMIT + 1];
    if (host && host[0]) snprintf(plainHost, sizeof plainHost, "%s", host);
    else FormatServerAddress(start.server, plainHost, sizeof plainHost);
    if (!LaunchGame(start)) return;
    char format[260];
    if (!LoadMessage(MSG_STARTED_GAME, format)) return;
    snprintf(StartedText, sizeof StartedText, format, StartedGameName(), plainHost);
    WinStartTimer(AppAnchor, dialog, ID_STARTED_TIMER, StartedShownMs);
    UpdateStatus(dialog);
}

void StartedShown(HWND dialog) {
    WinStopTimer(AppAnchor, dialog, ID_STARTED_TIMER);
    StartedText[0] = '\0';
    UpdateStatus(dialog);
}

// The redial's server is marked anew (a redial began or ended), with the
// status line and the menu.
void RemarkRedialed(HWND dialog, ServerAddress server) {
    RemarkServerRow(server, MarksOf(server));
    UpdateStatus(dialog);
    EnableServerCommands();
}

// What an answer or a tick of the redial came to: a free place starts the
// game at once with the passwords asked before the wait, and the redial
// ends; an end the redial has said leaves the row unmarked.
void FollowRedial(HWND dialog, ServerAddress server, REDIALNEWS news) {
    if (news == REDIAL_FREE) {
        REDIALSTART ready = RedialStartNow();
        GAMESTART start = {ready.server, ready.password, ready.spectator, ready.spectate};
        const ServerRecord* record = ServerTable.Find(server);
        StartGame(dialog, start, record ? record->host : nullptr);
        EndRedial(false);
    }
    RemarkRedialed(dialog, server);
}

void RedialTimer(HWND dialog) {
    ServerAddress server;
    if (!RedialServer(&server)) return;
    REDIALNEWS news = RedialTick(MonotonicNs());
    if (news != REDIAL_NOTHING) FollowRedial(dialog, server, news);
}

// Stop Redial, in place of Connect on the redialed row.
void StopRedial(HWND dialog) {
    ServerAddress server;
    if (!RedialServer(&server)) return;
    EndRedial(true);
    RemarkRedialed(dialog, server);
}

// A redial begins once everything was asked; the server redialed before,
// if the user let it go for this one, loses its mark.
void BeginRedial(HWND dialog, const GAMESTART& start, const ServerRecord* server) {
    ServerAddress before;
    bool hadOne = RedialServer(&before);
    REDIALSTART redial = {start.server, start.password, start.spectator, start.spectate};
    if (!StartRedial(dialog, redial, server)) return;
    if (hadOne) RemarkServerRow(before, MarksOf(before));
    RemarkRedialed(dialog, start.server);
}

// Connect (or Spectate): the game joined to the selected server. A full
// server asks first whether to redial; then its password when it wants one
// to play (or to watch, for Spectate), then whether to start a second game;
// only then does a redial wait, so that nothing is asked at the moment a
// place frees. Nothing starts on Cancel. The prompts are modal, but
// refreshes go on meanwhile: what was asked is for the server it was asked
// for, and when that server's record went in the while, it is said so.
// Without a game to start, the launcher alone says what is missing.
void Connect(HWND dialog, bool spectate = false) {
    const ServerRecord* server = SelectedRecord();
    if (!server) return;
    if (!spectate && IsRedialed(server->address)) {
        StopRedial(dialog);
        return;
    }
    GAMESTART start = {server->address, nullptr, nullptr, spectate};
    char host[DATAGRAM_TEXT_LIMIT + 1];
    snprintf(host, sizeof host, "%s", server->host ? server->host : "");
    if (!GameToStart()) {
        LaunchGame(start);
        return;
    }
    REDIALCHOICE choice = RedialWanted(server) ? AskRedial(dialog, server) : REDIAL_CONNECT_ANYWAY;
    if (choice == REDIAL_CANCEL || Closing) return;  // a close may begin while a question is open
    server = ServerTable.Find(start.server);
    if (!server) {
        ShowMessage(MSG_PASSWORD_SERVER_GONE);
        return;
    }
    char password[PasswordRoom] = "";
    if (spectate ? WantsPasswordToWatch(server) : WantsPasswordToPlay(server)) {
        int given = spectate ? AskSpectatorPassword(dialog, server, password, sizeof password)
                             : AskServerPassword(dialog, server, password, sizeof password);
        if (!given) return;
        server = ServerTable.Find(start.server);
        if (!server) {
            ShowMessage(MSG_PASSWORD_SERVER_GONE);
            explicit_bzero(password, sizeof password);
            return;
        }
        (spectate ? start.spectator : start.password) = password;
    }
    if (!Closing && AskSecondGame(dialog) && !Closing) {
        // The second game's box is modal too: the record is found again.
        server = ServerTable.Find(start.server);
        if (!server) ShowMessage(MSG_PASSWORD_SERVER_GONE);
        else if (choice == REDIAL_WAIT) BeginRedial(dialog, start, server);
        else StartGame(dialog, start, host);
    }
    explicit_bzero(password, sizeof password);
}

// A line a later start handed over (or the command line's link): the
// window is raised, and a link opened.
void InstanceLine(HWND dialog, INSTANCELINE* line) {
    if (!Closing) {
        WinSetActiveWindow(HWND_DESKTOP, dialog);
        if (!line->raise) OpenServerLink(dialog, line->link, line->length);
    }
    free(line);
}

// A link's server found: asked at once (or by the refresh under way), its
// row selected and in view when it has one already (the window was raised
// as the link came); its answer or its silence decides what follows.
void LinkServerFound(ULONG number, bool found) {
    LinkedServer linked = {};
    if (Closing || !TakeLinkedServer(number, found, &linked.server, linked.host, sizeof linked.host)) return;
    linked.waiting = true;
    Linked = linked;
    SelectServerRow(Linked.server);
    if (!QueryServer(Linked.server)) LinkSilent(Linked.server, false);
    EnableServerCommands();
}

// A refresh ended: a link's server it asked has answered it or stays silent.
void LinkRefreshEnded(HWND dialog) {
    if (!Linked.waiting) return;
    const ServerRecord* record = ServerTable.Find(Linked.server);
    if (record && record->heard) {
        Linked.answered = true;
        LinkAnswered(dialog);
    } else if (!RefreshUnderWay()) {
        LinkSilent(Linked.server, ServerUnreachable(Linked.server));
    }
}

// "Join <host>?" once the link's server answered; Yes goes into Connect's
// path with its row selected. The box is modal and refreshes go on: a
// server gone meanwhile is said so.
void AskToJoinLinked(HWND dialog) {
    LinkedServer asked = Answered;
    if (Closing || !asked.answered || !ServerTable.Find(asked.server)) return;
    Answered = {};
    ServerAddress server = asked.server;
    if (!AskToJoin(asked.host) || Closing) return;
    if (SelectServerRow(server)) Connect(dialog);
    else ShowMessage(MSG_PASSWORD_SERVER_GONE);
}

// Add to Favourites or Remove from Favourites for the selected server: the
// file is written, its row marked anew, and a server no longer kept that
// silence would have taken by now goes.
void ToggleFavourite() {
    const ServerRecord* selected = SelectedRecord();
    if (!selected) return;
    ServerAddress server = selected->address;
    bool favourite = !IsFavourite(server);
    if (!(favourite ? AddFavourite(server) : RemoveFavourite(server))) return;
    RemarkServerRow(server, MarksOf(server));
    const ServerRecord* record = ServerTable.Find(server);
    if (record && SilenceOf(record, favourite) == SILENCE_GONE) DropServer(server);
}

// Refresh This Server (Shift+F5): the selected server asked again, alone
// (or by the refresh under way); its answer updates its row, its silence
// greys it.
void RefreshSelectedServer() {
    const ServerRecord* selected = SelectedRecord();
    if (selected) QueryServer(selected->address);
}

// Ctrl+Shift+C: the selected row's texts as it shows them.
void CopySelectedRow() {
    const ServerRecord* selected = SelectedRecord();
    const ListRow* row = selected ? FindServerRow(selected->address) : nullptr;
    if (row) CopyRowTexts(row->texts, (int)(sizeof row->texts / sizeof row->texts[0]));
}

// Sort By's item for a column: the server list sorted as a click on that
// column's title sorts it.
void SortServers(HWND dialog, USHORT id) {
    WinSendDlgItemMsg(dialog, IDC_SERVERS, CM_SORTBYCOLUMN, MPFROMLONG(id - IDM_SORTFIRST), MPVOID);
}

// The friends changed (the player list's menu, the Friends dialog): every
// server row is marked anew, the player list with it, and the status line
// counts them again.
void FriendsChanged(HWND dialog) {
    SetListFriends(KeptFriends());
    for (int32_t i = 0; i < ServerTable.Count(); i++) {
        ServerAddress server = ServerTable.At(i)->address;
        RemarkServerRow(server, MarksOf(server));
    }
    UpdateStatus(dialog);
}

// Add to Friends or Remove from Friends for the selected player.
void ToggleSelectedFriend(HWND dialog) {
    if (ToggleFriend(SelectedPlayerName())) FriendsChanged(dialog);
}

void EditFriendsCommand(HWND dialog) {
    if (EditFriends(dialog) && !Closing) FriendsChanged(dialog);
}

void ShowInfoOfSelected(HWND dialog) {
    const ServerRecord* server = SelectedRecord();
    if (server) ShowFullInfo(dialog, server);
}

void ShowAbout(HWND dialog) {
    HWND about = WinLoadDlg(HWND_DESKTOP, dialog, nullptr, 0, IDD_ABOUT, nullptr);
    if (!about) {
        ShowMessage(MSG_NO_ABOUT_WINDOW);
        return;
    }
    WinProcessDlg(about);
    WinDestroyWindow(about);
}

void Command(HWND dialog, USHORT id) {
    if (Closing) return;
    switch (id) {
    case IDC_REFRESH:
        Refresh(dialog, false);
        EnableServerCommands();
        break;
    case IDM_REFRESHANEW:  // Ctrl+F5
        Refresh(dialog, false, true);
        EnableServerCommands();
        break;
    case IDM_CONNECT:
        Connect(dialog);
        break;
    case IDM_SPECTATE:  // Ctrl+Enter
        Connect(dialog, true);
        break;
    case IDM_INFO:
        ShowInfoOfSelected(dialog);
        break;
    case IDM_RCON:  // also Ctrl+R
        OpenRconConsole(SelectedRecord());
        break;
    case IDM_COPYADDRESS:  // also Ctrl+C
        CopyServerAddress(SelectedRecord());
        break;
    case IDM_COPYROW:  // Ctrl+Shift+C
        CopySelectedRow();
        break;
    case IDM_REFRESHSERVER:  // Shift+F5
        RefreshSelectedServer();
        break;
    case IDM_FAVOURITE:
        ToggleFavourite();
        EnableServerCommands();
        break;
    case IDM_ADDSERVER:
        AddServerCommand(dialog);
        break;
    case IDM_FRIENDS:
        EditFriendsCommand(dialog);
        break;
    case IDM_FRIEND:
        ToggleSelectedFriend(dialog);
        break;
    case IDM_ABOUT:
        ShowAbout(dialog);
        break;
    case IDC_FILTER:  // Ctrl+F
        FocusFilter(dialog);
        break;
    case DID_CANCEL:  // Escape empties the filter's words; elsewhere the window stays
        EscapeInFilter(dialog);
        break;
    default:
        if (id >= IDM_SORTFIRST && id <= IDM_SORTLAST) SortServers(dialog, id);
        break;
    }
}

void OpenMenu(HWND dialog, HWND list, LONG x, LONG y) {
    if (!PopupMenu) {
        PopupMenu = WinLoadMenu(dialog, 0, IDM_POPUP);
        EnableServerCommands();
    }
    if (!PopupMenu) return;
    WinPopupMenu(list, dialog, PopupMenu, x, y, IDM_CONNECT, PopupFlags);
}

// The player list's menu, for the selected player: Add to Friends or
// Remove from Friends. false without a selected player: the server list's
// menu opens then, as it did before the player list had one.
bool OpenPlayerMenu(HWND dialog, HWND list, LONG x, LONG y) {
    const char* name = SelectedPlayerName();
    if (!name) return false;
    if (!PlayerPopup) PlayerPopup = WinLoadMenu(dialog, 0, IDM_PLAYERPOPUP);
    if (!PlayerPopup) return false;
    ShowFriendMenuText(PlayerPopup, IsFriendName(KeptFriends(), name));
    WinPopupMenu(list, dialog, PlayerPopup, x, y, IDM_FRIEND, PopupFlags);
    return true;
}

// Asked from the keyboard, the menu opens on the server list wherever the
// pointer is: at the selected row's lower left when it is in sight, at the
// list's upper left otherwise.
void ShowKeyboardMenu(HWND dialog) {
    HWND players = WinWindowFromID(dialog, IDC_PLAYERS);
    RECTL playerArea = {0, 0, 0, 0};
    // The player list's own, at its upper left, while it has the focus.
    if (WinQueryFocus(HWND_DESKTOP) == players && WinQueryWindowRect(players, &playerArea) &&
        OpenPlayerMenu(dialog, players, playerArea.xLeft, playerArea.yTop - 1))
        return;
    HWND list = WinWindowFromID(dialog, IDC_SERVERS);
    RECTL area = {0, 0, 0, 0};
    if (!WinQueryWindowRect(list, &area)) return;
    POINTL at = {area.xLeft, area.yTop - 1};
    PRECORDCORE selected = (PRECORDCORE)PVOIDFROMMR(
        WinSendMsg(list, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_SELECTED)));
    if (selected) {
        RECTL row = {0, 0, 0, 0};
        QUERYRECORDRECT query = {sizeof query, selected, FALSE, 0};
        POINTL corner = {0, 0};
        if (LONGFROMMR(WinSendMsg(list, CM_QUERYRECORDRECT, MPFROMP(&row), MPFROMP(&query)))) {
            corner = {row.xLeft, row.yBottom};
            if (WinPtInRect(WinQueryAnchorBlock(list), &area, &corner)) at = corner;
        }
    }
    OpenMenu(dialog, list, at.x, at.y);
}

// Asked with the pointer, the menu opens only while the pointer is over the
// server list, at the pointer, and acts on the selected server whatever row
// it is over.
void ShowContextMenu(HWND dialog) {
    HWND players = WinWindowFromID(dialog, IDC_PLAYERS);
    POINTL over = {0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &over);
    RECTL area = {0, 0, 0, 0};
    if (WinMapWindowPoints(HWND_DESKTOP, players, &over, 1) && WinQueryWindowRect(players, &area) &&
        WinPtInRect(WinQueryAnchorBlock(players), &area, &over) && OpenPlayerMenu(dialog, players, over.x, over.y))
        return;
    HWND list = WinWindowFromID(dialog, IDC_SERVERS);
    POINTL point = {0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &point);
    if (!WinMapWindowPoints(HWND_DESKTOP, list, &point, 1)) return;
    RECTL rect = {0, 0, 0, 0};
    WinQueryWindowRect(list, &rect);
    if (!WinPtInRect(WinQueryAnchorBlock(list), &rect, &point)) return;
    OpenMenu(dialog, list, point.x, point.y);
}

// The keyboard's request opens the menu at once, from whichever control
// has the focus; the notification a list sends after it adds nothing.
void ContextMenuRequest(HWND dialog, MPARAM mp2) {
    MenuFromKeyboard = !SHORT1FROMMP(mp2);
    if (MenuFromKeyboard && !Closing) ShowKeyboardMenu(dialog);
}

MRESULT Control(HWND dialog, MPARAM mp1, MPARAM mp2) {
    USHORT code = SHORT2FROMMP(mp1);
    USHORT id = SHORT1FROMMP(mp1);
    bool filterChanged = false;
    if (!Closing && FilterRowControl(dialog, id, code, &filterChanged)) {
        if (filterChanged) FilterFollows();
        return WinDefDlgProc(dialog, WM_CONTROL, mp1, mp2);
    }
    if (!Closing) {
        // The mask names the emphasis that changed: the row that lost the
        // selection passes as well as the one that gained it.
        const NOTIFYRECORDEMPHASIS* note = (const NOTIFYRECORDEMPHASIS*)PVOIDFROMMP(mp2);
        if (code == CN_EMPHASIS && id == IDC_SERVERS && note && note->pRecord &&
            (note->fEmphasisMask & CRA_SELECTED)) {
            ShowPlayers(RecordOfRow(note->pRecord));
            NoteSelectedServer();
            EnableServerCommands();
        } else if (code == CN_CONTEXTMENU && !MenuFromKeyboard) {
            ShowContextMenu(dialog);
        } else if (code == CN_ENTER && id == IDC_SERVERS) {
            // Enter or a double-click on a server: Connect. The list keeps
            // the key, so that Enter does not also press Refresh.
            const NOTIFYRECORDENTER* enter = (const NOTIFYRECORDENTER*)PVOIDFROMMP(mp2);
            if (enter && enter->pRecord) Connect(dialog);
            WinDefDlgProc(dialog, WM_CONTROL, mp1, mp2);
            return MRFROMLONG(TRUE);
        }
    }
    return WinDefDlgProc(dialog, WM_CONTROL, mp1, mp2);
}

// A source's report (owned here): its servers join the refresh. One
// posted before the close stopped the sources is freed unread.
void SourcesReport(HWND dialog, SOURCERESULT* result) {
    if (Closing) {
        FreeSourceResult(result);
        return;
    }
    TakeSourceResult(result);
    UpdateStatus(dialog);
}

void Close(HWND dialog) {
    if (Closing) return;
    Closing = true;
    EndRedial(false);  // no game starts once the close has begun
    WinStopTimer(AppAnchor, dialog, ID_REFRESH_TIMER);
    WinStopTimer(AppAnchor, dialog, ID_STARTED_TIMER);
    CloseFilterRow(dialog);
    CloseRconConsoles();  // their sockets back before the transport closes
    EndSources();  // within a second, whatever a source is doing; none posts after it
    StopInstanceListener();
    StopReceiver();
    CloseTransport();
    if (!WinPostMsg(dialog, UM_CLOSED, MPVOID, MPVOID)) WinDismissDlg(dialog, 1);
    ReleaseSettings();
}

}  // namespace

MRESULT MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return InitDialog(hwnd);
    case WM_COMMAND:
        Command(hwnd, SHORT1FROMMP(mp1));
        return MRFROMLONG(0);
    case WM_TIMER:
        // A refresh still under way is let end: the next tick starts the next.
        if (SHORT1FROMMP(mp1) == ID_REFRESH_TIMER && !Closing && !RefreshUnderWay()) {
            Refresh(hwnd, true);
            EnableServerCommands();
        }
        if (SHORT1FROMMP(mp1) == ID_SEND_TIMER && !Closing) ExpireSourceHolds();
        if (SHORT1FROMMP(mp1) == ID_SEND_TIMER) ListAnswers();
        if (SHORT1FROMMP(mp1) == ID_REDIAL_TIMER && !Closing) RedialTimer(hwnd);
        if (SHORT1FROMMP(mp1) == ID_STARTED_TIMER && !Closing) StartedShown(hwnd);
        if (SHORT1FROMMP(mp1) == ID_FILTER_TIMER && !Closing) {
            FilterPauseOver(hwnd);
            FilterFollows();
        }
        return MRFROMLONG(0);
    case WM_CONTROL:
        return Control(hwnd, mp1, mp2);
    case WM_SIZE:
        // The anchors first, then the player list takes its share of the width.
        WinDefDlgProc(hwnd, msg, mp1, mp2);
        ShareListsWidth(hwnd);
        return MRFROMLONG(0);
    case WM_CONTEXTMENU:
        ContextMenuRequest(hwnd, mp2);
        return MRFROMLONG(0);
    case WM_DRAWITEM:
        return MRFROMLONG(DrawListCell((POWNERITEM)PVOIDFROMMP(mp2)));
    case WM_SAVEAPPLICATION:
        WinStoreWindowPos(PlacesApp, PlacesKey, hwnd);
        return MRFROMLONG(0);
    case WM_CLOSE:
        Close(hwnd);
        return MRFROMLONG(0);
    case UM_CLOSED:
        WinDismissDlg(hwnd, 1);
        return MRFROMLONG(0);
    case UM_DATAGRAM:
        ListAnswers();
        return MRFROMLONG(0);
    case UM_REFRESHDONE:
        // The end of a refresh that a newer one replaced says nothing of the newer one's answers.
        if (!Closing && (ULONG)LONGFROMMP(mp1) == CurrentRefresh()) {
            EndListsRefresh();
            ListSilentFavourites();
            ShowListedRows();
            NoteFriendsAtRefreshEnd(hwnd);
            NoteRefreshRunning(hwnd, false);
            LinkRefreshEnded(hwnd);
        }
        return MRFROMLONG(0);
    case UM_COUNTSCHANGED:
        if (!Closing) UpdateStatus(hwnd);
        return MRFROMLONG(0);
    case UM_QUERYDONE:
        QueriesEnded(hwnd);
        return MRFROMLONG(0);
    case UM_INSTANCELINE:
        InstanceLine(hwnd, static_cast<INSTANCELINE*>(PVOIDFROMMP(mp1)));
        return MRFROMLONG(0);
    case UM_LINKSERVER:
        LinkServerFound((ULONG)LONGFROMMP(mp1), LONGFROMMP(mp2) != 0);
        return MRFROMLONG(0);
    case UM_LINKANSWERED:
        AskToJoinLinked(hwnd);
        return MRFROMLONG(0);
    case UM_SOURCES:
        SourcesReport(hwnd, static_cast<SOURCERESULT*>(PVOIDFROMMP(mp1)));
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

int StartBrisvue(const char* programPath) {
    AppAnchor = WinInitialize(0);
    if (!AppAnchor) {
        ShowMessage(MSG_INIT_FAILED);
        return 1;
    }
    AppQueue = WinCreateMsgQueue(AppAnchor, 0);
    if (!AppQueue) {
        ShowMessage(MSG_QUEUE_FAILED);
        return EndStartup(false);
    }

    MainWindow = NULLHANDLE;
    ProgramPath = DupString(programPath);
    if (!LoadConfig()) return EndStartup(true);

    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, 0, IDD_MAIN, nullptr);
    if (!dialog) {
        ShowMessage(MSG_NO_MAIN_WINDOW);
        return EndStartup(true);
    }
    MainWindow = dialog;

    HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, ID_ICON);
    if (icon) {
        WinSendMsg(MainWindow, WM_SETICON, MPFROMP(icon), MPVOID);
        WinInvalidateRect(MainWindow, nullptr, TRUE);
    }
    return 0;
}

int RunBrisvue() {
    WinProcessDlg(MainWindow);
    WinDestroyMsgQueue(AppQueue);
    WinTerminate(AppAnchor);
    MainWindow = NULLHANDLE;
    AppQueue = NULLHANDLE;
    AppAnchor = NULLHANDLE;
    return 0;
}

int BrisvueMain(const char* programPath) {
    int failed = StartBrisvue(programPath);
    if (failed) return failed;
    return RunBrisvue();
}
