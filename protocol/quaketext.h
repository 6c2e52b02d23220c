// SPDX-License-Identifier: GPL-2.0-or-later
// Quake's text as plain text. The game draws a byte with its high bit set as
// the same character in green, and most bytes below 32 as glyphs of its own
// font, so the bytes a server sends are no text of any code page. This is
// the one rule that makes them readable, the one the game's own console logs
// follow: blanks stay, the high bit goes, a printable character stays, 16
// and 17 (the font's bold brackets) become [ and ], anything else a dot.
// One byte gives one character, so the plain text has the bytes' length and
// a position in one is the same position in the other; what was green is
// what had the high bit (QuakeGreen). Header-only, in brisvue_protocol.
#pragma once

#include <cstddef>

inline char QuakePlainChar(unsigned char c) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return (char)c;
    c &= 0x7F;
    if (c >= 0x20 && c < 0x7F) return (char)c;
    if (c == 16) return '[';
    if (c == 17) return ']';
    return '.';
}

// True when the game draws the byte in green.
inline bool QuakeGreen(unsigned char c) { return (c & 0x80) != 0; }

// Writes the plain form of the first length bytes of text into out, cut to
// fit room bytes with its NUL; answers how many characters it wrote. A
// room of 0 writes nothing. A NUL byte inside the length is a character the
// game cannot show: it becomes a dot like any other.
inline size_t QuakePlainText(const char* text, size_t length, char* out, size_t room) {
    if (room == 0) return 0;
    size_t n = length < room - 1 ? length : room - 1;
    for (size_t i = 0; i < n; i++) out[i] = QuakePlainChar((unsigned char)text[i]);
    out[n] = '\0';
    return n;
}
