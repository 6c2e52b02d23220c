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
