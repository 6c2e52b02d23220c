// SPDX-License-Identifier: GPL-2.0-or-later
// The readers of masters' answers, text lists and bare entry lists, the
// format a body is told by, and the rules and limits of what a source may
// name: tables of bytes in, servers and drop counts out.
#include "protocol/masterwire.h"
#include "core/serverlist.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds master answers, text lists and bare entry lists byte by byte, has the readers fill a
// SERVERLIST from them, and compares the servers kept and the drops counted with tables. Entry
// makes the wire form of one server; Texts and DropsOf turn a filled list into values that can be
// compared whole. Two source filters, one for a remote source and one for a source on loopback,
// decide which addresses are acceptable. Each list starts zeroed, may take several inputs in turn,
// and is released with ListFree. The last tests go below the readers, to the check of a single
// address and to the limits on ports and servers.
const std::string Header = std::string(MASTER_ANSWER, MASTER_ANSWER_LENGTH);
// The same header without its marker, which the readers must accept as well. It is cut from Header
// when the program starts, so it has to stay below Header, and the tables that use either have to
// stay below both.
const std::string Bare = Header.substr(MASTER_MARKER_LENGTH);

std::string Entry(const char* dotted, unsigned port) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    // inet_pton has already stored the address in network order, so its bytes are copied as they
    // lie, on a host of either byte order.
    std::string e(reinterpret_cast<const char*>(&a.s_addr), 4);
    e += (char)(port >> 8);
    e += (char)(port & 0xFF);
    return e;
}

// Keeps the list's order, so comparing the result checks which servers were taken and also that
// they stand in the order they were read.
std::vector<std::string> Texts(const SERVERLIST& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; i++) {
        // The longest text the tables expect, "[2001:db8::1]:27911", has 19 characters. A row with
        // an IPv6 address written out in full would need up to 47 and a larger buffer.
        char text[32];
        FormatServerAddress(list.servers[i], text, sizeof text);
        out.push_back(text);
    }
    return out;
}

using Drops = std::map<LISTDROP, uint32_t>;

// Leaves out reasons with a count of zero, so a table row names only the drops it expects, and a
// drop for any other reason shows up as an extra key and fails the comparison.
Drops DropsOf(const SERVERLIST& list) {
    Drops d;
    for (int r = 0; r < DROP_COUNT; r++)
        if (list.dropped[r]) d[(LISTDROP)r] = list.dropped[r];
    return d;
}

// Kept in network order like the addresses it is compared with. Both filters point at it, so it
// must live as long as they do.
const uint32_t LocalBroadcast = htonl(0xC0A801FFu);  // 192.168.1.255
const SOURCEFILTER Remote = {false, &LocalBroadcast, 1};
// Differs from Remote only in its first field, which lets loopback addresses through.
const SOURCEFILTER OnLoopback = {true, &LocalBroadcast, 1};

struct MasterCase {
    const char* name;
    // Read one after another into the same list, so a server repeated in a later datagram is
    // counted as a repeat.
    std::vector<std::string> datagrams;
    int answers;  // how many of them ParseMasterAnswer takes as answers
    std::vector<std::string> servers;
    Drops drops;
};

