// SPDX-License-Identifier: GPL-2.0-or-later
// Friends: the file's lines and their refusals within bounds, names matched
// as plain folded text against whole names and "*" patterns, and the
// watch's notices over refreshes.
#include "core/friends.h"

#include "support/infopairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the friend list and the friend watch directly, without a file on disk or a live server.
// Most list tests hand text to ListOf, which parses it from memory by pointer and length and
// expects the read to succeed even when single lines are refused; the count of refusals is then
// read from the list. A list owns what it has read, so each test releases its own at the end. The
// watch test depends on call order, because each WatchFriends call is judged against the sightings
// of the call before it.
FriendList ListOf(const std::string& text) {
    FriendList list{};
    EXPECT_TRUE(ReadFriendLines(&list, text.data(), text.size()));
    return list;
}

TEST(FriendsTest, NamesMatchWholeOrByPattern) {
    // Blank lines and "#" lines count neither as friends nor as refusals. The third entry is
    // stored without its outer blanks and carriage return, as "*ann*", which is why "Joanna"
    // matches below.
    FriendList list = ListOf("Fred\n[ABC]*\n# a comment\n\n  *ann*  \r\n");
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.refused, 0);
    // Bytes are compared without their high bit and without case: 0xC6 becomes 0x46, "F". Bytes
    // 0x10 and 0x11 count as "[" and "]", so the clan pattern finds them too.
    struct Case {
        const char* name;
        const char* player;
        bool friendly;
    } const cases[] = {
        {"whole name", "Fred", true},
        {"folded case", "fRED", true},
        {"not a part of a name", "Freddy", false},
        {"not a name ending in it", "AFred", false},
        {"clan tag", "[abc]Zed", true},
        {"clan tag alone", "[ABC]", true},
        {"tag elsewhere", "Zed[ABC]", false},
        {"star inside", "Joanna", true},
        {"high bits made plain", "\xC6\xF2\xE5\xE4", true},  // "Fred" drawn green
        {"Quake's brackets", "\x10" "ABC\x11" "Bob", true},
        {"star in a name is a character", "*", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFriendName(&list, c.player), c.friendly) << c.player;
    }
    EXPECT_FALSE(IsFriendName(&list, nullptr));
    ReleaseFriendList(&list);
}

TEST(FriendsTest, BadLinesAreRefusedAndCounted) {
    using namespace std::string_literals;
    // A long line, only stars (also high-bit stars, plain "**"), a control
    // byte, a NUL and binary garbage; Fred and Ann around them.
    std::string text = "Fred\n"s + std::string(1000, 'x') + "\n*\n * * \n\xAA\xAA\nA\x01" "B\nC\0D\n"s +
                       "\xff\xfe\x00\x07\x1b\n"s + "Ann\n";
    // Seven lines are refused: the 1000 x's, three made only of stars and blanks, and three
    // holding control bytes. The string carries its length, so the NUL in "C\0D" reaches the
    // parser instead of ending the text.
    FriendList list = ListOf(text);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(FindFriendLine(&list, "Fred"), 0);
    // Refused lines take no slot, so Ann directly follows Fred.
    EXPECT_EQ(FindFriendLine(&list, "Ann"), 1);
    EXPECT_EQ(list.refused, 7);
    EXPECT_FALSE(IsFriendName(&list, "Zed"));
    EXPECT_STREQ(FriendLineFault("*", 1), "it would name everyone");
    EXPECT_STREQ(FriendLineFault(std::string(256, 'a').c_str(), 256), "too long");
    // A null fault means the line is acceptable; 255 characters is the longest that passes.
    EXPECT_EQ(FriendLineFault(std::string(255, 'a').c_str(), 255), nullptr);
    ReleaseFriendList(&list);
}

TEST(FriendsTest, ManyLinesStopAtTheLimit) {
    std::string text;
    for (int i = 0; i < 10000; i++) text += "player" + std::to_string(i) + "\n";
    FriendList list = ListOf(text);
    EXPECT_EQ(list.count, FRIEND_LIMIT);
    EXPECT_EQ(list.refused, 10000 - FRIEND_LIMIT);
    // A name of 255 high-bit bytes is read within bounds and matches nothing here.
    std::string high(255, '\xAA');
    // 0xAA is "*" with the high bit set; in a player's name it stays a plain character.
    EXPECT_FALSE(IsFriendName(&list, high.c_str()));
    EXPECT_TRUE(IsFriendName(&list, "player999"));
    ReleaseFriendList(&list);
}

