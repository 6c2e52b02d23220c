// SPDX-License-Identifier: GPL-2.0-or-later
// ServerTable and the status-reply parser: every reply becomes one
// ServerRecord, one heap block with its variables, its players and its
// list texts. No report to the user: what a reply lacks reads "Unknow", and
// when memory runs out the record is not made, never half-made.
#include "core/servertable.h"

#include "protocol/casefold.h"
#include "core/handover.h"
#include "core/serverfacts.h"
#include "kernel/memory.h"
#include "protocol/protocol.h"
#include "protocol/quaketext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

ServerSet ServerTable(10);

const char UnknownText[] = "Unknow";
const char NoAnswerText[] = "no answer";
const char UnreachableText[] = "can't be reached";

namespace {

// The server-info line is read up to this many characters (the parser's
// text always fits); player fields and the users text are cut to theirs.
const size_t LineBufferSize = 2048;
const size_t PlayerFieldSize = 256;
const size_t UsersBufferSize = 1024;

// The next non-empty line at *cursor, NUL-terminated in place, and its
// length in *length; null at the end of the text. *cursor moves past the
// line and its line feed.
char* NextLine(char** cursor, size_t* length) {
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
        end = line + strlen(line);
        *cursor = end;
    }
    *length = (size_t)(end - line);
    return line;
}

// A heap block of head bytes (the element itself) followed by copies of
// the count texts, each with its NUL; copies[i] point at them. One block
// per element, not one per text. Null when memory runs out.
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

// A text where it stands in the reply's text: where it begins, and its
// length.
struct TextSpan {
    const char* at;
    size_t length;
};

// A player field where it stands in its line, cut to PlayerFieldSize - 1.
TextSpan Span(const char* at, size_t length) {
    return TextSpan{at, length < PlayerFieldSize - 1 ? length : PlayerFieldSize - 1};
}

// One player line's fields and what it lacked (MISSING_NAME, ...).
struct PlayerFields {
    TextSpan name, frags, ping;
    uint8_t missing;
};

// One player line: frags before the first blank, ping between the first and
// second blank, the name between the first and the last double quote.
// Blanks and quotes are searched independently of each other; a field the
// line lacks reads "Unknow", and an empty one says no more than that.
PlayerFields ReadPlayerLine(const char* line) {
    PlayerFields fields = {};
    const TextSpan unknown = Span(UnknownText, sizeof UnknownText - 1);
    const char* firstQuote = strchr(line, '"');
    const char* lastQuote = strrchr(line, '"');
    bool quoted = firstQuote && lastQuote != firstQuote;
    fields.name = quoted ? Span(firstQuote + 1, (size_t)(lastQuote - firstQuote - 1)) : unknown;
    const char* firstBlank = strchr(line, ' ');
    const char* secondBlank = firstBlank ? strchr(firstBlank + 1, ' ') : nullptr;
    fields.frags = firstBlank ? Span(line, (size_t)(firstBlank - line)) : unknown;
    fields.ping = secondBlank ? Span(firstBlank + 1, (size_t)(secondBlank - firstBlank - 1)) : unknown;
    if (!quoted || fields.name.length == 0) fields.missing |= MISSING_NAME;
    if (!firstBlank || fields.frags.length == 0) fields.missing |= MISSING_FRAGS;
    if (!secondBlank || fields.ping.length == 0) fields.missing |= MISSING_PLAYER_PING;
    return fields;
}

// Where the splitter hands what it finds, in the reply's order: the pairs
// (each key and value also NUL-terminated in place), then the players.
struct ReplySink {
    void (*pair)(void* context, TextSpan key, TextSpan value);
    void (*player)(void* context, const PlayerFields& fields);
    void* context;
};

// Splits a server-info line of length characters at backslashes, empty
// fields skipped: odd fields are keys, even fields their values; a last key
// without value is dropped. The line is cut apart in place.
void SplitInfoLine(char* line, size_t length, const ReplySink& sink) {
    char* lineEnd = line + length;
    TextSpan key = {nullptr, 0};
    char* field = line;
    for (;;) {
        char* end = static_cast<char*>(memchr(field, '\\', (size_t)(lineEnd - field)));
        if (end) *end = '\0';
        TextSpan text = {field, (size_t)((end ? end : lineEnd) - field)};
        if (text.length) {
            if (key.at) {
                sink.pair(sink.context, key, text);
                key.at = nullptr;
            } else {
                key = text;
            }
        }
        if (!end) break;
        field = end + 1;
    }
}

