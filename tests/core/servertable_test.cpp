// SPDX-License-Identifier: GPL-2.0-or-later
// ServerTable, AddServer and the reply parser: a table of reply texts with
// every resulting field, the case rules of FindInfo, one record per
// datagram, and a table that stays whole when any allocation is refused.
#include "core/servertable.h"

#include "kernel/memseam.h"
#include "support/listrecorder.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using listrecorder::Rows;

struct PtrVectorProbe {
    template <typename T> static void Set(PtrVector<T>& v, int32_t count, int32_t capacity) {
        v.count = count;
        v.capacity = capacity;
    }
};

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
struct Player {
    std::string name, frags, ping;
};
using Players = std::vector<Player>;

const std::string Print = "\xff\xff\xff\xffprint";

struct ReplyCase {
    const char* name;
    std::string text;
    int parsed;  // what ParseStatusReply gives
    Pairs info;
    Players players;
    std::string host, map, users;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A DatagramText of exactly 2047 characters, most of them the host name.
std::string LongestText() {
    std::string head = "10.0.0.7\n" + Print + "\n\\hostname\\";
    return head + Repeat('h', 2047 - head.size());
}

const ReplyCase ReplyCases[] = {
    {"full reply with two players",
     "10.0.0.7\n" + Print + "\n\\hostname\\Arena\\mapname\\base1\\maxclients\\8\n10 22 \"Player\"\n-1 50 \"Big Gun\"\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "Arena"}, {"mapname", "base1"}, {"maxclients", "8"}},
     {{"Player", "10", "22"}, {"Big Gun", "-1", "50"}},
     "Arena", "base1", "2/8"},
    {"no player lines",
     "10.0.0.7\n" + Print + "\n\\hostname\\Arena\\mapname\\base1\\maxclients\\8\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "Arena"}, {"mapname", "base1"}, {"maxclients", "8"}},
     {},
     "Arena", "base1", "0/8"},
    {"keys in other cases",
     "10.0.0.7\n" + Print + "\n\\HostName\\Arena\\MAPNAME\\base1\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"HostName", "Arena"}, {"MAPNAME", "base1"}},
     {},
     "Arena", "base1", "0/Unknow"},
    {"a duplicate key: the first value wins, both stay",
     "10.0.0.7\n" + Print + "\n\\hostname\\first\\hostname\\second\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "first"}, {"hostname", "second"}},
     {},
     "first", "Unknow", "0/Unknow"},
    {"an empty value shifts the pairing",
     "10.0.0.7\n" + Print + "\n\\hostname\\\\mapname\\x\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "mapname"}},
     {},
     "mapname", "Unknow", "0/Unknow"},
    {"player line variants",
     "10.0.0.7\n" + Print + "\n\\maxclients\\16\n"
     "7 30 \"Big Gun\"\n"
     "7 30\n"
     "7 30 \"single\n"
     "1 2 \"\"\n"
     " 30 x\n"
     "nospaces\n"
     "3 4 \"a \"b\" c\"\n"
     "\"x y\" 5\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"maxclients", "16"}},
     {{"Big Gun", "7", "30"},
      {"Unknow", "7", "Unknow"},
      {"Unknow", "7", "30"},
      {"", "1", "2"},
      {"Unknow", "", "30"},
      {"Unknow", "Unknow", "Unknow"},
      {"a \"b\" c", "3", "4"},
      {"x y", "\"x", "y\""}},
     "Unknow", "Unknow", "8/16"},
    {"an info reply",
     "127.0.0.1\n\xff\xff\xff\xffinfo\nDecoy Arena   base1  0/8\n",
     1,
     {{"ip-address", "127.0.0.1"}},
     {},
     "Unknow", "Unknow", "0/Unknow"},
    {"carriage returns stay in the lines",
     "10.0.0.7\n" + Print + "\r\n\\hostname\\Arena\\maxclients\\8\r\n10 22 \"P\"\r\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "Arena"}, {"maxclients", "8\r"}},
     {{"P", "10", "22"}},
     "Arena", "Unknow", "1/8\r"},
    {"an empty datagram",
     "10.0.0.7\n",
     0,
     {{"ip-address", "10.0.0.7"}},
     {},
     "Unknow", "Unknow", "0/Unknow"},
    {"the first line alone",
     "10.0.0.7\n" + Print + "\n",
     0,
     {{"ip-address", "10.0.0.7"}},
     {},
     "Unknow", "Unknow", "0/Unknow"},
    {"no text at all", "", 0, {}, {}, "Unknow", "Unknow", "0/Unknow"},
    {"extra text after the players is one more player",
     "10.0.0.7\n" + Print + "\n\\hostname\\A\n1 2 \"p\"\ntrailing words\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "A"}},
     {{"p", "1", "2"}, {"Unknow", "trailing", "Unknow"}},
     "A", "Unknow", "2/Unknow"},
    {"empty lines are skipped and the first line is ignored whatever it holds",
     "\n\n10.0.0.7\n\n\nnot a marker\n\n\\hostname\\A\n\n\n1 2 \"p\"\n\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", "A"}},
     {{"p", "1", "2"}},
     "A", "Unknow", "1/Unknow"},
    {"a 2047-character text is kept whole",
     LongestText(),
     1,
     {{"ip-address", "10.0.0.7"}, {"hostname", LongestText().substr(LongestText().rfind('\\') + 1)}},
     {},
     LongestText().substr(LongestText().rfind('\\') + 1), "Unknow", "0/Unknow"},
    {"player fields over 255 characters are cut to 255",
     "10.0.0.7\n" + Print + "\n\\x\\y\n" + Repeat('1', 300) + " " + Repeat('2', 300) + " \"" + Repeat('n', 300) +
         "\"\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"x", "y"}},
     {{Repeat('n', 255), Repeat('1', 255), Repeat('2', 255)}},
     "Unknow", "Unknow", "1/Unknow"},
    {"a users text over 1023 characters is cut to 1023",
     "10.0.0.7\n" + Print + "\n\\maxclients\\" + Repeat('9', 1500) + "\n",
     1,
     {{"ip-address", "10.0.0.7"}, {"maxclients", Repeat('9', 1500)}},
     {},
     "Unknow", "Unknow", "0/" + Repeat('9', 1021)},
};

