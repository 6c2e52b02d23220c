// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/quaketext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Plain(const std::string& bytes, size_t room = 512) {
    char out[512];
    size_t n = QuakePlainText(bytes.data(), bytes.size(), out, room);
    EXPECT_EQ(n, std::string(out).size());
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    const char* plain;
};

TEST(QuakeTextTest, TurnsTheGamesBytesIntoPlainText) {
    const Case cases[] = {
        {"printable ASCII stays", "Fred q2dm1 ~!", "Fred q2dm1 ~!"},
        {"green [Bot]", "\xDB\xC2\xEF\xF4\xDD", "[Bot]"},
        {"bold brackets", "\x10" "clan" "\x11", "[clan]"},
        {"bold brackets with the high bit", "\x90" "x" "\x91", "[x]"},
        {"blanks stay", "a b\tc\rd\ne", "a b\tc\rd\ne"},
        {"a green blank is a blank", "a\xA0" "b", "a b"},
        {"unprintable glyphs are dots", "\x01\x02\x1F\x7F", "...."},
        {"green unprintables are dots", "\x81\x9F\xFF", "..."},
        {"a NUL inside the length", std::string("a\0b", 3), "a.b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Plain(c.bytes), c.plain) << c.name;
}

TEST(QuakeTextTest, TellsWhatWasGreenByPosition) {
    const std::string bytes = "ab\xC3\xE4" "e";
    std::string green;
    for (unsigned char c : bytes) green += QuakeGreen(c) ? 'g' : '-';
    EXPECT_EQ(green, "--gg-");
    EXPECT_EQ(Plain(bytes), "abCde");
}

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