// The one reading of a status reply's text, cut apart in place: the first
// line is the sender's address ("ip-address"), the second the marker and
// "print" whatever it holds, the third the server-info pairs, and every
// further line a player. 1 when the server-info line was reached.
int SplitStatusReply(char* text, const ReplySink& sink) {
    static const char AddressKey[] = "ip-address";
    char* cursor = text;
    size_t length = 0;
    char* address = NextLine(&cursor, &length);
    if (!address) return 0;
    sink.pair(sink.context, TextSpan{AddressKey, sizeof AddressKey - 1}, TextSpan{address, length});
    if (!NextLine(&cursor, &length)) return 0;
    char* serverInfo = NextLine(&cursor, &length);
    if (!serverInfo) return 0;
    if (length >= LineBufferSize) {
        length = LineBufferSize - 1;
        serverInfo[length] = '\0';
    }
    SplitInfoLine(serverInfo, length, sink);
    while (char* line = NextLine(&cursor, &length)) sink.player(sink.context, ReadPlayerLine(line));
    return 1;
}

// ParseStatusReply's sink: each pair and entry a block of its own in the
// caller's vectors, left out when memory runs out.
struct VectorSink {
    PtrVector<InfoPair>* info;
    PtrVector<PlayerEntry>* players;
};

void AddPair(void* context, TextSpan key, TextSpan value) {
    InfoPair* pair = NewInfoPair(key.at, value.at);
    if (pair && static_cast<VectorSink*>(context)->info->Add(pair) == INT_MAX) ReleaseElement(pair);
}

void AddPlayer(void* context, const PlayerFields& fields) {
    char name[PlayerFieldSize], frags[PlayerFieldSize], ping[PlayerFieldSize];
    memcpy(name, fields.name.at, fields.name.length);
    name[fields.name.length] = '\0';
    memcpy(frags, fields.frags.at, fields.frags.length);
    frags[fields.frags.length] = '\0';
    memcpy(ping, fields.ping.at, fields.ping.length);
    ping[fields.ping.length] = '\0';
    PlayerEntry* entry = NewPlayerEntry(name, frags, ping, fields.missing);
    if (entry && static_cast<VectorSink*>(context)->players->Add(entry) == INT_MAX) ReleaseElement(entry);
}

// What AddServer gathers of one reply before it makes the record's block:
// the pairs where they stand in its text and the players' fields. A text of
// DATAGRAM_TEXT_LIMIT holds fewer of either than there is room for (every
// pair takes two characters at least, and every player line two).
const int32_t MostReplyParts = DATAGRAM_TEXT_LIMIT / 2;

struct ReplyParts {
    const char* keys[MostReplyParts];
    const char* values[MostReplyParts];
    bool commonKeys[MostReplyParts];    // the key is one of CommonKeys, which it points at
    size_t keyLengths[MostReplyParts];  // without the NUL
    size_t valueLengths[MostReplyParts];
    int32_t pairCount;
    PlayerFields players[MostReplyParts];
    int32_t playerCount;
    size_t textBytes;  // every key, value and player field with its NUL
};
ReplyParts Parts;  // main thread only, as AddServer

// The keys nearly every Quake II server sends with its variables, and the
// parser's own first one: a record's pair whose key is one of these, byte
// for byte, points at the text here rather than at a copy of its own,
// which for most servers is most of their keys.
struct CommonKeyText {
    const char* text;
    size_t length;
};
#define COMMON_KEY(text) {text, sizeof text - 1}
const CommonKeyText CommonKeys[] = {
    COMMON_KEY("ip-address"), COMMON_KEY("hostname"),  COMMON_KEY("mapname"),   COMMON_KEY("maxclients"),
    COMMON_KEY("gamename"),   COMMON_KEY("game"),      COMMON_KEY("gamedir"),   COMMON_KEY("gamedate"),
    COMMON_KEY("deathmatch"), COMMON_KEY("dmflags"),   COMMON_KEY("fraglimit"), COMMON_KEY("timelimit"),
    COMMON_KEY("cheats"),     COMMON_KEY("needpass"),  COMMON_KEY("protocol"),  COMMON_KEY("version"),
    COMMON_KEY("port"),       COMMON_KEY("uptime"),    COMMON_KEY("maxspectators"),
};
#undef COMMON_KEY

