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
#include "core/userfile.h"
#include "resources/ids.h"
#include "window/profile.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A list of LIST_SERVER_LIMIT servers as addresses is about 1.4 MiB; a
// file beyond this is not a list the program wrote, and only its start is
// read.
const size_t FileLimit = 4u << 20;

PCSZ const FileName = "favourites";

// Sorted by CompareServerAddress, so that the star of each row is found at
// once however many there are; the file is written in this order.
ServerAddress* Favourites = nullptr;
int32_t KeptCount = 0;
int32_t FavouriteRoom = 0;

const size_t PathSize = 4096;

// The file's full path into path (PathSize bytes); false when the user has
// no folder, or the path would not fit.
bool FavouritesPath(char* path) { return UserFilePath(FileName, path, PathSize); }

// Where server stands in Favourites, or would stand; *found when it does.
int32_t FavouritePlace(ServerAddress server, bool* found) {
    int32_t low = 0, high = KeptCount;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (CompareServerAddress(Favourites[middle], server) < 0) low = middle + 1;
        else high = middle;
    }
    *found = low < KeptCount && Favourites[low] == server;
    return low;
}

// Why lines of the file, or the file itself, were refused at the start; the
// status line says it after its counts.
char Refusal[512] = "";

void NoteRefusal(ULONG id, const char* first, const char* second = "") {
    char format[256];
    if (!LoadMessage(id, format)) return;
    snprintf(Refusal, sizeof Refusal, format, first, second);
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

// Reads at most FileLimit bytes of the file (a FIFO or a folder in its
// place is refused at once by the profile layer); false with errno when it
// can't be read (ENOENT: there is none). *cut: there was more, and the part
// line at the cut is left out. *body is the caller's to free.
bool ReadBounded(const char* path, char** body, size_t* length, bool* cut) {
    ULONG read = 0;
    BOOL more = FALSE;
    if (!PrfReadFileWhole(path, FileLimit, body, &read, &more)) return false;
    *length = read;
    *cut = more;
    if (*cut) {
        // The part line at the cut is not a line the file holds.
        const char* end = (const char*)memrchr(*body, '\n', *length);
        *length = end ? (size_t)(end - *body) + 1 : 0;
    }
    return true;
}

// 1 when server was added to Favourites, 0 when it is there already, -1
// when memory ran out.
int Remember(ServerAddress server) {
    bool found = false;
    int32_t place = FavouritePlace(server, &found);
    if (found) return 0;
    if (KeptCount == FavouriteRoom) {
        int32_t room = FavouriteRoom ? FavouriteRoom * 2 : 16;
        ServerAddress* grown = (ServerAddress*)realloc(Favourites, (size_t)room * sizeof *grown);
        if (!grown) return -1;
        Favourites = grown;
        FavouriteRoom = room;
    }
    memmove(Favourites + place + 1, Favourites + place, (size_t)(KeptCount - place) * sizeof *Favourites);
    Favourites[place] = server;
    KeptCount++;
    return 1;
}

void Forget(ServerAddress server) {
    bool found = false;
    int32_t place = FavouritePlace(server, &found);
    if (!found) return;
    KeptCount--;
    memmove(Favourites + place, Favourites + place + 1, (size_t)(KeptCount - place) * sizeof *Favourites);
}

// Writes the favourites whole; on failure a box names the file and why,
// and the file stays as it was.
bool WriteFavourites() {
    static const char Header[] = "# brisvue's favourite servers: one host:port a line\n";
    const size_t LineSize = SERVER_ADDRESS_TEXT_SIZE;  // an address's text and a line feed
    size_t size = sizeof Header + (size_t)KeptCount * LineSize;
    char* text = (char*)malloc(size);
    size_t used = 0;
    if (text) {
        used = (size_t)snprintf(text, size, "%s", Header);
        for (int32_t i = 0; i < KeptCount && used < size; i++) {
            used += (size_t)FormatServerAddress(Favourites[i], text + used, size - used);
            if (used + 1 < size) text[used++] = '\n';
        }
    }
    return WriteUserFile(FileName, text, used, MSG_FAVOURITES_NOT_WRITTEN);
}

}  // namespace

void LoadFavourites() {
    ReleaseFavourites();
    Refusal[0] = '\0';
    char path[PathSize];
    if (!FavouritesPath(path)) return;
    char* body = nullptr;
    size_t length = 0;
    bool cut = false;
    if (!ReadBounded(path, &body, &length, &cut)) {
        int error = errno;
        // A FIFO or a folder in the file's place says what it is, not the
        // profile layer's errno for it.
        const char* kind = error == EINVAL || error == EISDIR ? PrfFileKind(path) : nullptr;
        if (kind) NoteRefusal(MSG_FAVOURITES_NOT_A_FILE, path, kind);
        else if (error != ENOENT) NoteRefusal(MSG_FAVOURITES_NOT_READ, path, strerror(error));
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
    if (refused[0]) NoteRefusal(MSG_FAVOURITES_REFUSED, refused);
}

void ReleaseFavourites() {
    free(Favourites);
    Favourites = nullptr;
    KeptCount = FavouriteRoom = 0;
}

bool IsFavourite(ServerAddress server) {
    bool found = false;
    FavouritePlace(server, &found);
    return found;
}

bool AddFavourite(ServerAddress server) {
    // The file is read as a server list, which names at most
    // LIST_SERVER_LIMIT servers: one more would be a line the next start
    // refuses.
    if (!IsFavourite(server) && KeptCount >= LIST_SERVER_LIMIT) {
        ReportMessage(MSG_FAVOURITES_FULL, (int)LIST_SERVER_LIMIT);
        return false;
    }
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
    for (int32_t i = 0; i < KeptCount; i++) AddRefreshTarget(Favourites[i]);
}

int32_t FavouriteCount() { return KeptCount; }

ServerAddress FavouriteAt(int32_t index) { return Favourites[index]; }

void ShowFavouriteMenuText(HWND menu, bool favourite) {
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_FAVOURITE),
               MPFROMP(favourite ? "Remove from ~Favourites" : "Add to ~Favourites"));
}

const char* FavouritesRefusal() { return Refusal; }
