// SPDX-License-Identifier: GPL-2.0-or-later
// The quick filter over a small fixed list: words in every field, case,
// literal pattern and markup characters, bytes above 0x7F, each switch,
// Ping under and its refusals, Find player, and the count line.
#include "core/serverfilter.h"

#include "kernel/memseam.h"
#include "support/infopairs.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// One server of the test list. The tests name a server by its index in Servers and a player by the
// index in players, so inserting or moving an entry changes the expected results in the tables
// below.
struct Server {
    const char* host;
    const char* map;
    const char* game;
    const char* address;
    std::vector<std::string> players;
    ServerFacts facts;
};

// Four servers with something of their own in each field and number.
const Server Servers[] = {
    {"Arena of Death", "q2dm1", "baseq2", "10.0.0.1:27910", {"Bob", "Alice", "Bobby"}, {3, 8, 0, 40, "baseq2"}},
    {"CTF Central", "q2ctf5", "ctf", "10.0.0.2:27910", {"[CTF]Zed"}, {1, 16, 1, 120, "ctf"}},
    {"Empty House", "base1", "", "10.0.0.3:27911", {}, {0, 8, -1, -1, ""}},
    {"Full Tilt", "q2dm8", "rogue", "10.0.0.4:27910", {"a.*b", "<b>bold</b>", "caf\xc3\xa9"}, {3, 3, 2, 80, "rogue"}},
};
// Shown writes each index as a single digit, so the list can hold ten servers at most before the
// texts stop being readable.
const int ServerCount = sizeof Servers / sizeof Servers[0];

// The list as the filter sees it: rows pointing at each server's texts.
class FilterTest : public testing::Test {
protected:
    // A row only points at its texts, players and facts. The texts and facts belong to Servers,
    // which outlives every test, while the player lists are made here and owned by the fixture.
    // They are allocated one by one, so their addresses stay valid while the vector of pointers
    // grows.
    void SetUp() override {
        for (const Server& server : Servers) {
            players.push_back(new PtrVector<PlayerEntry>(4));
            infopairs::FillPlayers(players.back(), server.players);
            rows.push_back({server.host, server.map, server.game, server.address, players.back(), &server.facts, false, false});
        }
    }
    // Runs even when an ASSERT has ended the test early, so the filter's words and the player
    // lists are released either way.
    void TearDown() override {
        ReleaseFilter(&filter);
        for (PtrVector<PlayerEntry>* list : players) delete list;
    }

    // The indices of the rows the filter shows, as one text ("013").
    std::string Shown() {
        std::string shown;
        for (int i = 0; i < ServerCount; i++)
            if (FilterMatches(&filter, &rows[i])) shown += (char)('0' + i);
        return shown;
    }

    // Zeroed, it has no words and every switch off. Each test gets a new fixture and so a new
    // filter, but the cases looped over within one test share it.
    ServerFilter filter{};
    std::vector<PtrVector<PlayerEntry>*> players;
    std::vector<FilterRow> rows;
};

// A filter text and the indices of the servers it must leave visible, as Shown writes them.
struct WordsCase {
    const char* name;
    const char* text;
    const char* shown;
};

