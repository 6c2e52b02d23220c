// SPDX-License-Identifier: GPL-2.0-or-later
// The rules in words: flag names of the base game, CTF and the mission
// packs, bits no table names, and the rule lines from values that are
// numbers, zero, absent, huge, negative or text.
#include "core/rules.h"

#include "support/infopairs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using infopairs::Pairs;

// One call of FormatDeathmatchFlags: the bits of dmflags, the gamename that chooses the extra flag
// table (null when the server sent none), and the whole text expected, empty when no bit is set.
struct FlagsCase {
    const char* name;
    uint32_t dmflags;
    const char* gamename;
    const char* expected;
};

// Names come first in alphabetical order, then the bits without a name as numbers from low to
// high: 20 is 16 + 4, so "instant items" stands before "weapons stay" although its bit is the
// higher. The low sixteen bits mean the same in any game, while a higher one depends on gamename:
// 131072 is "force join" under ctf, but "bit 131072" under baseq2 or with no gamename.
const FlagsCase FlagsCases[] = {
    {"none", 0, "baseq2", ""},
    {"two base flags, named in alphabetical order", 20, "baseq2", "instant items, weapons stay"},
    {"base flags in any game", 4 | 16384, "rogue", "quad drop, weapons stay"},
    {"every base flag", 65535, "baseq2",
     "allow exit, fixed fov, force respawn, infinite ammo, instant items, model teams, no armor, "
     "no falling damage, no friendly fire, no health, no items, quad drop, same level, skin teams, "
     "spawn farthest, weapons stay"},
    {"CTF's bits", 131072 | 262144 | 524288, "ctf", "armor protect, force join, no techs"},
    {"gamename's case is ignored", 131072, "CTF", "force join"},
    {"The Reckoning's bit", 65536, "xatrix", "quad fire drop"},
    {"Ground Zero's bits", 131072 | 262144 | 524288 | 1048576, "rogue",
     "no mines, no nukes, no spheres, no stack double"},
    {"a CTF bit in the base game", 131072, "baseq2", "bit 131072"},
    {"a Reckoning bit under CTF", 65536 | 1, "ctf", "no health, bit 65536"},
    {"no gamename", 131072 | 4, nullptr, "weapons stay, bit 131072"},
    {"an unknown game", 1048576, "action", "bit 1048576"},
    {"bits above every table, low to high", (1u << 31) | (1u << 21), "rogue", "bit 2097152, bit 2147483648"},
};

// The returned length must be that of the text without its terminator, 0 for no flags.
TEST(Rules, DeathmatchFlagNames) {
    for (const FlagsCase& c : FlagsCases) {
        SCOPED_TRACE(c.name);
        char buffer[RULES_TEXT_SIZE];
        size_t length = FormatDeathmatchFlags(buffer, sizeof buffer, c.dmflags, c.gamename);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(length, strlen(c.expected));
    }
}

// A game without a table of its own gets the sixteen low bits by name and the sixteen high ones as
// numbers, which makes a long text that must still fit.
TEST(Rules, EveryBitFitsTheBuffer) {
    char buffer[RULES_TEXT_SIZE];
    size_t length = FormatDeathmatchFlags(buffer, sizeof buffer, 0xffffffffu, "action");
    // A cut text has a length of exactly size - 1, as CutAtTheBuffer shows, so being strictly
    // below that proves nothing was cut.
    EXPECT_LT(length, sizeof buffer - 1);
    // "weapons stay" is the last name in the alphabet, so the first numbered bit must follow it
    // directly. The next check looks for the highest bit, which a cut would lose first.
    EXPECT_NE(std::string(buffer).find("weapons stay, bit 65536, "), std::string::npos);
    EXPECT_NE(std::string(buffer).find(", bit 2147483648"), std::string::npos);
}

// The variables a server sent and the complete block of lines expected from them. A block opens
// with a newline, and it is empty when no variable gives a line.
struct RulesCase {
    const char* name;
    Pairs info;
    const char* expected;
};

