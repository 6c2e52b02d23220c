// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and reading "brisvue.cfg": beside the program first, then in the
// user's and the system's configuration folders. One "Key value" setting
// per line, ";" comments, keys without regard to case. Every error is shown
// in the error box with its line number; an address that can't be found, a
// port or a value out of range is skipped, any other error ends the loading.
#include "core/config.h"

#include "protocol/casefold.h"
#include "core/messages.h"
#include "kernel/memory.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pwd.h>
#include <unistd.h>

PtrVector<unsigned short>* PortList = nullptr;
PtrVector<AddressEntry>* AddressList = nullptr;
int32_t RefreshInterval = 0;
int32_t Retries = 2;
char* GamePath = nullptr;
char* GameArguments = nullptr;
char* GameLibPath = nullptr;
char* ProgramPath = nullptr;

namespace {

const char ConfigName[] = "brisvue.cfg";
const char FolderConfigName[] = "brisvue/brisvue.cfg";  // inside a configuration folder
const char DefaultSystemFolders[] = "/etc/xdg";
const int LineBuffer = 1024;   // at most 1023 characters of a line at a time
const int WorkBuffer = 1028;   // key, value and file path

// The file is read as the platform's text mode reads it: carriage returns
// are dropped and a Ctrl-Z ends the file.
struct TextFile {
    FILE* file;
    bool ended;
};

// Reads up to limit - 1 characters, stopping after a line feed, and ends
// the text with a NUL. False when nothing could be read.
bool ReadLine(TextFile& in, char* line, int limit) {
    int length = 0;
    while (!in.ended && length < limit - 1) {
        int c = fgetc(in.file);
        if (c == EOF || c == 0x1A) {
            in.ended = true;
            break;
        }
        if (c == '\r') continue;
        line[length++] = (char)c;
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

// atoi without its undefined overflow: leading white space, an optional
// sign, decimal digits; wraps like 32-bit arithmetic instead.
int32_t ReadNumber(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) value = value * 10u + (uint32_t)(*text - '0');
    return (int32_t)(negative ? 0u - value : value);
}

// A number as atoi reads it (leading white space, a sign, decimal digits;
// what follows the digits is ignored, so "27910 ; main hall" is 27910), kept
// only when it has digits and lies from low to high. Past-range digit runs
// of any length stay out of range instead of wrapping.
bool ReadNumberInRange(const char* text, int32_t low, int32_t high, int32_t* number) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    if (*text < '0' || *text > '9') return false;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value <= INT32_MAX) value = value * 10 + (*text - '0');
    if (negative) value = -value;
    if (value < low || value > high) return false;
    *number = (int32_t)value;
    return true;
}

// A line's error that skips the line and lets loading go on: the template
// of "Config Error(line n): %s" loaded at the start (null when it could not
// be) and the inner text, composed and shown.
void ShowLineError(const char* errorFormat, unsigned long lineNumber, ULONG inner) {
    char innerText[2048];
    char text[2048];
    if (!errorFormat || !LoadMessage(inner, innerText)) return;
    snprintf(text, sizeof text, errorFormat, lineNumber, innerText);
    ErrorBox(text);
}

// Shows "Config Error(line n): <inner>" when both texts can be loaded.
int LoadingError(unsigned long lineNumber, ULONG inner) {
    char format[2048];
    char innerText[2048];
    char text[2048];
    if (!LoadMessage(MSG_CONFIG_ERROR, format)) return 0;
    if (!LoadMessage(inner, innerText)) return 0;
    snprintf(text, sizeof text, format, lineNumber, innerText);
    ErrorBox(text);
    return 0;
}