std::string Show(const char* text) { return text ? text : "(null)"; }

void ExpectRecord(const ServerRecord* record, const ReplyCase& c) {
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->info->Count(), (int32_t)c.info.size());
    for (int32_t i = 0; i < record->info->Count(); i++) {
        SCOPED_TRACE("pair " + std::to_string(i));
        EXPECT_EQ(Show(record->info->At(i)->key), c.info[i].first);
        EXPECT_EQ(Show(record->info->At(i)->value), c.info[i].second);
    }
    ASSERT_EQ(record->players->Count(), (int32_t)c.players.size());
    for (int32_t i = 0; i < record->players->Count(); i++) {
        SCOPED_TRACE("player " + std::to_string(i));
        EXPECT_EQ(Show(record->players->At(i)->name), c.players[i].name);
        EXPECT_EQ(Show(record->players->At(i)->frags), c.players[i].frags);
        EXPECT_EQ(Show(record->players->At(i)->ping), c.players[i].ping);
    }
    EXPECT_EQ(Show(record->host), c.host);
    EXPECT_EQ(Show(record->map), c.map);
    EXPECT_EQ(Show(record->users), c.users);
}

class ServerTableTest : public testing::Test {
protected:
    void SetUp() override {
        ServerTable.Clear();
        listrecorder::Reset();
    }
    void TearDown() override { ServerTable.Clear(); }
};

TEST_F(ServerTableTest, EveryReplyTextGivesItsFields) {
    for (const ReplyCase& c : ReplyCases) {
        SCOPED_TRACE(c.name);
        ServerTable.Clear();
        listrecorder::Reset();

        std::string parsedCopy = c.text;
        PtrVector<InfoPair> info(20);
        PtrVector<PlayerEntry> players(16);
        EXPECT_EQ(ParseStatusReply(parsedCopy.data(), &info, &players), c.parsed);

        std::string text = c.text;
        AddServer(text.data(), 27910, -1);
        ASSERT_EQ(ServerTable.Count(), 1);
        ExpectRecord(ServerTable.At(0), c);
        EXPECT_EQ(ServerTable.At(0)->port, 27910);
        ASSERT_EQ(Rows.size(), 1u);
        EXPECT_EQ(Rows[0].index, 0);
        EXPECT_TRUE(Rows[0].complete);
        EXPECT_EQ(Rows[0].users, c.users);
    }
}

TEST_F(ServerTableTest, EveryDatagramIsOneRecordAndARefreshStartsAgainAtZero) {
    std::string first = "10.0.0.7\n" + Print + "\n\\hostname\\A\n";
    std::string second = first;
    AddServer(first.data(), 27910, -1);
    AddServer(second.data(), 27920, -1);
    ASSERT_EQ(ServerTable.Count(), 2);
    EXPECT_EQ(ServerTable.At(0)->port, 27910);
    EXPECT_EQ(ServerTable.At(1)->port, 27920);
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0].index, 0);
    EXPECT_EQ(Rows[1].index, 1);

    ServerTable.Clear();
    std::string third = "10.0.0.8\n";
    AddServer(third.data(), 0, -1);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[2].index, 0);
    EXPECT_EQ(ServerTable.At(0)->port, 0);
}