// Every word must be found in the same server, though each may be in a different field: "arena
// alice" finds server 0 through its host and a player, while "arena q2ctf5" finds none. A plain
// word may be part of a longer one, but a quoted text must begin and end at word borders, so
// "bobb" is found in Bobby only without quotes. As a regular expression, a.*h would match "Arena
// of Death"; taken literally it matches nothing. Case is folded for ASCII letters alone.
const WordsCase WordsCases[] = {
    {"no filter", "", "0123"},
    {"only blanks", " \t ", "0123"},
    {"a map", "q2dm1", "0"},
    {"part of a map", "dm", "03"},
    {"a host in another case", "ARENA", "0"},
    {"a game", "rogue", "3"},
    {"an address", "10.0.0.3", "2"},
    {"a port", ":27911", "2"},
    {"a player", "alice", "0"},
    {"a player in another case", "[ctf]ZED", "1"},
    {"two words in two fields", "arena alice", "0"},
    {"two words of two servers", "arena q2ctf5", ""},
    {"blanks around and between", "  bob \t q2dm1  ", "0"},
    {"a word nobody has", "zzz", ""},
    {"pattern characters are literal", "a.*b", "3"},
    {"a pattern that would match elsewhere", "a.*h", ""},
    {"markup is literal", "<b>", "3"},
    {"bytes above 0x7F as they are", "caf\xc3\xa9", "3"},
    {"no folding beyond ASCII", "CAF\xc3\x89", ""},
    {"blank-separated words anywhere in one text", "death arena", "0"},
    {"a word as long as its text", "q2ctf5", "1"},
    {"a word one longer than its text", "q2ctf55", ""},
    {"a word inside another is asked once", "bob bobby BOB", "0"},
    {"a whole name in quotes", "\"BOB\"", "0"},
    {"a part of a name in quotes finds nothing", "\"bobb\"", ""},
    {"whole words of a host in quotes", "\"of death\"", "0"},
    {"a run of words cut inside a word", "\"of dea\"", ""},
    {"a quoted blank matches a run of blanks", "\"arena  \t of\"", "0"},
    {"a whole map in quotes", "\"q2dm8\"", "3"},
    {"a part of a map in quotes", "\"q2dm\"", ""},
    {"brackets end a word", "\"zed\"", "1"},
    {"a quote left open reaches the end", "\"empty house", "2"},
    {"empty quotes are no word", "\" \"", "0123"},
    {"quoted and unquoted words together", "q2 \"ctf\"", "1"},
    {"the same quoted text twice", "\"bob\" \"bob\"", "0"},
    {"a quoted text does not excuse a part of it", "\"bob\" bobb", "0"},
};

// The same filter takes one text after another, so each call must also replace the words of the
// one before.
TEST_F(FilterTest, WordsAreFoundInEveryField) {
    for (const WordsCase& c : WordsCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetFilterText(&filter, c.text), 1);
        EXPECT_EQ(Shown(), c.shown) << "filter \"" << c.text << "\"";
    }
}

// A filter text with the state of each switch, and the servers left visible. The last two switches
// come after shown and default to off, so that most cases can omit them.
struct SwitchCase {
    const char* name;
    const char* text;
    bool notEmpty, notFull, noPassword;
    int32_t pingUnder;
    const char* shown;
    bool favouritesOnly = false;  // servers 1 and 3 are favourites
    bool friendsOnly = false;     // friends play on servers 0 and 1
};

// Server 2 is empty, 3 is full with 3 of 3, and 1 needs a password to play. Not knowing needpass
// lets server 2 pass, but not knowing its ping hides it under any limit. The limit is strict: a
// ping of 40 is hidden at 40 and shown at 41. With the first four switches on, only server 0 is
// left.
const SwitchCase SwitchCases[] = {
    {"not empty", "", true, false, false, 0, "013"},
    {"not full", "", false, true, false, 0, "012"},
    {"no password: a watch password and an unknown one pass", "", false, false, true, 0, "023"},
    {"ping under 100: an unknown ping is hidden", "", false, false, false, 100, "03"},
    {"ping under is strict", "", false, false, false, 40, ""},
    {"ping under 41", "", false, false, false, 41, "0"},
    {"every switch", "", true, true, true, 9999, "0"},
    {"words and a switch", "q2", false, true, false, 0, "01"},
    {"favourites only", "", false, false, false, 0, "13", true},
    {"favourites only and not full", "", false, true, false, 0, "1", true},
    {"friends only", "", false, false, false, 0, "01", false, true},
    {"friends only and favourites only", "", false, false, false, 0, "1", true, true},
};

TEST_F(FilterTest, EachSwitchHidesWhatItNames) {
    rows[1].favourite = rows[3].favourite = true;
    rows[0].friendly = rows[1].friendly = true;
    for (const SwitchCase& c : SwitchCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetFilterText(&filter, c.text), 1);
        // Every switch is set again for each case, because the filter keeps the values of the case
        // before.
        filter.notEmpty = c.notEmpty;
        filter.notFull = c.notFull;
        filter.noPassword = c.noPassword;
        filter.pingUnder = c.pingUnder;
        filter.favouritesOnly = c.favouritesOnly;
        filter.friendsOnly = c.friendsOnly;
        EXPECT_EQ(Shown(), c.shown);
        // Each case here hides at least one server, so FilterIsOff must be false throughout, also
        // when a single switch is on and there are no words.
        EXPECT_EQ(FilterIsOff(&filter), std::string(c.shown) == "0123");
    }
}

