// SPDX-License-Identifier: GPL-2.0-or-later
// ServerTable and the status-reply parser: every reply becomes one
// ServerRecord with its variables, its players and the three list texts.
// No report to the user: what a reply lacks reads "Unknow", and when memory
// runs out the piece that could not be made is left out, never half-made.
#include "core/servertable.h"

#include "protocol/casefold.h"
#include "core/config.h"
#include "core/handover.h"
#include "core/serverfacts.h"
#include "protocol/protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

ServerSet ServerTable(10);

const char UnknownText[] = "Unknow";
const char NoAnswerText[] = "no answer";
const char UnreachableText[] = "can't be reached";

namespace {

// Line and field buffers: a line of the parser's text always fits the first;
// player fields and the users text are cut to theirs.
const size_t LineBufferSize = 2048;
const size_t PlayerFieldSize = 256;
const size_t UsersBufferSize = 1024;

// Copies the count characters at source into buffer, cut to fit its size.
void CopyCut(char* buffer, size_t size, const char* source, size_t count) {
    if (count > size - 1) count = size - 1;
    memcpy(buffer, source, count);
    buffer[count] = '\0';
}

// The next non-empty line at *cursor, NUL-terminated in place, or null at
// the end of the text. *cursor moves past the line and its line feed.
char* NextLine(char** cursor) {
    char* at = *cursor;
    while (*at == '\n') at++;
    if (*at == '\0') {
        *cursor = at;
        return nullptr;
    }
    char* line = at;
    char* end = strchr(line, '\n');
    if (end) {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = line + strlen(line);
    }
    return line;
}

// Adds a pair of copies of key and value; left out when memory runs out.
void AddPair(PtrVector<InfoPair>* info, const char* key, const char* value) {
    InfoPair* pair = NewInfoPair(key, value);
    if (pair && info->Add(pair) == INT_MAX) ReleaseElement(pair);
}

// A heap block of head bytes (the element itself) followed by copies of
// the count texts, each with its NUL; copies[i] point at them. One block
// per element, not one per text: a server's twenty-odd variables took three
// heap blocks each. Null when memory runs out.
void* NewBlock(size_t head, const char* const texts[], char** copies[], int count) {
    size_t lengths[3];
    size_t bytes = head;
    for (int i = 0; i < count; i++) {
        lengths[i] = strlen(texts[i]) + 1;
        bytes += lengths[i];
    }
    char* block = static_cast<char*>(malloc(bytes));
    if (!block) return nullptr;
    char* at = block + head;
    for (int i = 0; i < count; i++) {
        memcpy(at, texts[i], lengths[i]);
        *copies[i] = at;
        at += lengths[i];
    }
    return block;
}

// One player line: frags before the first blank, ping between the first and
// second blank, the name between the first and the last double quote.
// Blanks and quotes are searched independently of each other.
void AddPlayer(PtrVector<PlayerEntry>* players, const char* line) {
    char name[PlayerFieldSize], frags[PlayerFieldSize], ping[PlayerFieldSize];
    const char* firstQuote = strchr(line, '"');
    const char* lastQuote = strrchr(line, '"');
    if (firstQuote && lastQuote != firstQuote)
        CopyCut(name, sizeof name, firstQuote + 1, (size_t)(lastQuote - firstQuote - 1));
    else
        CopyCut(name, sizeof name, UnknownText, strlen(UnknownText));
    const char* firstBlank = strchr(line, ' ');
    const char* secondBlank = firstBlank ? strchr(firstBlank + 1, ' ') : nullptr;
    if (firstBlank)
        CopyCut(frags, sizeof frags, line, (size_t)(firstBlank - line));
    else
        CopyCut(frags, sizeof frags, UnknownText, strlen(UnknownText));
    if (secondBlank)
        CopyCut(ping, sizeof ping, firstBlank + 1, (size_t)(secondBlank - firstBlank - 1));
    else
        CopyCut(ping, sizeof ping, UnknownText, strlen(UnknownText));
    // An empty field says no more than a missing one.
    uint8_t missing = 0;
    if (!(firstQuote && lastQuote != firstQuote) || !name[0]) missing |= MISSING_NAME;
    if (!firstBlank || !frags[0]) missing |= MISSING_FRAGS;
    if (!secondBlank || !ping[0]) missing |= MISSING_PLAYER_PING;

    PlayerEntry* entry = NewPlayerEntry(name, frags, ping, missing);
    if (entry && players->Add(entry) == INT_MAX) ReleaseElement(entry);
}

// Splits a server-info line at backslashes, empty fields skipped: odd fields
// are keys, even fields their values; a last key without value is dropped.
void AddInfoPairs(PtrVector<InfoPair>* info, char* line) {
    char key[LineBufferSize];
    bool keyPending = false;
    char* field = line;
    for (;;) {
        char* end = strchr(field, '\\');
        if (end) *end = '\0';
        if (*field != '\0') {
            if (keyPending) {
                AddPair(info, key, field);
                keyPending = false;
            } else {
                CopyCut(key, sizeof key, field, strlen(field));
                keyPending = true;
            }
        }
        if (!end) break;
        field = end + 1;
    }
}

// The value of the first pair with key, or "Unknow" (and *missing gets bit).
const char* ValueOr(const PtrVector<InfoPair>* info, const char* key, uint8_t* missing = nullptr,
                    uint8_t bit = 0) {
    int32_t index = FindInfo(info, key);
    if (index != INT_MAX) return info->At(index)->value;
    if (missing) *missing |= bit;
    return UnknownText;
}

// Room for one element of head bytes and its texts in a pool, kept at the
// alignment of a pointer.
size_t PooledSize(size_t head, const char* const texts[], int count) {
    size_t bytes = head;
    for (int i = 0; i < count; i++) bytes += strlen(texts[i]) + 1;
    return (bytes + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

// Copies an element and its texts to at (PooledSize bytes); copies name
// the copy's text pointers, which are set to the texts' copies.
template <typename T> void PoolCopy(char* at, const T& element, const char* const texts[], char** copies[], int count) {
    new (at) T(element);
    char* text = at + sizeof(T);
    for (int i = 0; i < count; i++) {
        size_t length = strlen(texts[i]) + 1;
        memcpy(text, texts[i], length);
        *copies[i] = text;
        text += length;
    }
}

// Moves a complete record's pairs and entries into one block of its own: a
// server's twenty-odd variables took a heap block each, with a header and
// rounding each. Without memory for the block they stay where they are.
void PoolElements(ServerRecord* record) {
    size_t bytes = 0;
    for (int32_t i = 0; i < record->info->Count(); i++) {
        const InfoPair* pair = record->info->At(i);
        const char* texts[] = {pair->key, pair->value};
        bytes += PooledSize(sizeof *pair, texts, 2);
    }
    for (int32_t i = 0; i < record->players->Count(); i++) {
        const PlayerEntry* entry = record->players->At(i);
        const char* texts[] = {entry->name, entry->frags, entry->ping};
        bytes += PooledSize(sizeof *entry, texts, 3);
    }
    char* pool = bytes ? static_cast<char*>(malloc(bytes)) : nullptr;
    if (!pool) return;
    char* at = pool;
    for (int32_t i = 0; i < record->info->Count(); i++) {
        const InfoPair* pair = record->info->At(i);
        const char* texts[] = {pair->key, pair->value};
        size_t size = PooledSize(sizeof *pair, texts, 2);
        InfoPair* copy = reinterpret_cast<InfoPair*>(at);
        char** copies[] = {&copy->key, &copy->value};
        PoolCopy(at, *pair, texts, copies, 2);
        ReleaseElement(record->info->Exchange(i, copy));
        at += size;
    }
    for (int32_t i = 0; i < record->players->Count(); i++) {
        const PlayerEntry* entry = record->players->At(i);
        const char* texts[] = {entry->name, entry->frags, entry->ping};
        size_t size = PooledSize(sizeof *entry, texts, 3);
        PlayerEntry* copy = reinterpret_cast<PlayerEntry*>(at);
        char** copies[] = {&copy->name, &copy->frags, &copy->ping};
        PoolCopy(at, *entry, texts, copies, 3);
        ReleaseElement(record->players->Exchange(i, copy));
        at += size;
    }
    record->pool = pool;
}

const ServerAddress* RecordAddress(const void* owner, uint32_t position) {
    return &static_cast<const ServerSet*>(owner)->At((int32_t)position)->address;
}

}  // namespace

ServerSet::ServerSet(int32_t initialCapacity) : records(initialCapacity) {
    AddressIndexInit(&positions, RecordAddress, this);
}

ServerSet::~ServerSet() { AddressIndexFree(&positions); }

// Without slots for all of them the index is left empty rather than
// behind: a record it could not find would be added again.
void ServerSet::Reindex() { AddressIndexRebuild(&positions, (uint32_t)Count()); }

int32_t ServerSet::IndexOf(ServerAddress server) const {
    int32_t position = AddressIndexFind(&positions, server);
    return position < 0 ? INT_MAX : position;
}

int32_t ServerSet::Add(ServerRecord* record) {
    if (!record || IndexOf(record->address) != INT_MAX) return INT_MAX;
    // Room in the index first: a record it could not find would be added
    // again by the server's next answer.
    if (!AddressIndexReserve(&positions, (uint32_t)Count() + 1)) return INT_MAX;
    int32_t position = records.Add(record);
    if (position == INT_MAX) return INT_MAX;
    AddressIndexInsert(&positions, (uint32_t)position);
    return position;
}

ServerRecord* ServerSet::Replace(int32_t position, ServerRecord* record) {
    ServerRecord* old = records.At(position);
    if (!old || !record || old->address != record->address) return nullptr;
    return records.Exchange(position, record);
}

int32_t ServerSet::Clear() {
    records.Clear();
    AddressIndexFree(&positions);
    return 0;
}

InfoPair* NewInfoPair(const char* key, const char* value) {
    InfoPair made = {};
    const char* texts[] = {key, value};
    char** copies[] = {&made.key, &made.value};
    auto* pair = static_cast<InfoPair*>(NewBlock(sizeof made, texts, copies, 2));
    if (pair) *pair = made;
    return pair;
}

PlayerEntry* NewPlayerEntry(const char* name, const char* frags, const char* ping, uint8_t missing) {
    PlayerEntry made = {};
    made.missing = missing;
    const char* texts[] = {name, frags, ping};
    char** copies[] = {&made.name, &made.frags, &made.ping};
    auto* entry = static_cast<PlayerEntry*>(NewBlock(sizeof made, texts, copies, 3));
    if (entry) *entry = made;
    return entry;
}

// The texts lie in the element's own block.
void ReleaseElement(InfoPair* pair) { free(pair); }

void ReleaseElement(PlayerEntry* entry) { free(entry); }

void ReleaseElement(ServerRecord* record) {
    if (record->pool) {
        // The elements lie in the pool, not in blocks of their own.
        if (record->info) record->info->Abandon();
        if (record->players) record->players->Abandon();
    }
    delete record->info;
    delete record->players;
    free(record->host);
    free(record->map);
    free(record->users);
    free(record->pingText);
    free(record->pool);
    delete record;
}

int32_t FindInfo(const PtrVector<InfoPair>* info, const char* key) {
    if (!info || !key) return INT_MAX;
    for (int32_t i = 0; i < info->Count(); i++) {
        const InfoPair* pair = info->At(i);
        if (pair && pair->key && SameKey(pair->key, key)) return i;
    }
    return INT_MAX;
}

int ParseStatusReply(char* text, PtrVector<InfoPair>* info, PtrVector<PlayerEntry>* players) {
    if (!text || !info || !players) return 0;
    char* cursor = text;

    char* address = NextLine(&cursor);
    if (!address) return 0;
    AddPair(info, "ip-address", address);

    if (!NextLine(&cursor)) return 0;  // marker and "print", whatever it holds

    char* serverInfo = NextLine(&cursor);
    if (!serverInfo) return 0;
    char serverInfoCopy[LineBufferSize];
    CopyCut(serverInfoCopy, sizeof serverInfoCopy, serverInfo, strlen(serverInfo));

    while (char* line = NextLine(&cursor)) AddPlayer(players, line);

    AddInfoPairs(info, serverInfoCopy);
    return 1;
}

int32_t AddServer(const char* bytes, size_t length, ServerAddress source, int32_t pingMs, ServerRecord** replaced) {
    if (replaced) *replaced = nullptr;
    ServerRecord* record = new (std::nothrow) ServerRecord{};
    if (!record) return INT_MAX;
    record->address = source;
    record->ping = pingMs < 0 ? -1 : pingMs;
    record->heard = 1;
    record->info = new (std::nothrow) PtrVector<InfoPair>(20);
    record->players = new (std::nothrow) PtrVector<PlayerEntry>(16);
    if (!record->info || !record->players) {
        ReleaseElement(record);
        return INT_MAX;
    }

    // The parser reads the reply as it always has: the sender's dotted
    // address on the first line, then the reply's text up to its first NUL,
    // all of it with its NUL within DATAGRAM_TEXT_LIMIT.
    char text[DATAGRAM_TEXT_LIMIT];
    int addressLength = FormatServerHost(source, text, sizeof text - 1);
    text[addressLength++] = '\n';
    size_t textLength = bytes ? strnlen(bytes, length) : 0;
    size_t room = sizeof text - (size_t)addressLength - 1;
    if (textLength > room) textLength = room;
    if (textLength) memcpy(text + addressLength, bytes, textLength);
    text[(size_t)addressLength + textLength] = '\0';
    ParseStatusReply(text, record->info, record->players);
    // The record is complete: the slots its vectors reserved ahead would
    // stay unused for as long as it is listed.
    record->info->Compact();
    record->players->Compact();
    PoolElements(record);

    record->host = DupString(ValueOr(record->info, "hostname", &record->missing, MISSING_HOST));
    record->map = DupString(ValueOr(record->info, "mapname", &record->missing, MISSING_MAP));
    char users[UsersBufferSize];
    snprintf(users, sizeof users, "%d/%s", (int)record->players->Count(), ValueOr(record->info, "maxclients"));
    record->users = DupString(users);
    char ping[16];
    if (record->ping >= 0) {
        snprintf(ping, sizeof ping, "%d", (int)record->ping);
    } else {
        ping[0] = '\0';
        record->missing |= MISSING_PING;
    }
    record->pingText = DupString(ping);
    FillServerFacts(&record->facts, record->info, record->players->Count(), record->ping);
    if (!record->facts.game[0]) record->missing |= MISSING_GAME;
    // A row points at these texts; without them the record has none.
    bool complete = record->host && record->map && record->users && record->pingText;

    int32_t serverIndex = ServerTable.IndexOf(source);
    if (serverIndex != INT_MAX) {
        // The server's row points at the texts of its record: a record
        // that could not be completed leaves the one it has.
        if (!complete) {
            ReleaseElement(record);
            return INT_MAX;
        }
        ServerRecord* old = ServerTable.Replace(serverIndex, record);
        if (replaced) *replaced = old;
        else ReleaseElement(old);
        return serverIndex;
    }
    serverIndex = ServerTable.Add(record);
    if (serverIndex == INT_MAX) {
        ReleaseElement(record);
        return INT_MAX;
    }
    // Kept unlisted: its later answers are known as its own.
    return complete ? serverIndex : INT_MAX;
}

int32_t AddServerAnswer(const char* bytes, size_t length, ServerAddress source, int32_t pingMs, bool always,
                        ServerRecord** replaced) {
    if (replaced) *replaced = nullptr;
    int32_t known = ServerTable.IndexOf(source);
    if (known != INT_MAX && ServerTable.At(known)->heard && !always) return INT_MAX;  // one answer per refresh
    if (known == INT_MAX && ServerTable.Count() >= REFRESH_ROW_LIMIT) {
        CountDropped();
        return INT_MAX;
    }
    return AddServer(bytes, length, source, pingMs, replaced);
}

void BeginServerRefresh() {
    for (int32_t i = 0; i < ServerTable.Count(); i++) ServerTable.At(i)->heard = 0;
}

void MarkServerSilent(ServerRecord* server, bool unreachable) {
    if (server->missed < UINT8_MAX) server->missed++;
    server->unreachable = unreachable ? 1 : 0;
    server->ping = -1;
    server->facts.ping = -1;
    server->missing |= MISSING_PING;
}

SILENCE SilenceOf(const ServerRecord* server, bool kept) {
    if (server->missed == 0) return SILENCE_LISTED;
    return server->missed >= 2 && !kept ? SILENCE_GONE : SILENCE_GREYED;
}

namespace {

bool ReplaceText(char** field, const char* text) {
    char* copy = DupString(text);
    if (!copy) return false;
    free(*field);
    *field = copy;
    return true;
}

}  // namespace

int32_t AddSilentServer(ServerAddress server, bool unreachable) {
    int32_t index = AddServer(nullptr, 0, server, -1);
    ServerRecord* record = index == INT_MAX ? nullptr : ServerTable.At(index);
    if (!record) return INT_MAX;
    char address[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(server, address, sizeof address);
    if (!ReplaceText(&record->host, address) || !ReplaceText(&record->map, "") || !ReplaceText(&record->users, ""))
        return INT_MAX;
    record->missing = (uint8_t)((record->missing & ~MISSING_HOST) | MISSING_MAP);
    record->heard = 0;
    MarkServerSilent(record, unreachable);
    return index;
}