const MasterCase MasterCases[] = {
    {"header only", {Header}, 1, {}, {}},
    {"no marker, header only", {Bare}, 1, {}, {}},
    {"one entry", {Header + Entry("10.1.2.3", 27910)}, 1, {"10.1.2.3:27910"}, {}},
    {"one entry without the marker", {Bare + Entry("10.1.2.3", 27911)}, 1, {"10.1.2.3:27911"}, {}},
    {"many entries",
     {Header + Entry("10.0.0.1", 27910) + Entry("10.0.0.2", 27910) + Entry("10.0.0.3", 65535)},
     1,
     {"10.0.0.1:27910", "10.0.0.2:27910", "10.0.0.3:65535"},
     {}},
    {"partial last entry", {Header + Entry("10.0.0.1", 27910) + "\x0a\x00\x00"}, 1, {"10.0.0.1:27910"},
     {{DROP_PARTIAL_ENTRY, 1}}},
    {"several datagrams", {Header + Entry("10.0.0.1", 1), Header + Entry("10.0.0.2", 2)}, 2,
     {"10.0.0.1:1", "10.0.0.2:2"}, {}},
    {"the same server in two datagrams", {Header + Entry("10.0.0.1", 1), Bare + Entry("10.0.0.1", 1)}, 2,
     {"10.0.0.1:1"}, {{DROP_REPEATED, 1}}},
    {"empty datagram", {""}, 0, {}, {}},
    {"a status reply is no answer", {"\xff\xff\xff\xffprint\n\\hostname\\x\n"}, 0, {}, {}},
    {"marker and part of the header", {Header.substr(0, 9)}, 0, {}, {}},
    {"entries that are no game servers",
     {Header + Entry("10.0.0.1", 0) + Entry("0.1.2.3", 1) + Entry("255.255.255.255", 1) + Entry("192.168.1.255", 1) +
      Entry("224.0.0.1", 1) + Entry("239.255.255.250", 1900) + Entry("240.0.0.1", 1) + Entry("169.254.1.1", 1) +
      Entry("127.0.0.1", 27910) + Entry("192.168.1.254", 27910)},
     1,
     {"192.168.1.254:27910"},
     {{DROP_PORT_ZERO, 1},
      {DROP_THIS_NETWORK, 1},
      {DROP_BROADCAST, 2},
      {DROP_MULTICAST, 2},
      {DROP_RESERVED, 1},
      {DROP_LINK_LOCAL, 1},
      {DROP_LOOPBACK, 1}}},
};

TEST(MasterAnswer, Table) {
    for (const MasterCase& c : MasterCases) {
        SCOPED_TRACE(c.name);
        // Zeroed once for each case and not for each datagram, because the reader adds to what the
        // list already holds.
        SERVERLIST list{};
        int answers = 0;
        for (const std::string& d : c.datagrams)
            answers += ParseMasterAnswer(reinterpret_cast<const unsigned char*>(d.data()), d.size(), &list, Remote);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(Texts(list), c.servers);
        EXPECT_EQ(DropsOf(list), c.drops);
        // The checks above are EXPECTs, which do not leave the function, so the list is released
        // even when a case fails.
        ListFree(&list);
    }
}

// Fills a datagram to the limit with whole entries and pads the rest, to show that the last whole
// entry is still read and the tail is counted once.
TEST(MasterAnswer, LargestDatagramIsReadToItsLastWholeEntry) {
    std::string d = Header;
    for (unsigned i = 0; d.size() + MASTER_ENTRY_LENGTH <= MASTER_DATAGRAM_LIMIT; i++) {
        std::string dotted = "10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
                             std::to_string(i & 255);
        d += Entry(dotted.c_str(), 27910);
    }
    d += std::string(MASTER_DATAGRAM_LIMIT - d.size(), '\x0a');  // 5 bytes of a partial entry
    ASSERT_EQ(d.size(), (size_t)MASTER_DATAGRAM_LIMIT);
    SERVERLIST list{};
    ASSERT_EQ(ParseMasterAnswer(reinterpret_cast<const unsigned char*>(d.data()), d.size(), &list, Remote), 1);
    // Integer division leaves the partial entry out of the expected count.
    EXPECT_EQ(list.count, (MASTER_DATAGRAM_LIMIT - MASTER_ANSWER_LENGTH) / MASTER_ENTRY_LENGTH);
    EXPECT_EQ(list.dropped[DROP_PARTIAL_ENTRY], 1u);
    ListFree(&list);
}

// The resolver of the text-list tests: a fixed table of names, one of them
// at an IPv6 address alone.
int TableResolve(void*, const AddressText& parsed, ServerAddress* address) {
    static const std::map<std::string, const char*> names = {
        {"q2.example.org", "10.9.8.7"}, {"lan-box", "192.168.1.20"}, {"v6-box", "[2001:db8::7]"}};
    auto found = names.find(parsed.host);
    // Zero means not found, which the list reader counts as DROP_UNRESOLVED.
    if (found == names.end()) return 0;
    AddressText numeric;
    // The table's addresses carry no port, so the port read from the line is handed on as the
    // default, already in network order: "v6-box:27912" becomes [2001:db8::7]:27912.
    ParseAddressText(found->second, strlen(found->second), parsed.address.port, 0, &numeric);
    *address = numeric.address;
    return 1;
}