// The common text equal to the length characters of key, or null.
const char* CommonKey(const char* key, size_t length) {
    for (const CommonKeyText& common : CommonKeys)
        if (common.length == length && common.text[0] == key[0] && memcmp(common.text, key, length) == 0)
            return common.text;
    return nullptr;
}

void GatherPair(void* context, TextSpan key, TextSpan value) {
    auto* parts = static_cast<ReplyParts*>(context);
    if (parts->pairCount == MostReplyParts) return;
    int32_t i = parts->pairCount++;
    parts->keyLengths[i] = key.length;
    parts->valueLengths[i] = value.length;
    const char* common = CommonKey(key.at, key.length);
    parts->keys[i] = common ? common : key.at;
    parts->commonKeys[i] = common != nullptr;
    parts->values[i] = value.at;
    parts->textBytes += (common ? 0 : parts->keyLengths[i] + 1) + parts->valueLengths[i] + 1;
}

void GatherPlayer(void* context, const PlayerFields& fields) {
    auto* parts = static_cast<ReplyParts*>(context);
    if (parts->playerCount == MostReplyParts) return;
    parts->players[parts->playerCount++] = fields;
    parts->textBytes += fields.name.length + fields.frags.length + fields.ping.length + 3;
}

// Copies length characters and a NUL to *at, which moves past them.
char* PutText(char** at, const char* text, size_t length) {
    char* copy = *at;
    memcpy(copy, text, length);
    copy[length] = '\0';
    *at += length + 1;
    return copy;
}

// Copies length bytes of Quake's text to *at made plain, with a NUL; *at
// moves past them.
char* PutPlainText(char** at, const char* text, size_t length) {
    char* copy = *at;
    QuakePlainText(text, length, copy, length + 1);
    *at += length + 1;
    return copy;
}

// Whether any of length bytes is drawn green by the game.
bool AnyGreen(const char* text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (QuakeGreen((unsigned char)text[i])) return true;
    return false;
}

// The bytes a text with green in it keeps beside its plain form: its length
// and a NUL, or nothing.
size_t GreenBytes(const char* text, size_t length) { return AnyGreen(text, length) ? length + 1 : 0; }

// Copies length bytes of Quake's text to *at made plain, with a NUL, and
// after it the bytes as sent when some are green; *at moves past them.
// Whether it kept them.
bool PutQuakeText(char** at, const char* text, size_t length, char** plain) {
    *plain = PutPlainText(at, text, length);
    if (!AnyGreen(text, length)) return false;
    PutText(at, text, length);
    return true;
}

// Where the first pairs of the Host, Map and maxclients keys stand among a
// reply's pairs (as FindInfo finds them, ASCII case ignored), found in one
// pass; -1 for one the reply lacks.
struct ListedKeys {
    int32_t host, map, maxclients;
};

ListedKeys FindListedKeys(const ReplyParts& parts) {
    ListedKeys found = {-1, -1, -1};
    for (int32_t i = 0; i < parts.pairCount; i++) {
        // A key of another length is none of them: only the length is read.
        int32_t* first = nullptr;
        const char* key = nullptr;
        switch (parts.keyLengths[i]) {
        case sizeof "mapname" - 1: first = &found.map, key = "mapname"; break;
        case sizeof "hostname" - 1: first = &found.host, key = "hostname"; break;
        case sizeof "maxclients" - 1: first = &found.maxclients, key = "maxclients"; break;
        default: break;
        }
        if (first && *first < 0 && SameKey(parts.keys[i], key)) *first = i;
    }
    return found;
}

// The value of the pair at index of a record's pairs, or "Unknow" for -1
// (and *missing gets bit).
char* ValueOr(InfoPair* pairs, int32_t index, uint8_t* missing, uint8_t bit) {
    if (index >= 0) return pairs[index].value;
    *missing |= bit;
    return const_cast<char*>(UnknownText);
}

