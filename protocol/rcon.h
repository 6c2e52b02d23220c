// SPDX-License-Identifier: GPL-2.0-or-later
// The remote console's datagrams, as brisvue's console sends them and decoyd
// reads them. Header-only, in brisvue_protocol.
//
//   rcon request   FF FF FF FF "rcon " '"' <password> '"' ' ' <command> 00
//   rcon reply     FF FF FF FF "print" 0A <output, up to about 1,400> [00]
//
// The server splits the line into arguments (blanks between them, double
// quotes grouping, no escape), compares the first with its rcon_password and
// runs the rest as one command. The password goes in quotes, so that one
// with blanks arrives whole; one with a quote or a control character can't
// be carried. The output comes in as many print datagrams as it fills, with
// no end mark and no number: only the request they answer tells them apart
// from a status reply.
#pragma once

#include "protocol/protocol.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#define RCON_REQUEST CONNECTIONLESS_MARKER "rcon"  // 8 bytes, then a blank or the end
#define RCON_REQUEST_LENGTH 8

// A server's output per datagram at most, as the id server flushes it.
#define RCON_OUTPUT_CHUNK 1400

// What an rcon request carries: where its password and its command lie in
// the text it was read from (the password without its quotes).
struct RconRequest {
    const char* password;
    size_t passwordLength;
    const char* command;
    size_t commandLength;
};

// True when the text (length bytes) is an rcon request: the marker, "rcon",
// then a blank, a line feed or its end.
inline bool IsRconRequest(const char* text, size_t length) {
    if (length < RCON_REQUEST_LENGTH || memcmp(text, RCON_REQUEST, RCON_REQUEST_LENGTH) != 0) return false;
    if (length == RCON_REQUEST_LENGTH) return true;
    char next = text[RCON_REQUEST_LENGTH];
    return next == ' ' || next == '\n' || next == '\0';
}

// Reads an rcon request as the server tokenizes it: blanks skipped, the
// password one argument (in quotes up to the closing quote, or to the end
// when it never closes; else up to a blank), the command what follows it,
// without the blanks and line ends around it and ending at a NUL. A request
// without a password reads as one with an empty password. False when the
// text is no rcon request.
inline bool ReadRconRequest(const char* text, size_t length, RconRequest* request) {
    if (!IsRconRequest(text, length)) return false;
    const void* nul = memchr(text, '\0', length);
    if (nul) length = (size_t)((const char*)nul - text);
    size_t i = RCON_REQUEST_LENGTH;
    auto blank = [&](size_t at) { return text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'; };
    while (i < length && blank(i)) i++;
    if (i < length && text[i] == '"') {
        size_t start = ++i;
        while (i < length && text[i] != '"') i++;
        *request = {text + start, i - start, nullptr, 0};
        if (i < length) i++;  // the closing quote
    } else {
        size_t start = i;
        while (i < length && !blank(i)) i++;
        *request = {text + start, i - start, nullptr, 0};
    }
    while (i < length && blank(i)) i++;
    size_t end = length;
    while (end > i && blank(end - 1)) end--;
    request->command = text + i;
    request->commandLength = end - i;
    return true;
}

// Writes the request for command with password into out (room bytes): its
// length to send, the NUL included; 0 when it does not fit. The caller has
// made sure the password can be carried (no quote, no control character).
inline size_t FormatRconRequest(const char* password, const char* command, char* out, size_t room) {
    // The marker, "rcon", a blank, the quoted password, a blank, the command, the NUL.
    size_t needed = RCON_REQUEST_LENGTH + 4 + strlen(password) + strlen(command) + 1;
    if (needed > room) return 0;
    snprintf(out, room, RCON_REQUEST " \"%s\" %s", password, command);
    return needed;
}