struct TextCase {
    const char* name;
    std::string body;
    std::vector<std::string> servers;
    Drops drops;
    // Counted from 1, and 0 when no line was malformed. Lines that can be read but are dropped as
    // unresolved, loopback or repeated leave it at 0.
    uint32_t firstBadLine;
};

// In the row of IPv6 forms, "[::1]:0" counts as port zero and not as loopback, so the port is
// judged first. "2001:db8::1:27910" is a bad line because a bare IPv6 address cannot carry a port,
// and 27910 has one digit too many for a group.
const TextCase TextCases[] = {
    {"empty body", "", {}, {}, 0},
    {"address with and without port", "10.0.0.1\n10.0.0.2:27920\n", {"10.0.0.1:27910", "10.0.0.2:27920"}, {}, 0},
    {"CR LF, no final line end", "10.0.0.1:1\r\n10.0.0.2:2", {"10.0.0.1:1", "10.0.0.2:2"}, {}, 0},
    {"comments and blank lines", "# servers\n; more\n\n   \n\t10.0.0.1 \r\n", {"10.0.0.1:27910"}, {}, 0},
    {"host names resolved", "q2.example.org:27911\nlan-box\n", {"10.9.8.7:27911", "192.168.1.20:27910"}, {}, 0},
    {"a name that is not found", "nowhere.invalid\n10.0.0.1\n", {"10.0.0.1:27910"}, {{DROP_UNRESOLVED, 1}}, 0},
    {"bad lines, counted with their reasons",
     "10.0.0.1\n10.0.0.2:\n10.0.0.3:65536\n10.0.0.4:27a\nhost name\n1.2.3\n:27910\n10.0.0.5:123456\n10.0.0.6:0\n",
     {"10.0.0.1:27910"},
     {{DROP_BAD_PORT, 4}, {DROP_BAD_LINE, 3}, {DROP_PORT_ZERO, 1}},
     2},
    {"a comment marker later in the line is no comment", "10.0.0.1 # x\n", {}, {{DROP_BAD_LINE, 1}}, 1},
    {"a line of 100,000 characters", std::string(100000, 'a') + "\n10.0.0.1\n", {"10.0.0.1:27910"},
     {{DROP_LONG_LINE, 1}}, 1},
    {"a host name one longer than any", std::string(LIST_HOST_LIMIT + 1, 'a') + "\n", {}, {{DROP_BAD_LINE, 1}}, 1},
    {"the longest host name is read", std::string(LIST_HOST_LIMIT, 'a') + ":1\n", {}, {{DROP_UNRESOLVED, 1}}, 0},
    {"loopback from a remote list", "127.0.0.1:27910\n", {}, {{DROP_LOOPBACK, 1}}, 0},
    {"repeats are taken once", "10.0.0.1\n10.0.0.1:27910\n", {"10.0.0.1:27910"}, {{DROP_REPEATED, 1}}, 0},
    {"short and hex IPv4 forms are neither addresses nor names", "127.1\n0x7f.1\n", {}, {{DROP_BAD_LINE, 2}}, 1},
    {"IPv6 addresses in brackets, bare, and through a name",
     "[2001:db8::1]:27911\n2001:db8::2\nv6-box:27912\n", {"[2001:db8::1]:27911", "[2001:db8::2]:27910",
     "[2001:db8::7]:27912"}, {}, 0},
    {"IPv6 forms that name no server",
     "[::1\n[::1]x\n:::\n[::1]:0\n[::1]:65536\n1::2::3\n[fe80::1%eth0]:1\nfe80::1%eth0\n"
     "[0123456789abcdef0123456789abcdef01234567]\n2001:db8::1:27910\n[::1]:27910\n",
     {}, {{DROP_BAD_LINE, 8}, {DROP_BAD_PORT, 1}, {DROP_PORT_ZERO, 1}, {DROP_LOOPBACK, 1}}, 1},
    {"an IPv4-mapped address is that IPv4 address", "[::ffff:10.0.0.9]:27911\n", {"10.0.0.9:27911"}, {}, 0},
};

TEST(TextList, Table) {
    for (const TextCase& c : TextCases) {
        SCOPED_TRACE(c.name);
        SERVERLIST list{};
        // The filter is Remote throughout, which is why the loopback rows expect a drop.
        ParseTextList(c.body.data(), c.body.size(), &list, Remote, TableResolve, nullptr);
        EXPECT_EQ(Texts(list), c.servers);
        EXPECT_EQ(DropsOf(list), c.drops);
        EXPECT_EQ(list.firstBadLine, c.firstBadLine);
        ListFree(&list);
    }
}

