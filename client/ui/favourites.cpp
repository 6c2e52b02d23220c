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
#include "window/profile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// A list of LIST_SERVER_LIMIT servers as addresses is about 1.4 MiB; a
// file beyond this is not a list the program wrote, and only its start is
// read.
const size_t FileLimit = 4u << 20;

PCSZ const FileName = "favourites";

// In the order they were added, which is the order of the file.
std::vector<ServerAddress> Favourites;
std::unordered_set<uint64_t> FavouriteKeys;

bool FavouritesOnly = false;

BOOL FavouriteRows(PRECORDCORE record, PVOID) {
    return PassesFavouritesOnly(reinterpret_cast<const ListRow*>(record)->address) ? TRUE : FALSE;
}

HPOINTER Star = NULLHANDLE;
bool StarLoaded = false;

// The file's full path, or "" when the user has no folder.
std::string FavouritesPath() {
    char folder[4096];
    ULONG length = PrfUserFolder("brisvue", folder, sizeof folder);
    if (length == 0) return "";
    return std::string(folder, length) + FileName;
}

// Addresses only: a name in the file would need a lookup, which may take
// long and must not hold the window at start.
int ReadAddressOnly(void*, const char* host, uint32_t* ip) {
    in_addr literal{};
    if (inet_pton(AF_INET, host, &literal) != 1) return 0;
    *ip = literal.s_addr;
    return 1;
}

void ShowStatus(HWND dialog, ULONG id, const char* first, const char* second = "") {
    char format[256];
    char text[512];
    if (!LoadMessage(id, format)) return;
    snprintf(text, sizeof text, format, first, second);
    WinSetWindowText(WinWindowFromID(dialog, IDC_STATUS), text);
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
bool ReadBounded(const std::string& path, std::string* body, bool* cut) {
    // Not blocking: a FIFO put in the file's place must not hold the window.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return false;
    }
    body->resize(FileLimit + 1);
    size_t done = 0;
    while (done < body->size()) {
        ssize_t got = read(fd, &(*body)[done], body->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            close(fd);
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
        size_t end = body->rfind('\n', FileLimit - 1);
        done = end == std::string::npos ? 0 : end + 1;
    }
    body->resize(done);
    return true;
}

bool Remember(ServerAddress server) {
    if (!FavouriteKeys.insert(ServerAddressKey(server)).second) return false;
    Favourites.push_back(server);
    return true;
}

// Writes the favourites whole; on failure a box names the file and why,
// and the file stays as it was.
bool WriteFavourites() {
    std::string path = FavouritesPath();
    std::string text = "# brisvue's favourite servers: one host:port a line\n";
    char line[32];
    for (const ServerAddress& server : Favourites) {
        FormatServerAddress(server, line, sizeof line);
        text += line;
        text += '\n';
    }
    if (!path.empty() && PrfWriteFileWhole(path.c_str(), text.data(), (ULONG)text.size())) return true;
    const char* reason = path.empty() ? "no folder of the user's" : strerror(errno);
    ReportMessage(MSG_FAVOURITES_NOT_WRITTEN, path.empty() ? FileName : path.c_str(), reason);
    return false;
}

// Replaces a record's text with text; false when memory ran out.
bool ReplaceText(char** field, const char* text) {
    char* copy = DupString(text);
    if (!copy) return false;
    free(*field);
    *field = copy;
    return true;
}

// A record for a favourite that did not answer: its address for a host,
// nothing known of its map and players. Its server index, or INT_MAX.
int32_t AddSilentRecord(ServerAddress server) {
    int32_t index = AddServer(nullptr, 0, server, -1);
    ServerRecord* record = index == INT_MAX ? nullptr : ServerTable.At(index);
    if (!record) return INT_MAX;
    char address[32];
    FormatServerAddress(server, address, sizeof address);
    if (!ReplaceText(&record->host, address) || !ReplaceText(&record->map, "") ||
        !ReplaceText(&record->users, "") || !ReplaceText(&record->pingText, "no answer"))
        return INT_MAX;  // the record stays unlisted, as any that memory could not complete
    record->missing = (uint8_t)((record->missing & ~MISSING_HOST) | MISSING_MAP | MISSING_PING);
    return index;
}

// The selected server's address; false when none is selected.
bool SelectedAddress(ServerAddress* address) {
    int32_t index = SelectedServer();
    const ServerRecord* server = index == INT_MAX ? nullptr : ServerTable.At(index);
    if (!server) return false;
    *address = server->address;
    return true;
}

}  // namespace

