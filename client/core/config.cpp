// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and reading "brisvue.cfg": beside the program first, then in the
// user's and the system's configuration folders. One "Key value" setting
// per line, ";" comments, keys without regard to case. Every error is shown
// in the error box with its line number; an address that can't be found, a
// port or a value out of range is skipped, any other error ends the loading.
#include "core/config.h"

#include "protocol/casefold.h"
#include "core/messages.h"
#include "core/resolve.h"
#include "kernel/memory.h"
#include "protocol/netaddress.h"
#include "resources/ids.h"
#include "window/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

PtrVector<unsigned short>* PortList = nullptr;
PtrVector<AddressEntry>* AddressList = nullptr;
int32_t RefreshInterval = 0;
int32_t Retries = 2;
PtrVector<MasterEntry>* MasterList = nullptr;
PtrVector<char>* ServerListUrls = nullptr;
int32_t MasterTimeout = 5;
int32_t NotifyDesktop = 1;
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
const uint16_t MasterPort = 27900;  // a master's port when its line names none
const int32_t DefaultMasterTimeout = 5;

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

// The file being read, named in the boxes of its lines' errors.
char ConfigPath[WorkBuffer];

// A word longer than this is cut in the box: a line of junk would make a box
// wider than any screen.
const int ShownWordLength = 80;

// Shows the template of "Config Error(line n): %s" with the line number and
// the inner text, then, for an error of one line's word, " '<word>' in
// '<file>'". The addition is composed on the heap, so the path is never cut.
void ShowConfigError(const char* errorFormat, unsigned long lineNumber, ULONG inner, const char* word) {
    char innerText[2048];
    char head[2048];
    char where[2048];
    if (!LoadMessage(inner, innerText)) return;
    snprintf(head, sizeof head, errorFormat, lineNumber, innerText);
    if (!word || !LoadMessage(MSG_CONFIG_ERROR_WHERE, where)) {
        ErrorBox(head);
        return;
    }
    char shown[ShownWordLength + 4];
    snprintf(shown, sizeof shown, "%.*s%s", ShownWordLength, word, strlen(word) > ShownWordLength ? "..." : "");
    size_t headLength = strlen(head);
    int tail = snprintf(nullptr, 0, where, shown, ConfigPath);
    char* text = tail >= 0 ? static_cast<char*>(MemAlloc(headLength + (size_t)tail + 1)) : nullptr;
    if (!text) {
        ErrorBox(head);
        return;
    }
    memcpy(text, head, headLength);
    snprintf(text + headLength, (size_t)tail + 1, where, shown, ConfigPath);
    ErrorBox(text);
    free(text);
}

// A line's error that skips the line and lets loading go on, with the
// template loaded at the start (null when it could not be: no box then).
void ShowLineError(const char* errorFormat, unsigned long lineNumber, ULONG inner, const char* word) {
    if (errorFormat) ShowConfigError(errorFormat, lineNumber, inner, word);
}

