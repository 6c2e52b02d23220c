// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd's reply table: the two requests it answers and the canned replies,
// shared by its serving loop and the fuzz target.
#pragma once

#include <cstddef>

struct ReplyEntry {
    const char* request;  // prefix a datagram's text must begin with
    int compared;         // bytes of the prefix compared, ASCII case folded
    const char* header;   // connectionless marker and reply word
    const char* body;     // canned contents, without the final line feed
};

extern const ReplyEntry ReplyTable[];
extern const int ReplyCount;

// Index of the last entry whose prefix the NUL-terminated text begins with,
// letters A to Z taken as lower case on both sides; -1 when none matches.
// A text shorter than an entry's compared length does not match it.
int FindReply(const char* text);

// Formats entry `entry` as "header\nbody\n" into the buffer and returns the
// length to send, NUL included; 0 when it would not fit (it always does in
// decoyd's buffer).
int FormatReply(int entry, char* buffer, size_t size);

// The rcon answer, part by part: the datagram `part` (from 0) of decoyd's
// answer to the rcon request in text (length bytes), formatted into buffer
// as "print\n" and its output with the NUL; its length to send, or 0 when
// the answer has no such part. rconPassword is the password decoyd keeps; a
// request whose password is not exactly it (an empty one never is) gets
// "Bad rcon_password.". With the right one, "status" answers the canned
// players in the id server's layout in two parts (the map line and the
// column header, then a line a player), "echo TEXT" answers TEXT, and any
// other command `Unknown command "<word>"`. Each part holds at most
// RCON_OUTPUT_CHUNK bytes of output; a longer text is cut there.
int FormatRconAnswer(const char* rconPassword, const char* text, size_t length, int part, char* buffer,
                     size_t size);

// The rcon request in text (NUL-ended) as decoyd's log shows it: the
// marker, "rcon ***** " and the command, so that no password reaches the
// log. Into shown (size bytes), cut to fit; false, shown untouched, for a
// text that is no rcon request.
bool MaskRconPassword(const char* text, char* shown, size_t size);
