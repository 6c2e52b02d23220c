// SPDX-License-Identifier: GPL-2.0-or-later
// The favourites and their file. The file is a text server list, so that it
// can be written by hand and read by any tool that reads such lists; it is
// written whole through a temporary file renamed over it, so that a crash
// or a full disk never leaves half a list. Reading it is bounded: whatever
// lies in the file (junk, huge lines, a folder, a FIFO) costs at most
// FileLimit bytes and never a blocked window.
#include "ui/favourites.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "core/serverlist.h"
#include "core/transport.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/statusline.h"
#include "window/profile.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A list of LIST_SERVER_LIMIT servers as addresses is about 1.4 MiB; a
// file beyond this is not a list the program wrote, and only its start is
// read.
const size_t FileLimit = 4u << 20;

PCSZ const FileName = "favourites";

// Sorted by CompareServerAddress, so that the star of each row is found at
// once however many there are; the file is written in this order.
ServerAddress* Favourites = nullptr;
int32_t FavouriteCount = 0;
int32_t FavouriteRoom = 0;

bool FavouritesOnly = false;

HPOINTER Star = NULLHANDLE;
bool StarLoaded = false;

const size_t PathSize = 4096;

// The file's full path into path (PathSize bytes); false when the user has
// no folder, or the path would not fit.
bool FavouritesPath(char* path) {
    ULONG length = PrfUserFolder("brisvue", path, PathSize);
    if (length == 0 || length + strlen(FileName) >= PathSize) return false;
    memcpy(path + length, FileName, strlen(FileName) + 1);
    return true;
}

// Where server stands in Favourites, or would stand; *found when it does.
int32_t FavouritePlace(ServerAddress server, bool* found) {
    int32_t low = 0, high = FavouriteCount;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (CompareServerAddress(Favourites[middle], server) < 0) low = middle + 1;
        else high = middle;
    }
    *found = low < FavouriteCount && Favourites[low] == server;
    return low;
}

// Why lines of the file, or the file itself, were refused at the start; the
// status line says it after its counts.
char Refusal[512] = "";

void ShowStatus(HWND, ULONG id, const char* first, const char* second = "") {
    char format[256];
    if (!LoadMessage(id, format)) return;
    snprintf(Refusal, sizeof Refusal, format, first, second);
    UpdateStatusLine();
}

// "N lines refused: bad line 2, bad port 1 (the first at line L)", or ""
// when none was. Repeats are no fault of a hand-written list.
void DescribeRefusedLines(const SERVERLIST& list, bool cut, char* buffer, size_t size) {
    uint32_t total = 0;
    for (int r = 0; r < DROP_COUNT; r++)
        if (r != DROP_REPEATED) total += list.dropped[r];
    buffer[0] = '\0';
    size_t used = 0;
    if (total > 0) {
        used = (size_t)snprintf(buffer, size, "%u %s refused:", total, total == 1 ? "line" : "lines");
        const char* separator = " ";
        for (int r = 0; r < DROP_COUNT && used < size; r++) {
            if (r == DROP_REPEATED || !list.dropped[r]) continue;
            used += (size_t)snprintf(buffer + used, size - used, "%s%s %u", separator, ListDropText((LISTDROP)r),
                                     list.dropped[r]);
            separator = ", ";
        }
        if (used < size && list.firstBadLine)
            used += (size_t)snprintf(buffer + used, size - used, " (the first at line %u)", list.firstBadLine);
    }
    if (cut && used < size)
        snprintf(buffer + used, size - used, "%sonly the first %zu MiB read.", used ? "; " : "", FileLimit >> 20);
    else if (used && used < size)
        snprintf(buffer + used, size - used, ".");
}