// An error that ends the loading, with its word (null for one of the whole
// file), shown when its texts can be loaded. Answers 0.
int LoadingError(unsigned long lineNumber, ULONG inner, const char* word) {
    char format[2048];
    if (LoadMessage(MSG_CONFIG_ERROR, format)) ShowConfigError(format, lineNumber, inner, word);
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

// "brisvue.cfg" in the user's configuration folder, which the profile
// layer names for everyone. False when there is none or the path would not
// fit: a cut path could name another file.
bool UserConfigPath(char* path, size_t size) {
    ULONG length = PrfUserFolder("brisvue", path, (ULONG)size);
    if (length == 0 || length + sizeof ConfigName > size) return false;
    memcpy(path + length, ConfigName, sizeof ConfigName);
    return true;
}

// Opens the first configuration that exists: beside the program, in the
// user's folder, in each folder of $XDG_CONFIG_DIRS (or /etc/xdg), in that
// order. Null after the "not found" box when there is none.
FILE* OpenConfig() {
    // A directory too long for the path buffer is refused, not cut: a cut
    // path could name some other file.
    char* path = ConfigPath;
    if (strlen(ProgramPath) + sizeof ConfigName <= sizeof ConfigPath) {
        snprintf(path, sizeof ConfigPath, "%s%s", ProgramPath, ConfigName);
        if (FILE* file = fopen(path, "r")) return file;
    }

    char userPath[WorkBuffer];
    bool haveUserPath = UserConfigPath(userPath, sizeof userPath);
    if (haveUserPath)
        if (FILE* file = fopen(userPath, "r")) {
            memcpy(ConfigPath, userPath, sizeof userPath);
            return file;
        }

    const char* folders = getenv("XDG_CONFIG_DIRS");
    if (!folders || folders[0] == '\0') folders = DefaultSystemFolders;
    while (*folders) {
        size_t length = strcspn(folders, ":");
        if (FolderConfigPath(folders, length, path, sizeof ConfigPath))
            if (FILE* file = fopen(path, "r")) return file;
        folders += length;
        if (*folders == ':') folders++;
    }

    ShowNotFound(ProgramPath, haveUserPath ? userPath : nullptr);
    return nullptr;
}

void StoreAddress(const char* text, const ServerAddress& address) {
    AddressEntry* entry = new (std::nothrow) AddressEntry{DupString(text), address};
    if (!entry) return;
    if (!entry->text || AddressList->Add(entry) == INT_MAX) ReleaseElement(entry);
}

void StorePort(int32_t number) {
    unsigned short* port = new (std::nothrow) unsigned short((unsigned short)number);
    if (port && PortList->Add(port) == INT_MAX) delete port;
}

// A dotted or IPv6 address is kept as it is; a host name is resolved now,
// once, and its first IPv4 address and its first IPv6 one kept, each a
// server of its own. An address line names no port: the Port lines give
// them (so a bare IPv6 address needs no brackets). The address is the
// value's first word: what follows a blank (a comment) was always passed
// over after a dotted address, as after a number. False when the host
// isn't found or the word is no address.
bool AddAddress(const char* value) {
    AddressText parsed;
    ServerAddress found[2];
    ParseAddressText(value, strcspn(value, " \t"), 0, ADDRESS_TEXT_NO_PORT, &parsed);
    int count = ResolveAddressFamilies(parsed, found);
    for (int i = 0; i < count; i++) {
        char text[SERVER_ADDRESS_TEXT_SIZE];
        FormatServerHost(found[i], text, sizeof text);
        StoreAddress(text, found[i]);
    }
    return count > 0;
}

void KeepFirst(char*& setting, const char* value) {
    if (!setting) setting = DupString(value);
}

// What each key's value does to the settings. The answer is 0, or the
// message of an error that skips the line while loading goes on.
ULONG ApplyAddress(const char* value) { return AddAddress(value) ? 0 : MSG_BAD_HOST; }

// 0 or a number past 16 bits would query a port nobody wrote.
ULONG ApplyPort(const char* value) {
    int32_t number;
    if (!ReadNumberInRange(value, 1, 65535, &number)) return MSG_BAD_PORT;
    StorePort(number);
    return 0;
}

ULONG ApplyInterval(const char* value) {
    RefreshInterval = ReadNumber(value);
    return 0;
}

ULONG ApplyGamePath(const char* value) {
    KeepFirst(GamePath, value);
    return 0;
}

ULONG ApplyGameArguments(const char* value) {
    KeepFirst(GameArguments, value);
    return 0;
}

ULONG ApplyGameLibPath(const char* value) {
    KeepFirst(GameLibPath, value);
    return 0;
}

// A setting that takes a number from low to high: "Bad value" otherwise,
// and the setting stays as it was.
ULONG KeepInRange(const char* value, int32_t low, int32_t high, int32_t& setting) {
    int32_t number;
    if (!ReadNumberInRange(value, low, high, &number)) return MSG_BAD_VALUE;
    setting = number;
    return 0;
}

ULONG ApplyRetries(const char* value) { return KeepInRange(value, 0, 5, Retries); }

// host, or host:port with a port from 1 to 65535, read by the one parse;
// the host is kept as a text, resolved only when the master is asked.
ULONG ApplyMaster(const char* value) {
    AddressText parsed;
    int kind = ParseAddressText(value, strlen(value), htons(MasterPort), 0, &parsed);
    if (kind == ADDRESS_TEXT_BAD || kind == ADDRESS_TEXT_BAD_PORT || parsed.address.port == 0) return MSG_BAD_VALUE;
    MasterEntry* entry = new (std::nothrow) MasterEntry{DupString(parsed.host), ntohs(parsed.address.port)};
    if (!entry) return 0;
    if (!entry->host || MasterList->Add(entry) == INT_MAX) ReleaseElement(entry);
    return 0;
}

// A URL of one of the schemes the lists are fetched with, without blanks or
// control bytes: http:// or https:// and a host, or file:// and an
// absolute path.
bool ValidListUrl(const char* url) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(url); *c; c++)
        if (*c <= ' ' || *c == 0x7F) return false;
    if (strncasecmp(url, "file://", 7) == 0) return url[7] == '/';
    size_t scheme = strncasecmp(url, "http://", 7) == 0 ? 7 : strncasecmp(url, "https://", 8) == 0 ? 8 : 0;
    return scheme != 0 && url[scheme] != '\0' && url[scheme] != '/';
}