// "Error: config '<beside>' not found", followed by " (nor '<user>')" when
// the user's folder gave a path. The text is measured and composed on the
// heap, so neither path is ever cut; both are bounded (the program's path by
// start-up's buffer, the user's by the path buffer).
void ShowNotFound(const char* directory, const char* userPath) {
    char format[2048];
    char nor[2048];
    if (!LoadMessage(MSG_CONFIG_NOT_FOUND, format)) return;
    bool withUser = userPath && LoadMessage(MSG_CONFIG_NOT_FOUND_NOR, nor);
    size_t length = strlen(directory) + sizeof ConfigName;
    char* path = static_cast<char*>(MemAlloc(length));
    if (!path) return;
    snprintf(path, length, "%s%s", directory, ConfigName);
    int first = snprintf(nullptr, 0, format, path);
    int second = withUser ? snprintf(nullptr, 0, nor, userPath) : 0;
    char* text = first >= 0 && second >= 0 ? static_cast<char*>(MemAlloc((size_t)first + (size_t)second + 1)) : nullptr;
    if (text) {
        snprintf(text, (size_t)first + 1, format, path);
        if (withUser) snprintf(text + first, (size_t)second + 1, nor, userPath);
        ErrorBox(text);
    }
    free(text);
    free(path);
}

// folder + "/brisvue/brisvue.cfg" into path (one slash between them). False,
// with nothing opened, when the folder is not absolute (such a setting is
// not used) or the path would not fit: a cut path could name another file.
bool FolderConfigPath(const char* folder, size_t folderLength, char* path, size_t size) {
    if (folderLength == 0 || folder[0] != '/') return false;
    while (folderLength > 1 && folder[folderLength - 1] == '/') folderLength--;
    const char* slash = folderLength == 1 ? "" : "/";
    int length = snprintf(path, size, "%.*s%s%s", (int)folderLength, folder, slash, FolderConfigName);
    return length >= 0 && (size_t)length < size;
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise ".config" in the home folder ($HOME, or the account's).
bool UserConfigPath(char* path, size_t size) {
    const char* configHome = getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/') return FolderConfigPath(configHome, strlen(configHome), path, size);
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') {
        struct passwd* account = getpwuid(getuid());
        home = account ? account->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return false;
    char folder[4096];
    int length = snprintf(folder, sizeof folder, "%s/.config", home);
    return length >= 0 && (size_t)length < sizeof folder && FolderConfigPath(folder, (size_t)length, path, size);
}

// Opens the first configuration that exists: beside the program, in the
// user's folder, in each folder of $XDG_CONFIG_DIRS (or /etc/xdg), in that
// order. Null after the "not found" box when there is none.
FILE* OpenConfig() {
    // A directory too long for the path buffer is refused, not cut: a cut
    // path could name some other file.
    char path[WorkBuffer];
    if (strlen(ProgramPath) + sizeof ConfigName <= sizeof path) {
        snprintf(path, sizeof path, "%s%s", ProgramPath, ConfigName);
        if (FILE* file = fopen(path, "r")) return file;
    }

    char userPath[WorkBuffer];
    bool haveUserPath = UserConfigPath(userPath, sizeof userPath);
    if (haveUserPath)
        if (FILE* file = fopen(userPath, "r")) return file;

    const char* folders = getenv("XDG_CONFIG_DIRS");
    if (!folders || folders[0] == '\0') folders = DefaultSystemFolders;
    while (*folders) {
        size_t length = strcspn(folders, ":");
        if (FolderConfigPath(folders, length, path, sizeof path))
            if (FILE* file = fopen(path, "r")) return file;
        folders += length;
        if (*folders == ':') folders++;
    }

    ShowNotFound(ProgramPath, haveUserPath ? userPath : nullptr);
    return nullptr;
}

void StoreAddress(const char* text, in_addr_t ip) {
    AddressEntry* entry = new (std::nothrow) AddressEntry{DupString(text), ip};
    if (!entry) return;
    if (!entry->text || AddressList->Add(entry) == INT_MAX) ReleaseElement(entry);
}

void StorePort(int32_t number) {
    unsigned short* port = new (std::nothrow) unsigned short((unsigned short)number);
    if (port && PortList->Add(port) == INT_MAX) delete port;
}

// An address in dotted form is kept as written; a host name is resolved
// now, once, and its first address kept. False when the host isn't found.
bool AddAddress(const char* value) {
    in_addr_t ip = inet_addr(value);
    if (ip != INADDR_NONE) {
        StoreAddress(value, ip);
        return true;
    }
    struct hostent* host = gethostbyname(value);
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0]) return false;
    struct in_addr address;
    memcpy(&address, host->h_addr_list[0], sizeof address);
    StoreAddress(inet_ntoa(address), address.s_addr);
    return true;
}