// With a null resolver a host name is counted as unresolved, and reading goes on to the numeric
// address after it.
TEST(TextList, WithoutResolverNamesAreNotFound) {
    SERVERLIST list{};
    std::string body = "lan-box\n10.0.0.1\n";
    ParseTextList(body.data(), body.size(), &list, Remote, nullptr, nullptr);
    EXPECT_EQ(Texts(list), std::vector<std::string>{"10.0.0.1:27910"});
    EXPECT_EQ(list.dropped[DROP_UNRESOLVED], 1u);
    ListFree(&list);
}

// Two whole entries and two bytes over: the servers are kept and the tail adds one drop, with no
// header needed in front.
TEST(BinaryList, EntriesAndPartialTail) {
    std::string body = Entry("10.0.0.1", 27910) + Entry("10.0.0.2", 27911) + "\x01\x02";
    SERVERLIST list{};
    ParseBinaryList(reinterpret_cast<const unsigned char*>(body.data()), body.size(), &list, Remote);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"10.0.0.1:27910", "10.0.0.2:27911"}));
    EXPECT_EQ(list.dropped[DROP_PARTIAL_ENTRY], 1u);
    ListFree(&list);
}

// The list's reasons for what the one parse refuses; the forms themselves
// are the parse's own table (tests/protocol/netaddress_test.cpp).
TEST(ListEntry, Table) {
    // The longest text that is still parsed: it is refused as a bad line for its host, while one
    // more character makes it a long line.
    const std::string longest(LIST_HOST_LIMIT + 6, 'a');
    struct {
        std::string text;
        // DROP_COUNT, one past the last reason, stands for an entry that is accepted.
        LISTDROP result;
        int kind;
        const char* host;
        // In host order, and MASTER_PORT where the text gives none. "host:0" is accepted by this
        // parse; port zero is refused later, by the rules for addresses.
        unsigned port;
    } cases[] = {
        {"master.q2servers.com", DROP_COUNT, ADDRESS_TEXT_NAME, "master.q2servers.com", MASTER_PORT},
        {"10.0.0.1:27901", DROP_COUNT, ADDRESS_TEXT_NUMERIC, "10.0.0.1", 27901},
        {"[::1]:27901", DROP_COUNT, ADDRESS_TEXT_NUMERIC, "[::1]", 27901},
        {"host:0", DROP_COUNT, ADDRESS_TEXT_NAME, "host", 0},
        {"host:65536", DROP_BAD_PORT, ADDRESS_TEXT_BAD_PORT, "", 0},
        {"host:", DROP_BAD_PORT, ADDRESS_TEXT_BAD_PORT, "", 0},
        {"host:-1", DROP_BAD_PORT, ADDRESS_TEXT_BAD_PORT, "", 0},
        {":27900", DROP_BAD_LINE, ADDRESS_TEXT_BAD, "", 0},
        {"two words", DROP_BAD_LINE, ADDRESS_TEXT_BAD, "", 0},
        {"a:b:1", DROP_BAD_LINE, ADDRESS_TEXT_BAD, "", 0},  // two colons: an IPv6 address or nothing
        {longest, DROP_BAD_LINE, ADDRESS_TEXT_BAD, "", 0},
        {longest + "a", DROP_LONG_LINE, ADDRESS_TEXT_BAD, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Not initialised, because the checks below read kind, host and port for refused texts
        // too: the parse has to set them in either case.
        AddressText parsed;
        EXPECT_EQ(ParseListEntry(c.text.data(), c.text.size(), MASTER_PORT, &parsed), c.result);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_STREQ(parsed.host, c.host);
        EXPECT_EQ(ntohs(parsed.address.port), c.port);
    }
}

TEST(ServerListUrl, Schemes) {
    for (const char* good : {"http://q2servers.com/?raw=2", "HTTPS://lists.example.org/", "file:///home/me/list"})
        EXPECT_TRUE(IsServerListUrl(good)) << good;
    for (const char* bad : {"ftp://example.org/list", "http://", "q2servers.com", "", "file:/x"})
        EXPECT_FALSE(IsServerListUrl(bad)) << bad;
}

struct FormatCase {
    const char* name;
    std::string body;
    LISTFORMAT format;
    size_t servers;
};

// Bare entries are recognised only when the size is a multiple of 6 and the bytes are not plain
// text. The text with a NUL is 10 bytes long, so it fits neither form and stays unknown.
const FormatCase FormatCases[] = {
    {"empty: a text list of nothing", "", LIST_TEXT, 0},
    {"text", "10.0.0.1:27910\r\n", LIST_TEXT, 1},
    {"master answer", Header + Entry("10.0.0.1", 27910), LIST_MASTER, 1},
    {"master answer without marker", Bare + Entry("10.0.0.1", 27910), LIST_MASTER, 1},
    {"bare entries", Entry("10.0.0.1", 27910) + Entry("10.0.0.2", 27910), LIST_BINARY, 2},
    // 49.50.51.52 port 0x3536 is all printable: read as a (bad) text line.
    {"bare entry of printable bytes", "123456", LIST_TEXT, 0},
    {"binary junk, not a multiple of 6", std::string("\x00\x01\x02\x03\x04\x05\x06", 7), LIST_UNKNOWN, 0},
    {"a NUL in text", std::string("10.0.0.1\n\0", 10), LIST_UNKNOWN, 0},
};

TEST(ListFormat, ToldByContent) {
    for (const FormatCase& c : FormatCases) {
        SCOPED_TRACE(c.name);
        SERVERLIST list{};
        const unsigned char* body = reinterpret_cast<const unsigned char*>(c.body.data());
        // Telling the format and parsing by it are checked on the same bytes, so the two cannot
        // come to disagree unnoticed. A body of unknown format must add no server.
        EXPECT_EQ(TellListFormat(body, c.body.size()), c.format);
        EXPECT_EQ(ParseServerList(body, c.body.size(), &list, Remote, TableResolve, nullptr), c.format);
        EXPECT_EQ((size_t)list.count, c.servers);
        ListFree(&list);
    }
}

struct RuleCase {
    const char* address;  // IPv4 or bare IPv6
    unsigned port;
    LISTDROP remote;    // from a source elsewhere
    LISTDROP loopback;  // from a source on loopback or a file
};

const RuleCase RuleCases[] = {
    {"10.0.0.1", 27910, DROP_COUNT, DROP_COUNT},
    {"10.0.0.1", 0, DROP_PORT_ZERO, DROP_PORT_ZERO},
    {"0.0.0.0", 27910, DROP_THIS_NETWORK, DROP_THIS_NETWORK},
    {"0.255.255.255", 27910, DROP_THIS_NETWORK, DROP_THIS_NETWORK},
    {"1.0.0.0", 27910, DROP_COUNT, DROP_COUNT},
    {"255.255.255.255", 27910, DROP_BROADCAST, DROP_BROADCAST},
    {"192.168.1.255", 27910, DROP_BROADCAST, DROP_BROADCAST},
    {"192.168.2.255", 27910, DROP_COUNT, DROP_COUNT},
    {"223.255.255.254", 27910, DROP_COUNT, DROP_COUNT},
    {"224.0.0.0", 27910, DROP_MULTICAST, DROP_MULTICAST},
    {"239.255.255.255", 27910, DROP_MULTICAST, DROP_MULTICAST},
    {"240.0.0.0", 27910, DROP_RESERVED, DROP_RESERVED},
    {"255.255.255.254", 27910, DROP_RESERVED, DROP_RESERVED},
    {"169.254.0.1", 27910, DROP_LINK_LOCAL, DROP_LINK_LOCAL},
    {"169.253.255.255", 27910, DROP_COUNT, DROP_COUNT},
    {"169.255.0.0", 27910, DROP_COUNT, DROP_COUNT},
    {"127.0.0.1", 27910, DROP_LOOPBACK, DROP_COUNT},
    {"127.255.255.254", 27910, DROP_LOOPBACK, DROP_COUNT},
    {"128.0.0.1", 27910, DROP_COUNT, DROP_COUNT},
    {"2001:db8::1", 27910, DROP_COUNT, DROP_COUNT},
    {"fd77::2", 27910, DROP_COUNT, DROP_COUNT},
    {"2001:db8::1", 0, DROP_PORT_ZERO, DROP_PORT_ZERO},
    {"::", 27910, DROP_THIS_NETWORK, DROP_THIS_NETWORK},
    {"ff02::1", 27910, DROP_MULTICAST, DROP_MULTICAST},
    {"ff00::", 27910, DROP_MULTICAST, DROP_MULTICAST},
    {"feff::1", 27910, DROP_COUNT, DROP_COUNT},
    {"fe80::1", 27910, DROP_LINK_LOCAL, DROP_LINK_LOCAL},
    {"febf:ffff::1", 27910, DROP_LINK_LOCAL, DROP_LINK_LOCAL},
    {"fec0::1", 27910, DROP_COUNT, DROP_COUNT},
    {"::1", 27910, DROP_LOOPBACK, DROP_COUNT},
    {"::2", 27910, DROP_COUNT, DROP_COUNT},
    {"::ffff:127.0.0.1", 27910, DROP_LOOPBACK, DROP_COUNT},  // that IPv4 address
    {"::ffff:224.0.0.1", 27910, DROP_MULTICAST, DROP_MULTICAST},
};

// One table over both families: each IPv6 rule beside its IPv4 one.
TEST(EntryRules, Table) {
    for (const RuleCase& c : RuleCases) {
        // Names the port too, since some addresses stand in the table twice.
        SCOPED_TRACE(std::string(c.address) + " port " + std::to_string(c.port));
        AddressText parsed;
        // The port is passed beside the text, in network order, because the table's addresses hold
        // none. An ASSERT, since without a parsed address the two verdicts below would mean
        // nothing.
        ASSERT_EQ(ParseAddressText(c.address, strlen(c.address), htons((uint16_t)c.port), ADDRESS_TEXT_NO_PORT,
                                   &parsed),
                  ADDRESS_TEXT_NUMERIC);
        EXPECT_EQ(CheckServerAddress(parsed.address, Remote), c.remote);
        EXPECT_EQ(CheckServerAddress(parsed.address, OnLoopback), c.loopback);
    }
}

// Offers ports 1 to 100 of one address: the first 64 are kept and 36 are dropped.
TEST(EntryRules, AtMost64PortsOfOneAddress) {
    SERVERLIST list{};
    for (unsigned port = 1; port <= 100; port++)
        ListAdd(&list, ServerAddressV4(htonl(0x0A000001u), htons((uint16_t)port)), Remote);
    // A second address is still taken after the first has used up its ports, so the limit is
    // counted for each address by itself and the list ends with one server more.
    ListAdd(&list, ServerAddressV4(htonl(0x0A000002u), htons(1)), Remote);
    // Must hold before the list is indexed below.
    ASSERT_EQ(list.count, LIST_PORT_LIMIT + 1);
    EXPECT_EQ(ntohs(list.servers[LIST_PORT_LIMIT - 1].port), LIST_PORT_LIMIT);  // the first 64 kept
    EXPECT_EQ(list.dropped[DROP_TOO_MANY_PORTS], 100u - LIST_PORT_LIMIT);
    ListFree(&list);
}

TEST(EntryRules, AtMost65535ServersOfOneSource) {
    // 100,000 bare entries, 40 ports of each address.
    std::string body;
    for (unsigned i = 0; i < 100000; i++) {
        unsigned host = 0x0A000000u + i / 40;
        std::string dotted = "10." + std::to_string(host >> 16 & 255) + "." + std::to_string(host >> 8 & 255) + "." +
                             std::to_string(host & 255);
        body += Entry(dotted.c_str(), 27910 + i % 40);
    }
    SERVERLIST list{};
    ParseBinaryList(reinterpret_cast<const unsigned char*>(body.data()), body.size(), &list, Remote);
    EXPECT_EQ(list.count, LIST_SERVER_LIMIT);
    // The entries past the limit are still read and counted: 100,000 less 65,535 leaves 34,465
    // drops.
    EXPECT_EQ(list.dropped[DROP_TOO_MANY], 100000u - LIST_SERVER_LIMIT);
    // The servers kept are the first ones read: the last has i = 65534, and 65534 % 40 is 14,
    // which gives port 27924.
    EXPECT_EQ(ntohs(list.servers[LIST_SERVER_LIMIT - 1].port), 27910 + (LIST_SERVER_LIMIT - 1) % 40);
    ListFree(&list);
}

}  // namespace