void LoadFavourites(HWND dialog) {
    ReleaseFavourites();
    std::string path = FavouritesPath();
    if (path.empty()) return;
    std::string body;
    bool cut = false;
    if (!ReadBounded(path, &body, &cut)) {
        if (errno != ENOENT) ShowStatus(dialog, MSG_FAVOURITES_NOT_READ, path.c_str(), strerror(errno));
        return;
    }
    SERVERLIST list{};
    SOURCEFILTER filter{};
    filter.loopbackAllowed = true;  // the user's own list: a server of this machine is theirs to keep
    ParseTextList(body.data(), body.size(), &list, filter, ReadAddressOnly, nullptr);
    for (int i = 0; i < list.count; i++) Remember(list.servers[i]);
    char refused[256];
    DescribeRefusedLines(list, cut, refused, sizeof refused);
    ListFree(&list);
    if (refused[0]) ShowStatus(dialog, MSG_FAVOURITES_REFUSED, refused);
}

void ReleaseFavourites() {
    FavouritesOnly = false;
    Favourites.clear();
    Favourites.shrink_to_fit();
    FavouriteKeys.clear();
}

bool IsFavourite(ServerAddress server) { return FavouriteKeys.count(ServerAddressKey(server)) != 0; }

HPOINTER FavouriteStar() {
    if (!StarLoaded) {
        Star = WinLoadPointer(HWND_DESKTOP, 0, ID_STAR);
        StarLoaded = Star != NULLHANDLE;
    }
    return Star;
}

bool AddFavourite(ServerAddress server) {
    if (!Remember(server)) return true;
    if (WriteFavourites()) return true;
    Favourites.pop_back();
    FavouriteKeys.erase(ServerAddressKey(server));
    return false;
}

bool RemoveFavourite(ServerAddress server) {
    if (!IsFavourite(server)) return true;
    std::vector<ServerAddress> before = Favourites;
    for (size_t i = 0; i < Favourites.size(); i++) {
        if (Favourites[i] == server) {
            Favourites.erase(Favourites.begin() + (ptrdiff_t)i);
            break;
        }
    }
    FavouriteKeys.erase(ServerAddressKey(server));
    if (WriteFavourites()) return true;
    Favourites.swap(before);
    FavouriteKeys.insert(ServerAddressKey(server));
    return false;
}

void AskFavourites() {
    for (const ServerAddress& server : Favourites) AddRefreshTarget(server);
}

void ListSilentFavourites() {
    for (const ServerAddress& server : Favourites) {
        if (FindServerRow(server)) continue;
        int32_t index = AddSilentRecord(server);
        if (index == INT_MAX) continue;
        AddServerRow(index);
        ListRow* row = FindServerRow(server);
        if (row && MainWindow)
            WinSendDlgItemMsg(MainWindow, IDC_SERVERS, CM_SETRECORDEMPHASIS, MPFROMP(row),
                              MPFROM2SHORT(TRUE, CRA_DISABLED));
    }
}

bool ReplaceSilentRow(ServerAddress server) {
    ListRow* row = FindServerRow(server);
    if (!row || !(row->core.flRecordAttr & CRA_DISABLED)) return false;
    RemoveServerRow(server);
    return true;
}

void ToggleSelectedFavourite() {
    ServerAddress server;
    if (!SelectedAddress(&server)) return;
    if (IsFavourite(server) ? RemoveFavourite(server) : AddFavourite(server)) RemarkServerRow(server);
}

void ShowFavouriteMenuText(HWND menu) {
    ServerAddress server;
    bool remove = SelectedAddress(&server) && IsFavourite(server);
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_FAVOURITE),
               MPFROMP(remove ? "Remove from ~Favourites" : "Add to ~Favourites"));
}

void ShowFavouritesOnly(bool on) {
    FavouritesOnly = on;
    if (!MainWindow) return;
    WinSendDlgItemMsg(MainWindow, IDC_SERVERS, CM_FILTER, on ? (MPARAM)FavouriteRows : MPVOID, MPVOID);
}

bool PassesFavouritesOnly(ServerAddress server) { return !FavouritesOnly || IsFavourite(server); }
