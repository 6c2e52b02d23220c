// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd's canned replies and the prefix match that picks one.
//
//   info reply     FF FF FF FF "info" 0A <summary line, 33> 0A 00        44 bytes
//   status reply   FF FF FF FF "print" 0A <status body, 413> 0A 00      425 bytes
//
// The status body is the server-info line and two player lines. Its "port"
// value is fixed and does not follow the port decoyd listens on.
#include "fakeserver/replies.h"

#include "protocol/casefold.h"
#include "protocol/protocol.h"

#include <cstdio>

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
