// SPDX-License-Identifier: GPL-2.0-or-later
// A server's numbers from its variables: what reads as a number and what as
// unknown, the Game column's choice of key, the password and full marks and
// the descriptions a screen reader gets.
#include "core/serverfacts.h"

#include "support/infopairs.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using infopairs::Pairs;

// A variable's text and the number it reads as, where -1 stands for unknown. A null text is a
// variable the server did not send.
struct NumberCase {
    const char* name;
    const char* text;
    int32_t expected;
};

// Only digits are taken, at most ten of them, with a value up to INT32_MAX. The digits are counted
// with their leading zeros: 0000000008 reads as 8, but the same with one more zero is unknown.
// 4294967304 is 2^32 + 8, so arithmetic that wrapped in 32 bits would pass it off as 8 instead of
// refusing it.
const NumberCase NumberCases[] = {
    {"a count", "8", 8},
    {"zero", "0", 0},
    {"leading zeros, ten digits", "0000000008", 8},
    {"the largest", "2147483647", INT32_MAX},
    {"one past 32 bits signed", "2147483648", -1},
    {"a value that wraps to 8 in 32 bits", "4294967304", -1},
    {"eleven digits", "00000000008", -1},
    {"negative", "-1", -1},
    {"a plus sign", "+8", -1},
    {"a blank before", " 8", -1},
    {"a blank after", "8 ", -1},
    {"a fraction", "8.5", -1},
    {"text", "eight", -1},
    {"digits then text", "16abc", -1},
    {"empty", "", -1},
    {"absent", nullptr, -1},
};