// The lines keep a fixed order whatever the order of the pairs: the first case sends fraglimit
// before dmflags, yet the flags are told first. A value that is zero, negative, too large or not a
// number drops its own line alone. The needpass of 4294967297 is 2^32 + 1 and would read as 1, a
// password to play, if it wrapped to 32 bits. 131088 is 131072 + 16, which shows a CTF name sorted
// in among the base names.
const RulesCase RulesCases[] = {
    {"every rule",
     {{"ip-address", "10.0.0.7"}, {"fraglimit", "30"}, {"timelimit", "20"}, {"needpass", "1"}, {"dmflags", "20"}},
     "\nDeathmatch flags: instant items, weapons stay\nPassword: needed to play\nTime limit: 20 minutes\n"
     "Frag limit: 30\n"},
    {"no rule at all", {{"ip-address", "10.0.0.7"}, {"hostname", "Arena"}}, ""},
    {"zeros leave every line out", {{"dmflags", "0"}, {"needpass", "0"}, {"timelimit", "0"}, {"fraglimit", "0"}}, ""},
    {"a watch password", {{"needpass", "2"}}, "\nPassword: needed to watch\n"},
    {"both passwords", {{"needpass", "3"}}, "\nPassword: needed to play and to watch\n"},
    {"a needpass of other bits", {{"needpass", "4"}}, ""},
    {"one minute", {{"timelimit", "1"}}, "\nTime limit: 1 minute\n"},
    {"CTF's flags by gamename", {{"gamename", "ctf"}, {"dmflags", "131088"}},
     "\nDeathmatch flags: force join, instant items\n"},
    {"negative values", {{"dmflags", "-1"}, {"needpass", "-1"}, {"timelimit", "-20"}, {"fraglimit", "-30"}}, ""},
    {"huge values", {{"dmflags", "99999999999"}, {"needpass", "4294967297"}, {"fraglimit", "2147483648"}}, ""},
    {"text values", {{"dmflags", "16abc"}, {"needpass", "yes"}, {"timelimit", "20.5"}, {"fraglimit", "thirty"}}, ""},
    {"one bad value leaves only its line out", {{"dmflags", "lots"}, {"fraglimit", "30"}}, "\nFrag limit: 30\n"},
    {"keys in another case", {{"FragLimit", "5"}}, "\nFrag limit: 5\n"},
    {"coop", {{"coop", "1"}, {"deathmatch", "0"}}, "\nGame mode: coop\n"},
    {"deathmatch", {{"deathmatch", "1"}, {"fraglimit", "30"}}, "\nGame mode: deathmatch\nFrag limit: 30\n"},
    {"deathmatch over coop, as the game", {{"coop", "1"}, {"deathmatch", "1"}}, "\nGame mode: deathmatch\n"},
    {"teams by skin", {{"deathmatch", "1"}, {"dmflags", "64"}},
     "\nGame mode: teamplay, teams by skin\nDeathmatch flags: skin teams\n"},
    {"teams by model", {{"deathmatch", "1"}, {"dmflags", "128"}},
     "\nGame mode: teamplay, teams by model\nDeathmatch flags: model teams\n"},
    {"CTF's game", {{"gamename", "CTF"}, {"deathmatch", "1"}}, "\nGame mode: capture the flag\n"},
    {"team flags outside deathmatch tell no mode", {{"dmflags", "64"}}, "\nDeathmatch flags: skin teams\n"},
    {"a mode of no number", {{"deathmatch", "yes"}, {"coop", "-1"}}, ""},
};

// Each case fills a list of its own, so no pair from an earlier case can add a line to a later
// one.
TEST(Rules, RuleLines) {
    for (const RulesCase& c : RulesCases) {
        SCOPED_TRACE(c.name);
        PtrVector<InfoPair> info(8);
        infopairs::Fill(&info, c.info);
        char buffer[RULES_TEXT_SIZE];
        size_t length = FormatRules(buffer, sizeof buffer, &info);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(length, strlen(c.expected));
    }
}

// The length returned for a cut text is what was written, not what the whole would have needed:
// twelve bytes hold the newline, the ten letters of "Deathmatch" and the terminator, so the result
// is 11.
TEST(Rules, CutAtTheBuffer) {
    PtrVector<InfoPair> info(4);
    infopairs::Fill(&info, {{"dmflags", "65535"}, {"fraglimit", "30"}});
    char small[12];
    EXPECT_EQ(FormatRules(small, sizeof small, &info), sizeof small - 1);
    EXPECT_STREQ(small, "\nDeathmatch");
    char none[1];
    // One byte has room for the terminator alone, and a null list is accepted as one without
    // rules, so the result is an empty text of length 0.
    EXPECT_EQ(FormatRules(none, sizeof none, nullptr), 0u);
    EXPECT_STREQ(none, "");
}

}  // namespace
