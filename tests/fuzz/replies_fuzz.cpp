// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for decoyd's reply table: any datagram, prepared as decoyd's
// serving loop prepares it (at most 1023 bytes, its text ending at its first
// NUL, its first line feed made a blank), picks the last entry whose prefix
// it begins with, ASCII letters folded, or none, as the C library's
// strncasecmp tells; the chosen reply fills decoyd's buffer with exactly its
// header, a line feed, its body, a line feed and the NUL; and a buffer too
// small for it gets nothing written past its end. An rcon request gets
// print datagrams of at most RCON_OUTPUT_CHUNK bytes of output each, and its
// log text never holds the password's bytes in their place.
#include "protocol/protocol.h"
#include "protocol/rcon.h"
#include "fakeserver/replies.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[FAKESERVER_BUFFER];
    size_t received = size < sizeof text - 1 ? size : sizeof text - 1;
    memcpy(text, data, received);
    text[received] = '\0';
    if (char* lineFeed = strchr(text, '\n')) *lineFeed = ' ';

    int expected = -1;
    for (int i = 0; i < ReplyCount; i++)
        if (strncasecmp(text, ReplyTable[i].request, (size_t)ReplyTable[i].compared) == 0) expected = i;
    int entry = FindReply(text);
    if (entry != expected) abort();
    if (IsRconRequest(text, strlen(text))) {
        char answer[RCON_OUTPUT_CHUNK + 64];
        for (int part = 0; part < 3; part++) {
            int length = FormatRconAnswer("pw", text, received, part, answer, sizeof answer);
            if (length == 0) break;
            if ((size_t)length > sizeof STATUS_REPLY_WORD + 1 + RCON_OUTPUT_CHUNK ||
                memcmp(answer, STATUS_REPLY_WORD "\n", sizeof STATUS_REPLY_WORD) != 0 || answer[length - 1] != '\0')
                abort();
        }
        char shown[FAKESERVER_BUFFER];
        if (!MaskRconPassword(text, shown, sizeof shown) || memcmp(shown, RCON_REQUEST " ***** ", 15) != 0) abort();
    }
    if (entry < 0) return 0;

    char reply[FAKESERVER_BUFFER];
    int length = FormatReply(entry, reply, sizeof reply);
    std::string wanted = std::string(ReplyTable[entry].header) + "\n" + ReplyTable[entry].body + "\n";
    if (length != (int)wanted.size() + 1 || memcmp(reply, wanted.c_str(), wanted.size() + 1) != 0) abort();

    // A buffer of a size the input's last byte chooses, up to one byte more
    // than the reply needs, on the heap so that the address sanitizer sees
    // its end.
    size_t small = (data[size - 1] * 2u) % (wanted.size() + 2);
    char* cut = static_cast<char*>(malloc(small ? small : 1));
    if (!cut) return 0;
    int cutLength = FormatReply(entry, cut, small);
    if (cutLength != (small > wanted.size() ? (int)wanted.size() + 1 : 0)) abort();
    free(cut);
    return 0;
}