// An unreadable value must give -1 and not 0, because 0 is itself a valid count.
TEST(ServerFacts, ParseInfoNumberReadsOnlyPlainCounts) {
    for (const NumberCase& c : NumberCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseInfoNumber(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

// The variables, with the player count and ping that the caller hands over separately, and what
// they must give. gameIndex is the position in info of the pair that supplies the game, or INT_MAX
// when none does.
struct FactsCase {
    const char* name;
    Pairs info;
    int32_t players, ping;
    ServerFacts expected;  // game compared as text
    int32_t gameIndex;
};

// The expected facts are in the order players, maxclients, needpass, ping, game. A game with text
// wins over gamename: in the first case "ctf" is at index 3 and is taken although gamename
// follows. An empty game counts as absent, so the second case takes gamename at index 1. Of
// duplicate keys the first counts, and a ping of -5 becomes -1, so one value alone means unknown.
const FactsCase FactsCases[] = {
    {"every number and a game",
     {{"ip-address", "10.0.0.7"}, {"maxclients", "8"}, {"needpass", "1"}, {"game", "ctf"}, {"gamename", "baseq2"}},
     3, 42, {3, 8, 1, 42, "ctf"}, 3},
    {"an empty game gives gamename",
     {{"game", ""}, {"gamename", "baseq2"}, {"maxclients", "16"}}, 0, 10, {0, 16, -1, 10, "baseq2"}, 1},
    {"gamename alone", {{"gamename", "rogue"}}, 0, 10, {0, -1, -1, 10, "rogue"}, 0},
    {"keys in another case", {{"MaxClients", "4"}, {"NEEDPASS", "2"}, {"Game", "xatrix"}}, 4, 5, {4, 4, 2, 5, "xatrix"}, 2},
    {"neither game nor gamename", {{"hostname", "Arena"}}, 1, -1, {1, -1, -1, -1, ""}, INT_MAX},
    {"huge, negative and text values read unknown",
     {{"maxclients", "99999999999"}, {"needpass", "-1"}, {"game", "\xff\xfe"}}, 2, 7, {2, -1, -1, 7, "\xff\xfe"}, 2},
    {"maxclients as text", {{"maxclients", "eight"}, {"needpass", "yes"}}, 2, 7, {2, -1, -1, 7, ""}, INT_MAX},
    {"an unknown ping stays unknown", {}, 0, -5, {0, -1, -1, -1, ""}, INT_MAX},
    {"the first of duplicate keys", {{"maxclients", "8"}, {"maxclients", "2"}}, 0, 1, {0, 8, -1, 1, ""}, INT_MAX},
};

// FillServerFacts and GameInfoIndex must choose the same pair, so both are checked on the same
// list.
TEST(ServerFacts, FillServerFactsReadsNumbersAndTheGame) {
    for (const FactsCase& c : FactsCases) {
        SCOPED_TRACE(c.name);
        PtrVector<InfoPair> info(4);
        infopairs::Fill(&info, c.info);
        ServerFacts facts{};
        FillServerFacts(&facts, &info, c.players, c.ping);
        EXPECT_EQ(facts.players, c.expected.players);
        EXPECT_EQ(facts.maxclients, c.expected.maxclients);
        EXPECT_EQ(facts.needpass, c.expected.needpass);
        EXPECT_EQ(facts.ping, c.expected.ping);
        // The facts start out zeroed, so this shows that the call itself set game. Without a game
        // it is an empty text, not null.
        ASSERT_NE(facts.game, nullptr);
        EXPECT_STREQ(facts.game, c.expected.game);
        EXPECT_EQ(GameInfoIndex(&info), c.gameIndex);
    }
}

// A null list gives the same unknowns as a list without the keys, and the game is still an empty
// text.
TEST(ServerFacts, NoVariablesAtAllAreUnknown) {
    ServerFacts facts{};
    FillServerFacts(&facts, nullptr, 0, -1);
    EXPECT_EQ(facts.maxclients, -1);
    EXPECT_EQ(facts.needpass, -1);
    EXPECT_STREQ(facts.game, "");
    EXPECT_EQ(GameInfoIndex(nullptr), INT_MAX);
}

// A server's facts and the descriptions of its two marked cells. An empty description also means
// that the matching yes-or-no function must answer false.
struct MarkCase {
    const char* name;
    ServerFacts facts;
    const char* host;   // the Host cell's description
    const char* users;  // the Users cell's
};

// Only bit 1 of needpass marks the host: 3 holds it and 2, a password to watch, does not. Full
// needs a maximum above zero and at least that many players. Without the first condition, 0
// players of 0 and 30 players of -1 would both count as full.
const MarkCase MarkCases[] = {
    {"open, room left", {3, 8, 0, 40, ""}, "", ""},
    {"password to play", {3, 8, 1, 40, ""}, "password", ""},
    {"password to watch only", {3, 8, 2, 40, ""}, "", ""},
    {"both passwords", {3, 8, 3, 40, ""}, "password", ""},
    {"unknown needpass", {3, 8, -1, 40, ""}, "", ""},
    {"exactly full", {8, 8, 0, 40, ""}, "", "full"},
    {"over full", {9, 8, 0, 40, ""}, "", "full"},
    {"maxclients 0 says no maximum", {0, 0, 0, 40, ""}, "", ""},
    {"maxclients 0 with players", {5, 0, 0, 40, ""}, "", ""},
    {"unknown maximum is never full", {30, -1, 0, 40, ""}, "", ""},
    {"locked and full", {4, 4, 1, 40, ""}, "password", "full"},
};

TEST(ServerFacts, MarksAndTheirDescriptions) {
    for (const MarkCase& c : MarkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(MarkDescription(HostCellMarks(&c.facts)), c.host);
        EXPECT_STREQ(MarkDescription(UsersCellMarks(&c.facts)), c.users);
        EXPECT_EQ(NeedsPassword(&c.facts), c.host[0] != '\0');
        EXPECT_EQ(IsFull(&c.facts), c.users[0] != '\0');
        // The sign is tested before the bit because -1 has every bit set: -1 & 2 is not zero, and
        // an unknown needpass would pass for a password to watch.
        EXPECT_EQ(NeedsSpectatorPassword(&c.facts), c.facts.needpass > 0 && (c.facts.needpass & 2));
    }
}

// The words keep the order password, full, favourite, redialing for the combinations listed. The
// last case adds the bit 0x80, which has no word and leaves no stray comma.
TEST(ServerFacts, MarkDescriptionNamesEveryMarkInOneOrder) {
    const struct {
        unsigned marks;
        const char* expected;
    } cases[] = {
        {0, ""},
        {SERVER_MARK_PASSWORD, "password"},
        {SERVER_MARK_FULL, "full"},
        {SERVER_MARK_FAVOURITE, "favourite"},
        {SERVER_MARK_PASSWORD | SERVER_MARK_FULL, "password, full"},
        {SERVER_MARK_PASSWORD | SERVER_MARK_FAVOURITE, "password, favourite"},
        {SERVER_MARK_FULL | SERVER_MARK_FAVOURITE, "full, favourite"},
        {SERVER_MARK_PASSWORD | SERVER_MARK_FULL | SERVER_MARK_FAVOURITE, "password, full, favourite"},
        {SERVER_MARK_REDIAL, "redialing"},
        {SERVER_MARK_PASSWORD | SERVER_MARK_FAVOURITE | SERVER_MARK_REDIAL, "password, favourite, redialing"},
        {SERVER_MARK_PASSWORD | SERVER_MARK_FULL | SERVER_MARK_FAVOURITE | SERVER_MARK_REDIAL,
         "password, full, favourite, redialing"},
        {0x80u | SERVER_MARK_FULL, "full"},
    };
    for (const auto& c : cases) EXPECT_STREQ(MarkDescription(c.marks), c.expected) << c.marks;
}

}  // namespace