// Reads at most FileLimit bytes of a regular file; false with errno when it
// can't be read (ENOENT: there is none). *cut: there was more.
// *body is the caller's to free.
bool ReadBounded(const char* path, char** body, size_t* length, bool* cut) {
    // Not blocking: a FIFO put in the file's place must not hold the window.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        int error = !known ? errno : (S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        close(fd);
        errno = error;
        return false;
    }
    size_t room = info.st_size > 0 && (size_t)info.st_size < FileLimit ? (size_t)info.st_size + 1 : FileLimit + 1;
    char* bytes = (char*)malloc(room);
    if (!bytes) {
        close(fd);
        errno = ENOMEM;
        return false;
    }
    size_t done = 0;
    while (done < room) {
        ssize_t got = read(fd, bytes + done, room - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            close(fd);
            free(bytes);
            errno = error;
            return false;
        }
        if (got == 0) break;
        done += (size_t)got;
    }
    close(fd);
    *cut = done > FileLimit;
    if (*cut) {
        // The part line at the cut is not a line the file holds.
        const char* end = (const char*)memrchr(bytes, '\n', FileLimit);
        done = end ? (size_t)(end - bytes) + 1 : 0;
    }
    *body = bytes;
    *length = done;
    return true;
}

// 1 when server was added to Favourites, 0 when it is there already, -1
// when memory ran out.
int Remember(ServerAddress server) {
    bool found = false;
    int32_t place = FavouritePlace(server, &found);
    if (found) return 0;
    if (FavouriteCount == FavouriteRoom) {
        int32_t room = FavouriteRoom ? FavouriteRoom * 2 : 16;
        ServerAddress* grown = (ServerAddress*)realloc(Favourites, (size_t)room * sizeof *grown);
        if (!grown) return -1;
        Favourites = grown;
        FavouriteRoom = room;
    }
    memmove(Favourites + place + 1, Favourites + place, (size_t)(FavouriteCount - place) * sizeof *Favourites);
    Favourites[place] = server;
    FavouriteCount++;
    return 1;
}

void Forget(ServerAddress server) {
    bool found = false;
    int32_t place = FavouritePlace(server, &found);
    if (!found) return;
    FavouriteCount--;
    memmove(Favourites + place, Favourites + place + 1, (size_t)(FavouriteCount - place) * sizeof *Favourites);
}

// Writes the favourites whole; on failure a box names the file and why,
// and the file stays as it was.
bool WriteFavourites() {
    static const char Header[] = "# brisvue's favourite servers: one host:port a line\n";
    char path[PathSize];
    bool havePath = FavouritesPath(path);
    const size_t LineSize = SERVER_ADDRESS_TEXT_SIZE;  // an address's text and a line feed
    size_t size = sizeof Header + (size_t)FavouriteCount * LineSize;
    char* text = havePath ? (char*)malloc(size) : nullptr;
    const char* reason = !havePath ? "no folder of the user's" : nullptr;
    if (text) {
        size_t used = (size_t)snprintf(text, size, "%s", Header);
        for (int32_t i = 0; i < FavouriteCount && used < size; i++) {
            used += (size_t)FormatServerAddress(Favourites[i], text + used, size - used);
            if (used + 1 < size) text[used++] = '\n';
        }
        bool written = PrfWriteFileWhole(path, text, (ULONG)used);
        int error = errno;
        free(text);
        if (written) return true;
        reason = strerror(error);
    } else if (havePath) {
        reason = strerror(ENOMEM);
    }
    ReportMessage(MSG_FAVOURITES_NOT_WRITTEN, havePath ? path : FileName, reason);
    return false;
}

// A record for a favourite never heard from: its address for a host,
// nothing known of its map and players, silent since the refresh that just
// ended. Its position in ServerTable, or INT_MAX. The record is one block,
// its texts only pointed elsewhere: Host at its own Address text, Map and
// Users at an empty one.
int32_t AddSilentRecord(ServerAddress server) {
    static char nothing[] = "";
    int32_t index = AddServer(nullptr, 0, server, -1);
    ServerRecord* record = index == INT_MAX ? nullptr : ServerTable.At(index);
    if (!record) return INT_MAX;
    record->host = record->addressText;
    record->map = nothing;
    record->users = nothing;
    record->missing = (uint8_t)((record->missing & ~MISSING_HOST) | MISSING_MAP);
    record->heard = 0;
    MarkServerSilent(record, ServerUnreachable(server));
    return index;
}