// Rows may have null for every text, for the player list and for the facts.
TEST_F(FilterTest, ARowWithoutTextsOrNumbersIsSafe) {
    FilterRow bare{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false};
    filter.notEmpty = filter.notFull = filter.noPassword = true;
    filter.pingUnder = 10;
    // Without facts no switch hides the row, not even the ping limit. That differs from server 2,
    // which has facts with an unknown ping and is hidden by such a limit.
    EXPECT_TRUE(FilterMatches(&filter, &bare));
    ASSERT_EQ(SetFilterText(&filter, "x"), 1);
    // A word has to be found in some text, so a row without texts fails as soon as there is one.
    EXPECT_FALSE(FilterMatches(&filter, &bare));
    EXPECT_EQ(FirstMatchingPlayer(&filter, &bare), INT_MAX);
}

// Three kinds of long filter: one huge word, one word repeated, and many different words of
// pattern characters and high bytes.
TEST_F(FilterTest, TenThousandCharactersOfFilter) {
    ASSERT_EQ(SetFilterText(&filter, std::string(10000, 'a').c_str()), 1);
    EXPECT_EQ(Shown(), "");

    std::string repeated;
    for (int i = 0; i < 5000; i++) repeated += "A ";
    ASSERT_EQ(SetFilterText(&filter, repeated.c_str()), 1);
    // The 5000 copies of "A" are kept as a single word, which each of the four servers has
    // somewhere.
    EXPECT_EQ(filter.wordCount, 1);
    EXPECT_EQ(Shown(), "0123");

    std::string mixed;
    // i % 97 limits the text to 97 different words, each of which then comes round several times.
    for (int i = 0; mixed.size() < 10000; i++) mixed += "*[(\\^$|?<&\x80\xff" + std::to_string(i % 97) + " ";
    ASSERT_EQ(SetFilterText(&filter, mixed.c_str()), 1);
    EXPECT_EQ(Shown(), "");
}

// When memory for the new text is refused, SetFilterText returns 0 and the old words are gone as
// well. Had "arena" stayed, only server 0 would be shown; with no words all four are.
TEST_F(FilterTest, ARefusedCopyLeavesNoWords) {
    ASSERT_EQ(SetFilterText(&filter, "arena"), 1);
    MemFailAfter(0);
    EXPECT_EQ(SetFilterText(&filter, "q2ctf5"), 0);
    // Lifts the refusal before the checks and the tests that follow.
    MemFailAfter(-1);
    EXPECT_EQ(filter.wordCount, 0);
    EXPECT_EQ(Shown(), "0123");
}

// A filter text and the server it is tried on, with the index of the player expected, or INT_MAX
// when no player is named.
struct PlayerCase {
    const char* name;
    int server;
    const char* text;
    int32_t expected;
};

// A word found in another field need not be in the name: "q2dm1 alice" gives Alice, index 1,
// because the map holds the first word. At least one word must be in a name, so "q2dm1" alone
// names nobody. A word that both the host and a name hold still finds the player, as "ctf" does on
// server 1. Quotes ask for the whole name: "bobby" passes over Bob and gives 2.
const PlayerCase PlayerCases[] = {
    {"a whole name", 0, "alice", 1},
    {"the first of two names that hold the word", 0, "bob", 0},
    {"a longer name", 0, "bobby", 2},
    {"the map excused, the name found", 0, "q2dm1 alice", 1},
    {"only the map: no player is named", 0, "q2dm1", INT_MAX},
    {"a name on another server", 0, "zed", INT_MAX},
    {"no words", 0, "", INT_MAX},
    {"markup in a name", 3, "<B>BOLD", 1},
    {"a word in the host and a name", 1, "ctf", 0},
    {"a whole name in quotes, not the longer one", 0, "\"bob\"", 0},
    {"the longer name in quotes", 0, "\"bobby\"", 2},
};

TEST_F(FilterTest, FirstMatchingPlayer) {
    for (const PlayerCase& c : PlayerCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetFilterText(&filter, c.text), 1);
        EXPECT_EQ(FirstMatchingPlayer(&filter, &rows[c.server]), c.expected);
    }
}