// The record of one reply, heard, as one block (ServerRecord says how it
// is laid out): the parser's text is split once into Parts, the block sized
// from what it holds, then filled. Null when the block can't be had.
ServerRecord* MakeRecord(const char* bytes, size_t length, ServerAddress source, int32_t pingMs) {
    // The parser reads the reply as it always has: the sender's dotted
    // address on the first line (an IPv6 one as "[v6]:port", the form the
    // games read), then the reply's text up to its first NUL, all of it
    // with its NUL within DATAGRAM_TEXT_LIMIT.
    char text[DATAGRAM_TEXT_LIMIT];
    int addressLength = source.family == ADDRESS_IPV6 ? FormatServerAddress(source, text, sizeof text - 1)
                                                      : FormatServerHost(source, text, sizeof text - 1);
    text[addressLength++] = '\n';
    size_t textLength = bytes ? strnlen(bytes, length) : 0;
    size_t room = sizeof text - (size_t)addressLength - 1;
    if (textLength > room) textLength = room;
    if (textLength) memcpy(text + addressLength, bytes, textLength);
    text[(size_t)addressLength + textLength] = '\0';
    Parts.pairCount = Parts.playerCount = 0;
    Parts.textBytes = 0;
    SplitStatusReply(text, ReplySink{GatherPair, GatherPlayer, &Parts});

    int32_t ping = pingMs < 0 ? -1 : pingMs;
    char pingText[16] = "";
    if (ping >= 0) snprintf(pingText, sizeof pingText, "%d", (int)ping);
    char addressText[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(source, addressText, sizeof addressText);
    // Users needs maxclients, which is known once the pairs are: its room
    // is the most it can take, and what it leaves stays unused at the end.
    ListedKeys listed = FindListedKeys(Parts);
    size_t users = 12 + (listed.maxclients >= 0 ? Parts.valueLengths[listed.maxclients] : sizeof UnknownText);
    if (users > UsersBufferSize) users = UsersBufferSize;

    size_t pairs = (size_t)Parts.pairCount, players = (size_t)Parts.playerCount;
    size_t head = sizeof(ServerRecord) + sizeof(PtrVector<InfoPair>) + sizeof(PtrVector<PlayerEntry>) +
                  pairs * sizeof(InfoPair) + players * sizeof(PlayerEntry);
    // The green bytes of Host, Map and the names beside their plain texts.
    size_t greenBytes = 0;
    if (listed.host >= 0) greenBytes += GreenBytes(Parts.values[listed.host], Parts.valueLengths[listed.host]);
    if (listed.map >= 0) greenBytes += GreenBytes(Parts.values[listed.map], Parts.valueLengths[listed.map]);
    for (size_t i = 0; i < players; i++) greenBytes += GreenBytes(Parts.players[i].name.at, Parts.players[i].name.length);
    size_t bytesNeeded =
        head + Parts.textBytes + greenBytes + strlen(pingText) + 1 + strlen(addressText) + 1 + users;
    char* block = static_cast<char*>(MemAlloc(bytesNeeded));
    if (!block) return nullptr;

    auto* record = new (block) ServerRecord{};
    char* at = block + sizeof *record;
    auto* pairAt = reinterpret_cast<InfoPair*>(at + sizeof(PtrVector<InfoPair>) + sizeof(PtrVector<PlayerEntry>));
    auto* playerAt = reinterpret_cast<PlayerEntry*>(pairAt + pairs);
    record->info = new (at) PtrVector<InfoPair>(pairAt, (int32_t)pairs);
    record->players = new (at + sizeof(PtrVector<InfoPair>)) PtrVector<PlayerEntry>(playerAt, (int32_t)players);
    at = reinterpret_cast<char*>(playerAt + players);
    for (size_t i = 0; i < pairs; i++) {
        // A common key is only read, as every key is.
        pairAt[i].key = Parts.commonKeys[i] ? const_cast<char*>(Parts.keys[i])
                                            : PutPlainText(&at, Parts.keys[i], Parts.keyLengths[i]);
        // Host and Map keep their green bytes after them.
        bool listedText = (int32_t)i == listed.host || (int32_t)i == listed.map;
        if (!listedText) {
            pairAt[i].value = PutPlainText(&at, Parts.values[i], Parts.valueLengths[i]);
            continue;
        }
        if (PutQuakeText(&at, Parts.values[i], Parts.valueLengths[i], &pairAt[i].value))
            record->green |= (int32_t)i == listed.host ? GREEN_HOST : GREEN_MAP;
    }
    for (size_t i = 0; i < players; i++) {
        const PlayerFields& fields = Parts.players[i];
        playerAt[i].green = PutQuakeText(&at, fields.name.at, fields.name.length, &playerAt[i].name) ? GREEN_NAME : 0;
        playerAt[i].frags = PutText(&at, fields.frags.at, fields.frags.length);
        playerAt[i].ping = PutText(&at, fields.ping.at, fields.ping.length);
        playerAt[i].missing = fields.missing;
    }

    record->address = source;
    record->ping = ping;
    record->heard = 1;
    record->oneBlock = 1;
    record->host = ValueOr(pairAt, listed.host, &record->missing, MISSING_HOST);
    record->map = ValueOr(pairAt, listed.map, &record->missing, MISSING_MAP);
    if (ping < 0) record->missing |= MISSING_PING;
    record->pingText = PutText(&at, pingText, strlen(pingText));
    record->addressText = PutText(&at, addressText, strlen(addressText));
    record->users = at;
    uint8_t unused = 0;
    snprintf(record->users, users, "%d/%s", (int)players, ValueOr(pairAt, listed.maxclients, &unused, 0));
    FillServerFacts(&record->facts, record->info, (int32_t)players, record->ping);
    if (!record->facts.game[0]) record->missing |= MISSING_GAME;
    return record;
}

const ServerAddress* RecordAddress(const void* owner, uint32_t position) {
    return &static_cast<const ServerSet*>(owner)->At((int32_t)position)->address;
}

// Puts a record made for source in the table: in place of the server's
// record at known (INT_MAX: it has none), which goes to *replaced or is
// released, else at the end. Its position, or INT_MAX (the record then
// released) when the table can't take it.
int32_t StoreRecord(ServerRecord* record, int32_t known, ServerRecord** replaced) {
    if (known != INT_MAX) {
        ServerRecord* old = ServerTable.Replace(known, record);
        if (replaced) *replaced = old;
        else ReleaseElement(old);
        return known;
    }
    int32_t position = ServerTable.Add(record);
    if (position == INT_MAX) ReleaseElement(record);
    return position;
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
    if (record->oneBlock) {
        // The vectors own nothing: their elements lie in the block.
        record->info->~PtrVector();
        record->players->~PtrVector();
        free(record);
        return;
    }
    delete record->info;
    delete record->players;
    free(record->host);
    free(record->map);
    free(record->users);
    free(record->pingText);
    free(record->addressText);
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
    VectorSink vectors = {info, players};
    return SplitStatusReply(text, ReplySink{AddPair, AddPlayer, &vectors});
}

int32_t AddServer(const char* bytes, size_t length, ServerAddress source, int32_t pingMs, ServerRecord** replaced) {
    if (replaced) *replaced = nullptr;
    int32_t known = ServerTable.IndexOf(source);
    ServerRecord* record = MakeRecord(bytes, length, source, pingMs);
    return record ? StoreRecord(record, known, replaced) : INT_MAX;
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
    ServerRecord* record = MakeRecord(bytes, length, source, pingMs);
    return record ? StoreRecord(record, known, replaced) : INT_MAX;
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

// The record is one block, its texts only pointed elsewhere: Host at its
// own Address text, Map and Users at an empty one.
int32_t AddSilentServer(ServerAddress server, bool unreachable) {
    static char nothing[] = "";
    int32_t index = AddServer(nullptr, 0, server, -1);
    ServerRecord* record = index == INT_MAX ? nullptr : ServerTable.At(index);
    if (!record) return INT_MAX;
    record->host = record->addressText;
    record->map = nothing;
    record->users = nothing;
    record->missing = (uint8_t)((record->missing & ~MISSING_HOST) | MISSING_MAP);
    record->heard = 0;
    MarkServerSilent(record, unreachable);
    return index;
}
