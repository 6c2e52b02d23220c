// SPDX-License-Identifier: GPL-2.0-or-later
// ServerTable, AddServer and the reply parser: a table of reply texts with
// every resulting field, the case rules of FindInfo, one record per
// reply, and a table that stays whole when any allocation is refused.
#include "core/servertable.h"

#include "kernel/memseam.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <climits>
#include <string>
#include <vector>

struct PtrVectorProbe {
    template <typename T> static void Set(PtrVector<T>& v, int32_t count, int32_t capacity) {
        v.count = count;
        v.capacity = capacity;
    }
    static void Set(ServerSet& set, int32_t count, int32_t capacity) { Set(set.records, count, capacity); }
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

// A parser text of exactly 2047 characters, most of them the host name.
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
        // No player field of these cases really reads "Unknow": it stands for a missing one.
        auto lacks = [](const std::string& field) { return field.empty() || field == "Unknow"; };
        uint8_t missing = record->players->At(i)->missing;
        EXPECT_EQ((missing & MISSING_NAME) != 0, lacks(c.players[i].name));
        EXPECT_EQ((missing & MISSING_FRAGS) != 0, lacks(c.players[i].frags));
        EXPECT_EQ((missing & MISSING_PLAYER_PING) != 0, lacks(c.players[i].ping));
    }
    EXPECT_EQ(Show(record->host), c.host);
    EXPECT_EQ(Show(record->map), c.map);
    EXPECT_EQ(Show(record->users), c.users);
    EXPECT_EQ((record->missing & MISSING_HOST) != 0, FindInfo(record->info, "hostname") == INT_MAX);
    EXPECT_EQ((record->missing & MISSING_MAP) != 0, FindInfo(record->info, "mapname") == INT_MAX);
}

class ServerTableTest : public testing::Test {
protected:
    void SetUp() override { ServerTable.Clear(); }
    void TearDown() override { ServerTable.Clear(); }
};

const ServerAddress Source = ServerAddressV4(htonl(0x0A000007), htons(27910));  // 10.0.0.7:27910
const std::string SourceLine = "10.0.0.7\n";

// A case's text as the datagram that makes it: what follows the address line.
int32_t AddDatagramOf(const std::string& text, ServerAddress source = Source, int32_t pingMs = -1) {
    std::string bytes = text.substr(SourceLine.size());
    return AddServer(bytes.data(), bytes.size(), source, pingMs);
}

TEST_F(ServerTableTest, EveryReplyTextGivesItsFields) {
    for (const ReplyCase& c : ReplyCases) {
        SCOPED_TRACE(c.name);
        ServerTable.Clear();

        std::string parsedCopy = c.text;
        PtrVector<InfoPair> info(20);
        PtrVector<PlayerEntry> players(16);
        EXPECT_EQ(ParseStatusReply(parsedCopy.data(), &info, &players), c.parsed);

        // The texts that begin with a sender's line are also the datagrams of 10.0.0.7.
        if (c.text.compare(0, SourceLine.size(), SourceLine) != 0) continue;
        EXPECT_EQ(AddDatagramOf(c.text), 0);
        ASSERT_EQ(ServerTable.Count(), 1);
        ExpectRecord(ServerTable.At(0), c);
        EXPECT_EQ(ServerTable.At(0)->address, Source);
        // It is one block: its vectors, pairs, entries and texts lie after
        // the record, the Users text last.
        const ServerRecord* record = ServerTable.At(0);
        EXPECT_EQ(record->oneBlock, 1);
        auto inBlock = [record](const void* at) {
            return static_cast<const char*>(at) > reinterpret_cast<const char*>(record) && at < record->users;
        };
        EXPECT_TRUE(inBlock(record->info) && inBlock(record->players));
        for (int32_t i = 0; i < record->info->Count(); i++) {
            const InfoPair* pair = record->info->At(i);
            EXPECT_TRUE(inBlock(pair) && inBlock(pair->value)) << i;
        }
        for (int32_t i = 0; i < record->players->Count(); i++) {
            const PlayerEntry* entry = record->players->At(i);
            EXPECT_TRUE(inBlock(entry) && inBlock(entry->name) && inBlock(entry->frags) && inBlock(entry->ping)) << i;
        }
        EXPECT_TRUE(inBlock(record->pingText) && inBlock(record->addressText));
        EXPECT_STREQ(record->addressText, "10.0.0.7:27910");
    }
}

