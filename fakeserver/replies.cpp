// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd's canned replies and the prefix match that picks one.
//
//   info reply     FF FF FF FF "info" 0A <summary line, 33> 0A 00        44 bytes
//   status reply   FF FF FF FF "print" 0A <status body, 413> 0A 00      425 bytes
//
// The status body is the server-info line and two player lines. Its "port"
// value is fixed and does not follow the port decoyd listens on.
//
//   rcon answer    FF FF FF FF "print" 0A <output, at most 1,400>  00   per part
#include "fakeserver/replies.h"

#include "protocol/casefold.h"
#include "protocol/protocol.h"
#include "protocol/rcon.h"

#include <cstdio>
#include <cstring>

namespace {

// Four blanks after "DM", two after "q4dm25".
constexpr char SummaryLine[] = "OSP Tourney DM    q4dm25  232/255";

constexpr char StatusBody[] =
    "\\mapname\\q4dm25"
    "\\ngWorldStats_Status\\<<< Disabled >>>"
    "\\Score_B\\WARMUP"
    "\\Score_A\\WARMUP"
    "\\match_info\\None"
    "\\match_type\\TeamPlay"
    "\\time_remaining\\WARMUP"
    "\\gamedate\\Jul  1 1999"
    "\\gamename\\OSP Tourney DM v(2.5)"
    "\\port\\27910"
    "\\hostname\\OSP Tourney DM"
    "\\maxclients\\255"
    "\\protocol\\34"
    "\\cheats\\0"
    "\\timelimit\\20"
    "\\fraglimit\\0"
    "\\dmflags\\1072"
    "\\deathmatch\\1"
    "\\version\\3.20 x86 Oct 16 1998 OS/2 RELEASE"
    "\\gamedir\\tourney"
    "\\game\\tourney"
    "\n10 22 \"Tervo\""
    "\n-1 50 \"Lucky\"";

static_assert(sizeof SummaryLine - 1 == 33);
static_assert(sizeof StatusBody - 1 == 413);
// Header, line feed, body, line feed and NUL of the longer reply.
static_assert(sizeof STATUS_REPLY_WORD - 1 + 1 + sizeof StatusBody - 1 + 2 <= FAKESERVER_BUFFER);

}  // namespace

// Tested in this order; the prefixes differ in their fifth byte, so no text
// matches both.
const ReplyEntry ReplyTable[] = {
    {INFO_REQUEST, INFO_REQUEST_LENGTH, INFO_REPLY_WORD, SummaryLine},
    {STATUS_REQUEST, STATUS_REQUEST_LENGTH, STATUS_REPLY_WORD, StatusBody},
};
const int ReplyCount = (int)(sizeof ReplyTable / sizeof ReplyTable[0]);

int FindReply(const char* text) {
    int found = -1;
    for (int i = 0; i < ReplyCount; i++)
        if (SamePrefix(text, ReplyTable[i].request, (size_t)ReplyTable[i].compared)) found = i;
    return found;
}

int FormatReply(int entry, char* buffer, size_t size) {
    int length = snprintf(buffer, size, "%s\n%s\n", ReplyTable[entry].header, ReplyTable[entry].body);
    if (length < 0 || (size_t)length >= size) return 0;
    return length + 1;
}

namespace {

// The rcon "status" of the same server and players, in the id server's
// layout: the map line and the column header, then a line a player and an
// empty line, as the server's buffer would be flushed.
constexpr char RconStatusHead[] =
    "map              : q4dm25\n"
    "num score ping name            lastmsg address               qport \n"
    "--- ----- ---- --------------- ------- --------------------- ------\n";
constexpr char RconStatusPlayers[] =
    "  0    10   22 Tervo                 0 192.0.2.10:27901      31337\n"
    "  1    -1   50 Lucky                 0 192.0.2.11:27901       4711\n"
    "\n";
constexpr char BadPassword[] = "Bad rcon_password.\n";

bool IsCommand(const RconRequest& request, const char* word) {
    size_t n = strlen(word);
    if (request.commandLength < n || memcmp(request.command, word, n) != 0) return false;
    return request.commandLength == n || request.command[n] == ' ' || request.command[n] == '\t';
}

int FormatPrint(const char* output, size_t length, char* buffer, size_t size) {
    if (length > RCON_OUTPUT_CHUNK) length = RCON_OUTPUT_CHUNK;
    int written = snprintf(buffer, size, "%s\n%.*s", STATUS_REPLY_WORD, (int)length, output);
    if (written < 0 || (size_t)written >= size) return 0;
    return written + 1;
}

}  // namespace

int FormatRconAnswer(const char* rconPassword, const char* text, size_t length, int part, char* buffer,
                     size_t size) {
    RconRequest request;
    if (!ReadRconRequest(text, length, &request)) return 0;
    bool right = rconPassword && rconPassword[0] && request.passwordLength == strlen(rconPassword) &&
                 memcmp(request.password, rconPassword, request.passwordLength) == 0;
    if (!right) return part == 0 ? FormatPrint(BadPassword, sizeof BadPassword - 1, buffer, size) : 0;
    if (IsCommand(request, "status")) {
        if (part == 0) return FormatPrint(RconStatusHead, sizeof RconStatusHead - 1, buffer, size);
        if (part == 1) return FormatPrint(RconStatusPlayers, sizeof RconStatusPlayers - 1, buffer, size);
        return 0;
    }
    if (part != 0) return 0;
    char output[RCON_OUTPUT_CHUNK + 1];
    int written;
    if (IsCommand(request, "echo")) {
        size_t skip = request.commandLength > 4 ? 5 : 4;
        written = snprintf(output, sizeof output, "%.*s\n", (int)(request.commandLength - skip), request.command + skip);
    } else {
        size_t word = 0;
        while (word < request.commandLength && request.command[word] != ' ' && request.command[word] != '\t') word++;
        written = snprintf(output, sizeof output, "Unknown command \"%.*s\"\n", (int)word, request.command);
    }
    // A text cut at the output's size still ends inside it.
    if (written < 0) return 0;
    size_t shown = (size_t)written < sizeof output ? (size_t)written : sizeof output - 1;
    return FormatPrint(output, shown, buffer, size);
}

bool MaskRconPassword(const char* text, char* shown, size_t size) {
    RconRequest request;
    if (size == 0 || !ReadRconRequest(text, strlen(text), &request)) return false;
    snprintf(shown, size, "%s ***** %.*s", RCON_REQUEST, (int)request.commandLength, request.command);
    return true;
}