// The selected server's address; false when none is selected.
bool SelectedAddress(ServerAddress* address) {
    const ServerRecord* server = SelectedRecord();
    if (!server) return false;
    *address = server->address;
    return true;
}

}  // namespace

void LoadFavourites(HWND dialog) {
    ReleaseFavourites();
    Refusal[0] = '\0';
    char path[PathSize];
    if (!FavouritesPath(path)) return;
    char* body = nullptr;
    size_t length = 0;
    bool cut = false;
    if (!ReadBounded(path, &body, &length, &cut)) {
        if (errno != ENOENT) ShowStatus(dialog, MSG_FAVOURITES_NOT_READ, path, strerror(errno));
        return;
    }
    SERVERLIST list{};
    SOURCEFILTER filter{};
    filter.loopbackAllowed = true;  // the user's own list: a server of this machine is theirs to keep
    // Addresses only: a name in the file would need a lookup, which may
    // take long and must not hold the window at start.
    ParseTextList(body, length, &list, filter, nullptr, nullptr);
    free(body);
    for (int i = 0; i < list.count; i++)
        if (Remember(list.servers[i]) < 0) list.dropped[DROP_NO_MEMORY]++;
    char refused[256];
    DescribeRefusedLines(list, cut, refused, sizeof refused);
    ListFree(&list);
    if (refused[0]) ShowStatus(dialog, MSG_FAVOURITES_REFUSED, refused);
}

void ReleaseFavourites() {
    free(Favourites);
    Favourites = nullptr;
    FavouriteCount = FavouriteRoom = 0;
}

bool IsFavourite(ServerAddress server) {
    bool found = false;
    FavouritePlace(server, &found);
    return found;
}

HPOINTER FavouriteStar() {
    if (!StarLoaded) {
        Star = WinLoadPointer(HWND_DESKTOP, 0, ID_STAR);
        StarLoaded = Star != NULLHANDLE;
    }
    return Star;
}

bool AddFavourite(ServerAddress server) {
    int added = Remember(server);
    if (added == 0) return true;
    if (added < 0) {
        ReportMessage(MSG_FAVOURITES_NOT_WRITTEN, FileName, strerror(ENOMEM));
        return false;
    }
    if (WriteFavourites()) return true;
    Forget(server);
    return false;
}

bool RemoveFavourite(ServerAddress server) {
    if (!IsFavourite(server)) return true;
    Forget(server);
    if (WriteFavourites()) return true;
    Remember(server);  // the room it had is still there
    return false;
}

void AskFavourites() {
    for (int32_t i = 0; i < FavouriteCount; i++) AddRefreshTarget(Favourites[i]);
}

void ListSilentFavourites() {
    for (int32_t i = 0; i < FavouriteCount; i++) {
        ServerAddress server = Favourites[i];
        if (ServerTable.Find(server)) continue;  // heard from: its row is greyed or current
        int32_t index = AddSilentRecord(server);
        if (index != INT_MAX) ListServer(ServerTable.At(index), nullptr);
    }
}

void ToggleSelectedFavourite() {
    ServerAddress server;
    if (!SelectedAddress(&server)) return;
    if (!(IsFavourite(server) ? RemoveFavourite(server) : AddFavourite(server))) return;
    RemarkServerRow(server);
    // No longer kept as a favourite, a server silent for long goes as
    // silence would have taken it.
    DropSilentServer(server);
}

void ShowFavouriteMenuText(HWND menu) {
    ServerAddress server;
    bool remove = SelectedAddress(&server) && IsFavourite(server);
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_FAVOURITE),
               MPFROMP(remove ? "Remove from ~Favourites" : "Add to ~Favourites"));
}

void ShowFavouritesOnly(bool on) { FavouritesOnly = on; }

bool PassesFavouritesOnly(ServerAddress server) { return !FavouritesOnly || IsFavourite(server); }

bool FavouritesOnlyShown() { return FavouritesOnly; }

const char* FavouritesRefusal() { return Refusal; }