ULONG ApplyServerList(const char* value) {
    if (!ValidListUrl(value)) return MSG_BAD_VALUE;
    char* url = DupString(value);
    if (url && ServerListUrls->Add(url) == INT_MAX) free(url);
    return 0;
}

ULONG ApplyMasterTimeout(const char* value) { return KeepInRange(value, 1, 60, MasterTimeout); }

ULONG ApplyNotify(const char* value) { return KeepInRange(value, 0, 1, NotifyDesktop); }

// The keys, compared without regard to case in this order.
struct ConfigKey {
    const char* name;
    ULONG (*apply)(const char* value);
};

const ConfigKey ConfigKeys[] = {
    {"Address", ApplyAddress},
    {"Port", ApplyPort},
    {"IntervalBroadcast", ApplyInterval},
    {"Quake2Fullpath", ApplyGamePath},
    {"Quake2Arguments", ApplyGameArguments},
    {"Quake2Libpath", ApplyGameLibPath},
    {"Retries", ApplyRetries},
    {"Master", ApplyMaster},
    {"ServerList", ApplyServerList},
    {"MasterTimeout", ApplyMasterTimeout},
    {"Notify", ApplyNotify},
};

// The entry of key, or null for a key the file may not hold.
const ConfigKey* FindKey(const char* key) {
    for (const ConfigKey& entry : ConfigKeys)
        if (SameKey(key, entry.name)) return &entry;
    return nullptr;
}

}  // namespace

void ReleaseElement(AddressEntry* entry) {
    free(entry->text);
    delete entry;
}

void ReleaseElement(MasterEntry* entry) {
    free(entry->host);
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
    delete MasterList;
    MasterList = nullptr;
    delete ServerListUrls;
    ServerListUrls = nullptr;
    free(GamePath);
    free(GameArguments);
    free(GameLibPath);
    GamePath = GameArguments = GameLibPath = nullptr;
    RefreshInterval = 0;
    Retries = 2;
    MasterTimeout = DefaultMasterTimeout;
    NotifyDesktop = 1;
}

int LoadConfig() {
    PortList = new (std::nothrow) PtrVector<unsigned short>(5);
    AddressList = new (std::nothrow) PtrVector<AddressEntry>(5);
    MasterList = new (std::nothrow) PtrVector<MasterEntry>(5);
    ServerListUrls = new (std::nothrow) PtrVector<char>(5);
    RefreshInterval = 0;
    Retries = 2;
    MasterTimeout = DefaultMasterTimeout;
    NotifyDesktop = 1;
    GamePath = GameArguments = GameLibPath = nullptr;
    if (!PortList || !AddressList || !MasterList || !ServerListUrls || !ProgramPath) return 0;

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
            result = LoadingError(lineNumber, MSG_MISSING_PARAMETER, line);
            break;
        }
        size_t keyLength = (size_t)(space - line);
        memcpy(key, line, keyLength);
        key[keyLength] = '\0';
        snprintf(value, sizeof value, "%s", space + 1);
        TrimBlanks(value);

        const ConfigKey* entry = FindKey(key);
        if (!entry) {
            result = LoadingError(lineNumber, MSG_ILLEGAL_COMMAND, key);
            break;
        }
        if (ULONG error = entry->apply(value)) ShowLineError(haveErrorFormat, lineNumber, error, value);
        lineNumber++;
    }
    fclose(in.file);
    if (!result) return 0;

    // Servers may come from masters and lists alone.
    if (MasterList->Count() > 0 || ServerListUrls->Count() > 0) return 1;
    if (AddressList->Count() == 0) return LoadingError(lineNumber, MSG_MISSING_NETWORK, nullptr);
    if (PortList->Count() == 0) return LoadingError(lineNumber, MSG_MISSING_PORT, nullptr);
    return 1;
}
