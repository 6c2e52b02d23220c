// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/quaketext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Comparing the returned count with the length up to the first NUL proves that the text is ended
// there and holds no NUL earlier. The room must be 1 to 512: with 0 nothing is written and out
// could not be read.
std::string Plain(const std::string& bytes, size_t room = 512) {
    char out[512];
    size_t n = QuakePlainText(bytes.data(), bytes.size(), out, room);
    EXPECT_EQ(n, std::string(out).size());
    return out;
}

// green: one mark a byte, 'g' where the game draws it green (its runs).
struct Case {
    const char* name;
    std::string bytes;
    const char* plain;
    const char* green;
};

// The loop takes unsigned char so that bytes from 0x80 up stay positive.
std::string Green(const std::string& bytes) {
    std::string green;
    for (unsigned char c : bytes) green += QuakeGreen(c) ? 'g' : '-';
    return green;
}

TEST(QuakeTextTest, TurnsTheGamesBytesIntoPlainText) {
    // A green byte is the plain one plus 0x80: 0xDB is 0x5B, "[". Some literals are split because
    // a hex escape swallows each hex digit after it: "\xE4e" would be one escape, not two bytes.
    const Case cases[] = {
        {"printable ASCII stays", "Fred q2dm1 ~!", "Fred q2dm1 ~!", "-------------"},
        {"green [Bot]", "\xDB\xC2\xEF\xF4\xDD", "[Bot]", "ggggg"},
        {"a green run between plain ones", "ab\xC3\xE4" "e", "abCde", "--gg-"},
        {"bold brackets", "\x10" "clan" "\x11", "[clan]", "------"},
        {"bold brackets with the high bit", "\x90" "x" "\x91", "[x]", "g-g"},
        {"blanks stay", "a b\tc\rd\ne", "a b\tc\rd\ne", "---------"},
        {"a green blank is a blank", "a\xA0" "b", "a b", "-g-"},
        {"unprintable glyphs are dots", "\x01\x02\x1F\x7F", "....", "----"},
        {"green unprintables are dots", "\x81\x9F\xFF", "...", "ggg"},
        {"a NUL inside the length", std::string("a\0b", 3), "a.b", "---"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Plain(c.bytes), c.plain);
        EXPECT_EQ(Green(c.bytes), c.green);
    }
}

// A room of 4 holds three characters and the NUL; a room of 1 holds the NUL alone, and with 0 even
// that is not written, so the x stays.
TEST(QuakeTextTest, CutsToTheRoomAndNeverWritesPastIt) {
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(QuakePlainText("\xC1\xC2\xC3\xC4\xC5", 5, out, 4), 3u);
    EXPECT_STREQ(out, "ABC");
    char none[1] = {'x'};
    EXPECT_EQ(QuakePlainText("abc", 3, none, 0), 0u);
    EXPECT_EQ(none[0], 'x');
    EXPECT_EQ(QuakePlainText("abc", 3, none, 1), 0u);
    EXPECT_EQ(none[0], '\0');
    std::string all255(255, '\xFF');
    EXPECT_EQ(Plain(all255), std::string(255, '.'));
}

}  // namespace