// What a record shows of its server, in both families: the Address cell
// as the games write it, and the "ip-address" line (an IPv4 address alone,
// as always; an IPv6 one with its port, the form q2pro reads).
TEST_F(ServerTableTest, TheAddressCellAndIpAddressLineInBothFamilies) {
    struct {
        const char* source;
        const char* cell;
        const char* ipAddress;
    } cases[] = {
        {"127.0.0.1:27911", "127.0.0.1:27911", "127.0.0.1"},
        {"[::1]:27911", "[::1]:27911", "[::1]:27911"},
        {"[2001:DB8:0::7]:27910", "[2001:db8::7]:27910", "[2001:db8::7]:27910"},
        {"[::ffff:10.0.0.7]:27910", "10.0.0.7:27910", "10.0.0.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ServerTable.Clear();
        AddressText parsed;
        ASSERT_EQ(ParseAddressText(c.source, strlen(c.source), 0, 0, &parsed), ADDRESS_TEXT_NUMERIC);
        std::string reply = Print + "\n\\hostname\\Arena\n";
        EXPECT_EQ(AddServer(reply.data(), reply.size(), parsed.address, 5), 0);
        ASSERT_EQ(ServerTable.Count(), 1);
        EXPECT_STREQ(ServerTable.At(0)->addressText, c.cell);
        ASSERT_GE(ServerTable.At(0)->info->Count(), 1);
        EXPECT_STREQ(ServerTable.At(0)->info->At(0)->value, c.ipAddress);
    }
}

// The keys nearly every server sends are kept once for all records, byte
// for byte; any other key, one in another case among them, is the
// record's own copy.
TEST_F(ServerTableTest, CommonKeysAreSharedAndOthersCopied) {
    std::string reply = Print + "\n\\hostname\\A\\mapname\\base1\\HostName\\B\\mod\\ctf\n";
    ServerAddress other = ServerAddressV4(ServerAddressIPv4(Source), htons(27920));
    ASSERT_EQ(AddServer(reply.data(), reply.size(), Source, -1), 0);
    ASSERT_EQ(AddServer(reply.data(), reply.size(), other, -1), 1);
    const PtrVector<InfoPair>* first = ServerTable.At(0)->info;
    const PtrVector<InfoPair>* second = ServerTable.At(1)->info;
    ASSERT_EQ(first->Count(), 5);
    const bool shared[] = {true, true, true, false, false};  // ip-address, hostname, mapname, HostName, mod
    for (int32_t i = 0; i < first->Count(); i++) {
        SCOPED_TRACE(first->At(i)->key);
        EXPECT_STREQ(first->At(i)->key, second->At(i)->key);
        EXPECT_EQ(first->At(i)->key == second->At(i)->key, shared[i]);
        EXPECT_NE(first->At(i)->value, second->At(i)->value);
    }
}

// The bytes are read up to their first NUL, as the text they always were,
// and a reply longer than the parser's text is cut to fit it.
TEST_F(ServerTableTest, TheReplysBytesAreReadUpToTheirFirstNul) {
    const char withNul[] = "\n\\hostname\\A\0\\mapname\\B\n";
    std::string bytes = Print + std::string(withNul, sizeof withNul - 1);
    EXPECT_EQ(AddServer(bytes.data(), bytes.size(), Source, 7), 0);
    EXPECT_STREQ(ServerTable.At(0)->host, "A");
    EXPECT_STREQ(ServerTable.At(0)->map, "Unknow");
    EXPECT_STREQ(ServerTable.At(0)->pingText, "7");
    std::string longest = Print + "\n\\hostname\\" + std::string(4000, 'x');
    EXPECT_EQ(AddServer(longest.data(), longest.size(), Source, -1), 0) << "the same server's record again";
    ASSERT_EQ(ServerTable.Count(), 1);
    EXPECT_EQ(strlen(ServerTable.At(0)->host), 2047 - SourceLine.size() - Print.size() - 1 - 10);
}

// Quake's bytes reach every text of the record plain, one character for
// each; the bytes the game draws green stay beside Host, Map and each
// name, and only where there are any.
struct QuakeTextCase {
    const char* name;
    std::string host, map, player;  // as sent
    const char* plainHost;
    const char* plainMap;
    const char* plainPlayer;
};

TEST_F(ServerTableTest, QuakesTextIsMadePlainAndItsGreenKept) {
    const QuakeTextCase cases[] = {
        {"green [Bot] among plain text", "\xDB\xC2\xEF\xF4\xDD Arena", "q2dm1", "\x90x\x91\xC6red", "[Bot] Arena", "q2dm1",
         "[x]Fred"},
        {"only high-bit bytes", "\xC1\xC2\xC3", "\xE2\xE1\xF3\xE5\xB1", "\xE2\xEF\xE2", "ABC", "base1", "bob"},
        {"only bytes below 32", "\x01\x02\x10\x11\x1F", "\x05", "\x1E", "..[].", ".", "."},
        {"all 0xFF", "\xFF\xFF", "\xFF", "\xFF\xFF\xFF", "..", ".", "..."},
        {"plain text keeps no bytes", "Arena", "base1", "Fred", "Arena", "base1", "Fred"},
    };
    for (const QuakeTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerTable.Clear();
        std::string reply = Print + "\n\\hostname\\" + c.host + "\\mapname\\" + c.map + "\\x\\" + c.host + "\n0 5 \"" +
                            c.player + "\"\n";
        ASSERT_EQ(AddServer(reply.data(), reply.size(), Source, 5), 0);
        const ServerRecord* record = ServerTable.At(0);
        EXPECT_STREQ(record->host, c.plainHost);
        EXPECT_STREQ(record->map, c.plainMap);
        ASSERT_EQ(record->players->Count(), 1);
        EXPECT_STREQ(record->players->At(0)->name, c.plainPlayer);
        EXPECT_STREQ(record->info->At(3)->value, c.plainHost) << "every pair's value is plain";
        auto kept = [](const char* bytes) { return bytes ? std::string(bytes) : std::string("none"); };
        auto green = [](const std::string& sent) {
            for (char b : sent)
                if ((unsigned char)b & 0x80) return sent;
            return std::string("none");
        };
        EXPECT_EQ(kept(HostBytes(record)), green(c.host));
        EXPECT_EQ(kept(MapBytes(record)), green(c.map));
        EXPECT_EQ(kept(NameBytes(record->players->At(0))), green(c.player));
    }
}

// A host of 255 bytes with no NUL after them (the reply ends there) is
// read whole and plain.
TEST_F(ServerTableTest, AHostOf255HighBitBytesWithNoNul) {
    std::string reply = Print + "\n\\hostname\\" + std::string(255, '\xC8');
    ASSERT_EQ(AddServer(reply.data(), reply.size(), Source, 5), 0);
    EXPECT_EQ(std::string(ServerTable.At(0)->host), std::string(255, 'H'));
    EXPECT_EQ(std::string(HostBytes(ServerTable.At(0))), std::string(255, '\xC8'));
}

TEST_F(ServerTableTest, EveryReplyIsOneRecordAndARefreshStartsAgainAtZero) {
    std::string reply = Print + "\n\\hostname\\A\n";
    ServerAddress other = ServerAddressV4(ServerAddressIPv4(Source), htons(27920));
    EXPECT_EQ(AddServer(reply.data(), reply.size(), Source, -1), 0);
    EXPECT_EQ(AddServer(reply.data(), reply.size(), other, -1), 1);
    ASSERT_EQ(ServerTable.Count(), 2);
    EXPECT_EQ(ServerTable.At(0)->address, Source);
    EXPECT_EQ(ServerTable.At(1)->address, other);

    ServerTable.Clear();
    EXPECT_EQ(AddServer("", 0, other, -1), 0);
    EXPECT_EQ(ServerTable.At(0)->address, other);
    EXPECT_STREQ(ServerTable.At(0)->info->At(0)->value, "10.0.0.7");
}

// A server's later reply takes the place of its record, and the record it
// replaced is the caller's until nothing points at it; records removed
// leave the others found by their server, in their order.
TEST_F(ServerTableTest, ALaterReplyReplacesTheServersRecordAndRemovalsKeepTheOthersFound) {
    auto reply = [](const std::string& host) { return Print + "\n\\hostname\\" + host + "\n"; };
    auto server = [](int i) { return ServerAddressV4(htonl(0x0A000000u + (uint32_t)i), htons(27910)); };
    const int count = 300;  // the index grows several times
    for (int i = 0; i < count; i++) {
        std::string text = reply("s" + std::to_string(i));
        ASSERT_EQ(AddServer(text.data(), text.size(), server(i), i), i);
    }
    BeginServerRefresh();
    std::string again = reply("renamed");
    ServerRecord* replaced = nullptr;
    ServerRecord* before = ServerTable.At(7);
    EXPECT_EQ(AddServer(again.data(), again.size(), server(7), 40, &replaced), 7);
    EXPECT_EQ(replaced, before);
    EXPECT_STREQ(replaced->host, "s7") << "given back whole";
    ReleaseElement(replaced);
    EXPECT_STREQ(ServerTable.Find(server(7))->host, "renamed");
    EXPECT_EQ(ServerTable.Find(server(7))->heard, 1);
    EXPECT_EQ(ServerTable.Find(server(8))->heard, 0);
    EXPECT_EQ(ServerTable.Count(), count);

    // A reply memory could not complete leaves the record it would replace.
    std::string third = reply("third");
    for (int refused = 0; refused <= 8; refused++) {
        std::string host = ServerTable.Find(server(7))->host;
        MemFailAfter(refused);
        int32_t index = AddServer(third.data(), third.size(), server(7), 5);
        MemFailAfter(-1);
        EXPECT_EQ(ServerTable.Find(server(7))->host, index == INT_MAX ? host : "third") << refused;
    }

    MarkServerSilent(ServerTable.Find(server(8)));
    EXPECT_EQ(ServerTable.Find(server(8))->missed, 1);
    EXPECT_EQ(ServerTable.Find(server(8))->facts.ping, -1);
    EXPECT_STREQ(PingCellText(ServerTable.Find(server(8))), "no answer");
    EXPECT_STREQ(PingCellText(ServerTable.Find(server(9))), "9");

    ServerTable.Retain([](ServerRecord* record) { return (ntohl(ServerAddressIPv4(record->address)) & 0xFFFFFF) % 3 != 0; });
    for (int i = 0; i < count; i++) {
        const ServerRecord* record = ServerTable.Find(server(i));
        if (i % 3 == 0) EXPECT_EQ(record, nullptr) << i;
        else ASSERT_NE(record, nullptr) << i;
    }
    EXPECT_EQ(ServerTable.Count(), count - count / 3);
    EXPECT_EQ(ServerTable.At(0)->address, server(1)) << "the others keep their order";
    std::string back = reply("back");
    int32_t backIndex = AddServer(back.data(), back.size(), server(0), -1);
    EXPECT_EQ(backIndex, ServerTable.Count() - 1) << "a new record again";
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

// Each allocation of AddServer is refused in turn: the record's one block
// (the record with its vectors, pairs, entries and texts) and the table's
// slots as they grow. The table never holds a half-made record: either the
// server has none and no row is given, or its record is all the reply
// said; and Clear releases everything (the address sanitizer build checks
// for leaks).
TEST_F(ServerTableTest, RunningOutOfMemoryLeavesTheTableWhole) {
    const ReplyCase& full = ReplyCases[0];
    bool completedWithoutFailure = false;
    int refused = 0;
    for (int n = 0; n < 256 && !completedWithoutFailure; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        ServerTable.Clear();
        MemFailAfter(n);
        int32_t index = AddDatagramOf(full.text);
        completedWithoutFailure = MemFailPending();
        MemFailAfter(-1);
        if (completedWithoutFailure) break;
        refused++;
        if (ServerTable.Count() == 0) {
            EXPECT_EQ(index, INT_MAX);
            continue;
        }
        ASSERT_EQ(ServerTable.Count(), 1);
        EXPECT_EQ(index, 0);
        ExpectRecord(ServerTable.At(0), full);
    }
    EXPECT_TRUE(completedWithoutFailure) << "AddServer needs more allocations than the loop tries";
    EXPECT_GE(refused, 2) << "the record's block and the table's first slots";
    ExpectRecord(ServerTable.At(0), full);
}

TEST_F(ServerTableTest, AFullTableTakesNoRecordAndLosesNone) {
    PtrVectorProbe::Set(ServerTable, INT_MAX - 3, INT_MAX - 3);  // no room left to grow
    EXPECT_EQ(AddDatagramOf(ReplyCases[0].text), INT_MAX);
    EXPECT_EQ(ServerTable.Count(), INT_MAX - 3);
    PtrVectorProbe::Set(ServerTable, 0, 0);
}

// The one rule for when a server goes: listed while it answered the last
// refresh, greyed once silent, gone after two silent refreshes in a row
// unless kept (a favourite), which stays greyed however long it is silent.
TEST(Silence, AServerGoesAfterTwoSilentRefreshesUnlessKept) {
    struct Case {
        const char* name;
        uint8_t missed;
        bool kept;
        SILENCE fate;
    } cases[] = {
        {"answered", 0, false, SILENCE_LISTED},     {"answered, a favourite", 0, true, SILENCE_LISTED},
        {"one refresh silent", 1, false, SILENCE_GREYED}, {"two refreshes silent", 2, false, SILENCE_GONE},
        {"two, a favourite", 2, true, SILENCE_GREYED},    {"long silent, a favourite", 255, true, SILENCE_GREYED},
        {"long silent", 255, false, SILENCE_GONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerRecord record{};
        record.missed = c.missed;
        EXPECT_EQ(SilenceOf(&record, c.kept), c.fate);
    }
}

// A server never heard from that is listed all the same: its address for
// its host, silent, "no answer" (or "can't be reached") for its Ping.
TEST(Silence, ASilentServersRecordShowsItsAddress) {
    ServerTable.Clear();
    ServerAddress server = ServerAddressV4(htonl(0x0A000001), htons(27911));
    for (bool unreachable : {false, true}) {
        SCOPED_TRACE(unreachable ? "unreachable" : "silent");
        int32_t index = AddSilentServer(server, unreachable);
        ASSERT_NE(index, INT_MAX);
        const ServerRecord* record = ServerTable.At(index);
        EXPECT_STREQ(record->host, "10.0.0.1:27911");
        EXPECT_STREQ(record->map, "");
        EXPECT_EQ(record->heard, 0);
        EXPECT_EQ(record->missed, 1);
        EXPECT_STREQ(PingCellText(record), unreachable ? "can't be reached" : "no answer");
        ServerTable.Clear();
    }
}

}  // namespace
