// SPDX-License-Identifier: GPL-2.0-or-later
// The game's connectionless packets over UDP, shared by brisvue and decoyd.
//
//   status request   FF FF FF FF "status" 00                        11 bytes
//   status reply     FF FF FF FF "print" 0A <server-info line> 0A
//                    { <frags> ' ' <ping> ' ' '"' <name> '"' 0A } [00]
//   info request     FF FF FF FF "info 34" ...                >= 11 bytes
//   info reply       FF FF FF FF "info" 0A <summary line> 0A 00
//   master's list    [FF FF FF FF] "servers " <6-byte entries>  (masterwire.h)
//
// Every packet either program sends is a NUL-terminated text sent with its
// length plus one, so the NUL travels with it. Line feeds separate lines;
// the server-info line is \key\value\key\value...
#pragma once

#include <cstddef>
#include <cstring>

#define CONNECTIONLESS_MARKER "\xff\xff\xff\xff"
#define MARKER_LENGTH 4

#define STATUS_REQUEST CONNECTIONLESS_MARKER "status"   // 10 characters, sent with its NUL
#define STATUS_REQUEST_LENGTH 10
#define INFO_REQUEST CONNECTIONLESS_MARKER "info 34"    // 11 characters compared
#define INFO_REQUEST_LENGTH 11
#define STATUS_REPLY_WORD CONNECTIONLESS_MARKER "print"
#define INFO_REPLY_WORD CONNECTIONLESS_MARKER "info"
#define SERVERS_REPLY_WORD "servers"  // a master's list, with or without the marker

#define DEFAULT_GAME_PORT 27910

// brisvue takes at most this many bytes of a datagram, and the text it hands
// to its parser (address, line feed, datagram text, NUL) fits the same size.
#define CLIENT_RECEIVE_BUFFER 2048
#define DATAGRAM_TEXT_LIMIT 2048

// decoyd's one buffer, for the request it receives and the reply it builds.
#define FAKESERVER_BUFFER 1024

// What a received datagram says it is: the marker and a reply word, the
// word ending at a line feed, a blank or the datagram's end. A master's
// list is told also without the marker (some masters leave it out), by the
// word and its blank.
enum ReplyWord { REPLY_UNKNOWN, REPLY_STATUS, REPLY_INFO, REPLY_SERVERS };

inline bool HasReplyWord(const char* bytes, size_t length, const char* word) {
    size_t wordLength = strlen(word);
    if (length < wordLength || memcmp(bytes, word, wordLength) != 0) return false;
    return length == wordLength || bytes[wordLength] == '\n' || bytes[wordLength] == ' ';
}

inline ReplyWord ReadReplyWord(const char* bytes, size_t length) {
    if (HasReplyWord(bytes, length, STATUS_REPLY_WORD)) return REPLY_STATUS;
    if (HasReplyWord(bytes, length, INFO_REPLY_WORD)) return REPLY_INFO;
    if (HasReplyWord(bytes, length, CONNECTIONLESS_MARKER SERVERS_REPLY_WORD)) return REPLY_SERVERS;
    const size_t bareLength = sizeof SERVERS_REPLY_WORD;  // the word and its blank
    if (length >= bareLength && memcmp(bytes, SERVERS_REPLY_WORD " ", bareLength) == 0) return REPLY_SERVERS;
    return REPLY_UNKNOWN;
}
