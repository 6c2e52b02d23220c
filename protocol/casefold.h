// SPDX-License-Identifier: GPL-2.0-or-later
// The one case rule of keys and requests: the ASCII letters A to Z match
// their lower-case forms, every other byte must be equal. The client's
// configuration keys and server variables and decoyd's requests all follow
// it; header-only, in brisvue_protocol, which the client and decoyd both link.
#pragma once

#include <cstddef>

inline char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// True when the two NUL-terminated texts are equal under the rule.
inline bool SameKey(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (FoldCase(*a) != FoldCase(*b)) return false;
    return *a == *b;
}

// True when text begins with the first length bytes of prefix under the
// rule; a text shorter than that does not.
inline bool SamePrefix(const char* text, const char* prefix, size_t length) {
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\0') return false;
        if (FoldCase(text[i]) != FoldCase(prefix[i])) return false;
    }
    return true;
}