TEST(FriendsTest, AddRemoveAndFind) {
    FriendList list{};
    EXPECT_EQ(AddFriendLine(&list, "  Fred ", 7), 1);
    EXPECT_EQ(AddFriendLine(&list, "Ann", 3), 1);
    EXPECT_EQ(AddFriendLine(&list, "**", 2), 0);
    EXPECT_EQ(FindFriendLine(&list, "Fred"), 0);
    RemoveFriendLine(&list, 0);
    // Ann has moved down to index 0 by now, and an index past the end changes nothing.
    RemoveFriendLine(&list, 5);
    EXPECT_EQ(list.count, 1);
    EXPECT_STREQ(list.lines[0], "Ann");
    EXPECT_FALSE(IsFriendName(&list, "Fred"));
    ReleaseFriendList(&list);
}

TEST(FriendsTest, FriendsAmongPlayersAreNamedPlain) {
    FriendList list = ListOf("fred\n[ABC]*\n");
    PtrVector<PlayerEntry> players(4);
    infopairs::FillPlayers(&players, {"Bob", "\xC6red", "[ABC]Zed", "Carl"});
    char names[64];
    // The names written are the players' own in plain characters, not the list's lines: "fred"
    // matches, "Fred" is shown.
    EXPECT_EQ(FriendsAmong(&list, &players, names, sizeof names), 2);
    EXPECT_STREQ(names, "Fred, [ABC]Zed");
    char small[6];
    // Six bytes hold five characters and the terminator. The text is cut, but the count still
    // covers both friends.
    EXPECT_EQ(FriendsAmong(&list, &players, small, sizeof small), 2);
    EXPECT_STREQ(small, "Fred,");
    ReleaseFriendList(&list);
}

// The last address byte tells one test server from another; the remaining fields are fixed so the
// expected texts stay predictable.
FriendSighting Seen(const char* name, const char* host, uint8_t last) {
    FriendSighting s{};
    snprintf(s.name, sizeof s.name, "%s", name);
    snprintf(s.host, sizeof s.host, "%s", host);
    snprintf(s.map, sizeof s.map, "q2dm1");
    s.server.family = ADDRESS_IPV4;
    s.server.ip[0] = 127;
    s.server.ip[3] = last;
    s.server.port = 27910;
    s.players = 7;
    s.maxclients = 16;
    return s;
}

TEST(FriendsTest, TheWatchTellsTheNewlySeen) {
    FriendWatch watch{};
    FriendNotice notice{};
    FriendSighting first[] = {Seen("Fred", "Arena", 1)};
    ASSERT_TRUE(WatchFriends(&watch, first, 1, &notice));
    EXPECT_EQ(notice.newCount, 1);
    EXPECT_STREQ(notice.summary, "Fred is playing on Arena (q2dm1, 7 of 16)");

    ASSERT_TRUE(WatchFriends(&watch, first, 1, &notice));
    EXPECT_EQ(notice.newCount, 0) << "seen at the refresh before";

    FriendSighting more[] = {Seen("Fred", "Arena", 1), Seen("Ann", "Base", 2), Seen("Bob", "Base", 2),
                             Seen("Carl", "Base", 2), Seen("Fred", "Base", 2)};
    ASSERT_TRUE(WatchFriends(&watch, more, 5, &notice));
    // Of five sightings only Fred on Arena was there before. Fred on Base is new, since a known
    // name on another server counts again.
    EXPECT_EQ(notice.newCount, 4);
    EXPECT_STREQ(notice.summary, "Ann, Bob and 2 more friends are playing");
    EXPECT_EQ(std::string(notice.body),
              "Ann on Base (q2dm1, 7 of 16)\nBob on Base (q2dm1, 7 of 16)\nCarl on Base (q2dm1, 7 of 16)\n"
              "Fred on Base (q2dm1, 7 of 16)");

    // An empty refresh is still a refresh: it replaces the remembered sightings, which makes Ann
    // and Bob new in the next call.
    ASSERT_TRUE(WatchFriends(&watch, nullptr, 0, &notice));
    EXPECT_EQ(notice.newCount, 0);
    FriendSighting back[] = {Seen("Ann", "Base", 2), Seen("Bob", "Base", 2)};
    ASSERT_TRUE(WatchFriends(&watch, back, 2, &notice));
    EXPECT_EQ(notice.newCount, 2) << "gone for a refresh, so seen anew";
    EXPECT_STREQ(notice.summary, "Ann and Bob are playing");
    ReleaseFriendWatch(&watch);
}

}  // namespace
