// Reading "brisvue.cfg": one "Key value" setting per line, ";" comments,
// keys without regard to case. Every error is shown in the error box with
// its line number; an address that can't be found is skipped, any other
// error ends the loading.
#include "core/config.h"

#include "core/casefold.h"
#include "core/messages.h"
#include "kernel/memory.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

void ShowNotFound(const char* directory) {
    char format[2048];
    char text[2048];
    if (!LoadMessage(MSG_CONFIG_NOT_FOUND, format)) return;
    size_t length = strlen(directory) + sizeof ConfigName;
    char* path = static_cast<char*>(MemAlloc(length));
    if (!path) return;
    snprintf(path, length, "%s%s", directory, ConfigName);
    snprintf(text, sizeof text, format, path);
    free(path);
    ErrorBox(text);
}

void StoreAddress(const char* text) {
    AddressEntry* entry = new (std::nothrow) AddressEntry{DupString(text)};
    if (!entry) return;
    if (!entry->text || AddressList->Add(entry) == INT_MAX) ReleaseElement(entry);
}

void StorePort(int32_t number) {
    unsigned short* port = new (std::nothrow) unsigned short((unsigned short)(number & 0xFFFF));
    if (port && PortList->Add(port) == INT_MAX) delete port;
}

// An address in dotted form is kept as written; a host name is resolved
// now, once, and its first address kept. False when the host isn't found.
bool AddAddress(const char* value) {
    if (inet_addr(value) != INADDR_NONE) {
        StoreAddress(value);
        return true;
    }
    struct hostent* host = gethostbyname(value);
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0]) return false;
    struct in_addr address;
    memcpy(&address, host->h_addr_list[0], sizeof address);
    StoreAddress(inet_ntoa(address));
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

    // A directory too long for the path buffer is refused, not cut: a cut
    // path could name some other file.
    char path[WorkBuffer];
    if (strlen(ProgramPath) + sizeof ConfigName > sizeof path) {
        ShowNotFound(ProgramPath);
        return 0;
    }
    snprintf(path, sizeof path, "%s%s", ProgramPath, ConfigName);

    TextFile in = {fopen(path, "r"), false};
    if (!in.file) {
        ShowNotFound(ProgramPath);
        return 0;
    }

    char errorFormat[2048];
    char* haveErrorFormat = LoadMessage(MSG_CONFIG_ERROR, errorFormat);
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

        if (SameKey(key, "Address")) {
            if (!AddAddress(value) && haveErrorFormat) {
                char inner[2048];
                char text[2048];
                if (LoadMessage(MSG_BAD_HOST, inner)) {
                    snprintf(text, sizeof text, errorFormat, lineNumber, inner);
                    ErrorBox(text);
                }
            }
        } else if (SameKey(key, "Port")) {
            StorePort(ReadNumber(value));
        } else if (SameKey(key, "IntervalBroadcast")) {
            RefreshInterval = ReadNumber(value);
        } else if (SameKey(key, "Quake2Fullpath")) {
            KeepFirst(GamePath, value);
        } else if (SameKey(key, "Quake2Arguments")) {
            KeepFirst(GameArguments, value);
        } else if (SameKey(key, "Quake2Libpath")) {
            KeepFirst(GameLibPath, value);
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