// Each name ends in its own index, so player249 must be found at 249. The names stop at player299,
// which leaves "player300" without a match.
TEST(ServerFilter, OnePlayerAmongThreeHundred) {
    PtrVector<PlayerEntry> crowd(16);
    std::vector<std::string> names;
    for (int i = 0; i < 300; i++) names.push_back("player" + std::to_string(i));
    infopairs::FillPlayers(&crowd, names);
    ServerFacts facts{300, 300, 0, 50, ""};
    FilterRow row{"Crowded", "q2dm1", "", "10.0.0.9:27910", &crowd, &facts, false, false};
    ServerFilter filter{};
    ASSERT_EQ(SetFilterText(&filter, "PLAYER249"), 1);
    EXPECT_TRUE(FilterMatches(&filter, &row));
    EXPECT_EQ(FirstMatchingPlayer(&filter, &row), 249);
    ASSERT_EQ(SetFilterText(&filter, "player300"), 1);
    EXPECT_FALSE(FilterMatches(&filter, &row));
    // This test has no fixture to release the filter for it.
    ReleaseFilter(&filter);
}

// The text of the Ping under field, the limit it gives and whether it is refused. A limit of 0
// without a refusal means the switch is off.
struct PingCase {
    const char* name;
    const char* text;
    int32_t milliseconds;
    bool refused;
};

// Whole numbers from 1 to 9999 are taken, with blanks allowed around them but not inside. An empty
// or absent text turns the limit off, whereas a typed 0 is refused, although both give 0
// milliseconds.
const PingCase PingCases[] = {
    {"empty is off", "", 0, false},
    {"absent is off", nullptr, 0, false},
    {"blanks are off", "   ", 0, false},
    {"a value", "100", 100, false},
    {"blanks around", " 150 ", 150, false},
    {"the least", "1", 1, false},
    {"the most", "9999", 9999, false},
    {"zero", "0", 0, true},
    {"past the most", "10000", 0, true},
    {"past 32 bits", "99999999999999999999", 0, true},
    {"negative", "-5", 0, true},
    {"text", "fast", 0, true},
    {"a fraction", "12.5", 0, true},
    {"an exponent", "1e3", 0, true},
    {"a blank inside", "1 0", 0, true},
};

TEST(ServerFilter, PingUnderTakesOneToNineThousandNineHundredNinetyNine) {
    for (const PingCase& c : PingCases) {
        SCOPED_TRACE(c.name);
        // No case expects -7, so a value left untouched would show: the function must write 0 on a
        // refusal too.
        int32_t milliseconds = -7;
        const char* reason = ParsePingUnder(c.text, &milliseconds);
        EXPECT_EQ(milliseconds, c.milliseconds);
        EXPECT_EQ(reason != nullptr, c.refused);
        // The result is null when the text is accepted and otherwise a message, which must name
        // the upper limit.
        if (reason) {
            EXPECT_NE(std::string(reason).find("9999"), std::string::npos) << reason;
        }
    }
}

struct CountCase {
    const char* name;
    int32_t shown, total, players;
    const char* expected;
};

// The words "of" and "shown" appear only when shown and total differ. With both, "server" agrees
// with the total and not with the number shown, as in "0 of 1 server shown", and zero takes the
// plural.
const CountCase CountCases[] = {
    {"a filter hides some", 37, 152, 61, "37 of 152 servers shown, 61 players"},
    {"nothing hidden", 152, 152, 211, "152 servers, 211 players"},
    {"one of each", 1, 1, 1, "1 server, 1 player"},
    {"all of one hidden", 0, 1, 0, "0 of 1 server shown, 0 players"},
    {"an empty list", 0, 0, 0, "0 servers, 0 players"},
};

TEST(ServerFilter, CountTexts) {
    for (const CountCase& c : CountCases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        int length = FormatServerCount(buffer, sizeof buffer, c.shown, c.total, c.players);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(length, (int)strlen(c.expected));
    }
    // Ten bytes hold the nine characters of "37 of 152" and the terminator, so the text is cut
    // there and still ended.
    char small[10];
    FormatServerCount(small, sizeof small, 37, 152, 61);
    EXPECT_STREQ(small, "37 of 152");
}

}  // namespace