void KeepFirst(char*& setting, const char* value) {
    if (!setting) setting = DupString(value);
}

}  // namespace

void ReleaseElement(AddressEntry* entry) {
    free(entry->text);
    delete entry;
}

void TrimBlanks(char* text) {
    size_t start = 0;
    while (text[start] == ' ' || text[start] == '\t') start++;
    size_t end = strlen(text);
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) end--;
    memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

char* DupString(const char* text) {
    if (!text) return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(length));
    if (copy) memcpy(copy, text, length);
    return copy;
}

void ReleaseConfig() {
    delete PortList;
    PortList = nullptr;
    delete AddressList;
    AddressList = nullptr;
    free(GamePath);
    free(GameArguments);
    free(GameLibPath);
    GamePath = GameArguments = GameLibPath = nullptr;
    RefreshInterval = 0;
    Retries = 2;
}

int LoadConfig() {
    PortList = new (std::nothrow) PtrVector<unsigned short>(5);
    AddressList = new (std::nothrow) PtrVector<AddressEntry>(5);
    RefreshInterval = 0;
    Retries = 2;
    GamePath = GameArguments = GameLibPath = nullptr;
    if (!PortList || !AddressList || !ProgramPath) return 0;

    // The configuration lies beside the program: keep its directory.
    char* slash = strrchr(ProgramPath, '/');
    if (slash)
        slash[1] = '\0';
    else
        ProgramPath[0] = '\0';

    TextFile in = {OpenConfig(), false};
    if (!in.file) return 0;

    char errorFormat[2048];
    const char* haveErrorFormat = LoadMessage(MSG_CONFIG_ERROR, errorFormat);
    unsigned long lineNumber = 1;
    char line[LineBuffer];
    char key[WorkBuffer];
    char value[WorkBuffer];
    int result = 1;

    while (ReadLine(in, line, sizeof line)) {
        size_t length = strlen(line);
        if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
        TrimBlanks(line);
        if (line[0] == '\0' || line[0] == ';') {
            lineNumber++;
            continue;
        }

        char* space = strchr(line, ' ');
        if (!space) {
            result = LoadingError(lineNumber, MSG_MISSING_PARAMETER);
            break;
        }
        size_t keyLength = (size_t)(space - line);
        memcpy(key, line, keyLength);
        key[keyLength] = '\0';
        snprintf(value, sizeof value, "%s", space + 1);
        TrimBlanks(value);

        int32_t number;
        if (SameKey(key, "Address")) {
            if (!AddAddress(value)) ShowLineError(haveErrorFormat, lineNumber, MSG_BAD_HOST);
        } else if (SameKey(key, "Port")) {
            // 0 or a number past 16 bits would query a port nobody wrote.
            if (ReadNumberInRange(value, 1, 65535, &number))
                StorePort(number);
            else
                ShowLineError(haveErrorFormat, lineNumber, MSG_BAD_PORT);
        } else if (SameKey(key, "IntervalBroadcast")) {
            RefreshInterval = ReadNumber(value);
        } else if (SameKey(key, "Quake2Fullpath")) {
            KeepFirst(GamePath, value);
        } else if (SameKey(key, "Quake2Arguments")) {
            KeepFirst(GameArguments, value);
        } else if (SameKey(key, "Quake2Libpath")) {
            KeepFirst(GameLibPath, value);
        } else if (SameKey(key, "Retries")) {
            if (ReadNumberInRange(value, 0, 5, &number))
                Retries = number;
            else
                ShowLineError(haveErrorFormat, lineNumber, MSG_BAD_VALUE);
        } else {
            result = LoadingError(lineNumber, MSG_ILLEGAL_COMMAND);
            break;
        }
        lineNumber++;
    }
    fclose(in.file);
    if (!result) return 0;

    if (AddressList->Count() == 0) return LoadingError(lineNumber, MSG_MISSING_NETWORK);
    if (PortList->Count() == 0) return LoadingError(lineNumber, MSG_MISSING_PORT);
    return 1;
}