TEST(FindInfo, MatchesKeysIgnoringAsciiCaseOnly) {
    PtrVector<InfoPair> info(20);
    std::string text = "10.0.0.7\n" + Print + "\n\\hostname\\A\\Caf\xc4\\latin\\maxclients\\8\\hostname\\B\n";
    PtrVector<PlayerEntry> players(16);
    ParseStatusReply(text.data(), &info, &players);
    struct Case {
        const char* name;
        const char* key;
        int32_t index;
    } cases[] = {
        {"ip-address like any other key", "ip-address", 0},
        {"exact", "hostname", 1},
        {"upper case finds the first of two", "HOSTNAME", 1},
        {"mixed case", "MaxClients", 3},
        {"bytes beyond ASCII must be equal", "Caf\xc4", 2},
        {"no case folding beyond ASCII", "caf\xe4", INT_MAX},
        {"a prefix is no match", "host", INT_MAX},
        {"a longer key is no match", "hostnames", INT_MAX},
        {"absent", "mapname", INT_MAX},
        {"empty key", "", INT_MAX},
        {"null key", nullptr, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindInfo(&info, c.key), c.index);
    }
    EXPECT_EQ(FindInfo(nullptr, "hostname"), INT_MAX);
}

// Each allocation of AddServer is refused in turn, the record, its vectors
// and their slots, every pair, entry and text: the table never holds a
// half-made element, what it holds is what the reply said, the list texts
// agree with the pairs that were kept, a row is asked for only with all
// three texts, and Clear releases everything (the address sanitizer build
// checks for leaks).
TEST_F(ServerTableTest, RunningOutOfMemoryLeavesTheTableWhole) {
    const ReplyCase& full = ReplyCases[0];
    bool completedWithoutFailure = false;
    int refused = 0;
    for (int n = 0; n < 256 && !completedWithoutFailure; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        ServerTable.Clear();
        listrecorder::Reset();
        std::string text = full.text;
        MemFailAfter(n);
        AddServer(text.data(), 27910, -1);
        completedWithoutFailure = MemFailPending();
        MemFailAfter(-1);
        if (completedWithoutFailure) break;
        refused++;

        ASSERT_LE(ServerTable.Count(), 1);
        if (ServerTable.Count() == 0) {
            EXPECT_TRUE(Rows.empty());
            continue;
        }
        const ServerRecord* record = ServerTable.At(0);
        ASSERT_TRUE(record->info && record->players);
        Pairs pairs;
        for (int32_t i = 0; i < record->info->Count(); i++) {
            const InfoPair* pair = record->info->At(i);
            ASSERT_TRUE(pair && pair->key && pair->value);
            pairs.push_back({pair->key, pair->value});
        }
        EXPECT_TRUE(testsupport::KeptInOrder(pairs, full.info));
        Players players;
        for (int32_t i = 0; i < record->players->Count(); i++) {
            const PlayerEntry* p = record->players->At(i);
            ASSERT_TRUE(p && p->name && p->frags && p->ping);
            players.push_back({p->name, p->frags, p->ping});
        }
        EXPECT_TRUE(testsupport::KeptInOrder(players, full.players, [](const Player& a, const Player& b) {
            return a.name == b.name && a.frags == b.frags && a.ping == b.ping;
        }));

        auto valueOr = [&](const char* key) {
            int32_t index = FindInfo(record->info, key);
            return index == INT_MAX ? std::string("Unknow") : std::string(record->info->At(index)->value);
        };
        EXPECT_TRUE(!record->host || record->host == valueOr("hostname"));
        EXPECT_TRUE(!record->map || record->map == valueOr("mapname"));
        EXPECT_TRUE(!record->users || record->users == std::to_string(players.size()) + "/" + valueOr("maxclients"));
        EXPECT_TRUE(!record->address || record->address == std::string("10.0.0.7:27910")) << record->address;
        bool listed = record->host && record->map && record->users && record->address && record->pingText;
        EXPECT_EQ(Rows.size(), listed ? 1u : 0u);
    }
    EXPECT_TRUE(completedWithoutFailure) << "AddServer needs more allocations than the loop tries";
    EXPECT_GT(refused, 20) << "every pair, entry and text is an allocation of its own";
    ExpectRecord(ServerTable.At(0), full);
}

TEST_F(ServerTableTest, AFullTableTakesNoRecordAndLosesNone) {
    PtrVectorProbe::Set(ServerTable, INT_MAX - 3, INT_MAX - 3);  // no room left to grow
    std::string text = ReplyCases[0].text;
    AddServer(text.data(), 27910, -1);
    EXPECT_EQ(ServerTable.Count(), INT_MAX - 3);
    EXPECT_TRUE(Rows.empty());
    PtrVectorProbe::Set(ServerTable, 0, 0);
}

}  // namespace
