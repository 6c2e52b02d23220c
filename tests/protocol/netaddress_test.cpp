// SPDX-License-Identifier: GPL-2.0-or-later
// The one address type: every form the parse reads and refuses, the print
// of both families (IPv4 exactly as the lists, the launcher and the
// favourites file have always shown it), the servers' order, and the round
// trip through the socket calls' records.
#include "protocol/netaddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

namespace {

// Kept in network byte order, the order the parse takes its default in and address.port holds, so
// the checks below turn ports back with ntohs before comparing them with plain numbers.
const uint16_t DefaultPort = htons(27910);

// An address of no family prints as an empty text, so comparing this with "" also shows that a
// name or a refused text left no numeric address behind, whatever its port field holds.
std::string Printed(const ServerAddress& address) {
    char text[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(address, text, sizeof text);
    return text;
}

// One row of the parse table. A refused text expects an empty address and host, port 0 and
// portGiven false; a name expects an empty address too, but keeps its port.
struct ParseCase {
    const char* name;
    std::string text;
    unsigned flags;
    int kind;
    const char* address;  // NUMERIC: as printed, with its port
    const char* host;     // NAME: the name; NUMERIC: the host as printed
    unsigned port;        // host order, for NUMERIC and NAME
    bool portGiven;
};

// 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters. The last label is 61 long so that the row adding
// one "d" makes it 62, still within a label's 63, and just the total of 254 is too long. It must
// stand before ParseCases, which keeps a pointer into it: objects of one file are initialized in
// the order they are written.
const std::string Name253 = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                            std::string(61, 'd');

// The close pairs of rows mark the borders. "fe80::1:2791" is one bare address, since 2791 can be
// a group of four hex digits, while "2001:db8::1:27910" is refused, since five digits can't and a
// port after IPv6 needs brackets. The rows with a NUL inside give std::string a length, 10 and 6,
// as a plain literal would end at the NUL and test a shorter, valid text.
const ParseCase ParseCases[] = {
    {"dotted", "10.0.0.1", 0, ADDRESS_TEXT_NUMERIC, "10.0.0.1:27910", "10.0.0.1", 27910, false},
    {"dotted with a port", "10.0.0.1:27911", 0, ADDRESS_TEXT_NUMERIC, "10.0.0.1:27911", "10.0.0.1", 27911, true},
    {"broadcast", "255.255.255.255", 0, ADDRESS_TEXT_NUMERIC, "255.255.255.255:27910", "255.255.255.255", 27910,
     false},
    {"name", "master.q2servers.com", 0, ADDRESS_TEXT_NAME, "", "master.q2servers.com", 27910, false},
    {"name with a port", "q2.example.org:27900", 0, ADDRESS_TEXT_NAME, "", "q2.example.org", 27900, true},
    {"name with an underscore", "lan_box", 0, ADDRESS_TEXT_NAME, "", "lan_box", 27910, false},
    {"name of digits and a letter", "1and1.com", 0, ADDRESS_TEXT_NAME, "", "1and1.com", 27910, false},
    {"the longest name", Name253, 0, ADDRESS_TEXT_NAME, "", Name253.c_str(), 27910, false},
    {"IPv6 in brackets", "[2001:db8::1]", 0, ADDRESS_TEXT_NUMERIC, "[2001:db8::1]:27910", "[2001:db8::1]", 27910,
     false},
    {"IPv6 in brackets with a port", "[::1]:27911", 0, ADDRESS_TEXT_NUMERIC, "[::1]:27911", "[::1]", 27911, true},
    {"bare IPv6", "2001:DB8:0:0:0:0:0:1", 0, ADDRESS_TEXT_NUMERIC, "[2001:db8::1]:27910", "[2001:db8::1]", 27910,
     false},
    {"bare IPv6 whose last group looks like a port", "fe80::1:2791", 0, ADDRESS_TEXT_NUMERIC,
     "[fe80::1:2791]:27910", "[fe80::1:2791]", 27910, false},
    {"IPv4-mapped is IPv4", "[::ffff:10.0.0.9]:27911", 0, ADDRESS_TEXT_NUMERIC, "10.0.0.9:27911", "10.0.0.9", 27911,
     true},
    {"port 0", "10.0.0.1:0", 0, ADDRESS_TEXT_NUMERIC, "10.0.0.1:0", "10.0.0.1", 0, true},
    {"IPv6 port 0", "[::1]:0", 0, ADDRESS_TEXT_NUMERIC, "[::1]:0", "[::1]", 0, true},
    {"bare IPv6 where no port may be", "2001:db8::7", ADDRESS_TEXT_NO_PORT, ADDRESS_TEXT_NUMERIC,
     "[2001:db8::7]:27910", "[2001:db8::7]", 27910, false},
    {"port 65535", "host:65535", 0, ADDRESS_TEXT_NAME, "", "host", 65535, true},
    {"leading zeros in a port", "host:0027910", 0, ADDRESS_TEXT_NAME, "", "host", 27910, true},
    {"no port where none may be", "10.0.0.1", ADDRESS_TEXT_NO_PORT, ADDRESS_TEXT_NUMERIC, "10.0.0.1:27910",
     "10.0.0.1", 27910, false},

    {"port 65536", "host:65536", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"port with a sign", "host:+1", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"negative port", "10.0.0.1:-1", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"empty port", "host:", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"letters after the port", "host:27910x", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"a port past many digits", "host:99999999999999999999", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"a port where none may be", "10.0.0.1:27910", ADDRESS_TEXT_NO_PORT, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"an IPv6 port where none may be", "[::1]:1", ADDRESS_TEXT_NO_PORT, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"IPv6 port 65536", "[::1]:65536", 0, ADDRESS_TEXT_BAD_PORT, "", "", 0, false},
    {"empty", "", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"blank", " ", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"blanks around", " 10.0.0.1 ", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a blank inside", "two words", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"no host", ":27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a name one longer than any", Name253 + "d", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a character no name has", "bad!name", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"short IPv4 form", "127.1", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"hex IPv4 form", "0x7f.1", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"one hex number", "0x7f000001", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"octal IPv4 form", "0177.0.0.1", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"three numbers", "1.2.3", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"five numbers", "1.2.3.4.5", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a number past 255", "10.0.0.256", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"one number", "2130706433", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"bare IPv6 and a port", "2001:db8::1:27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"loopback IPv6 and a port", "::1:27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"two colons of no IPv6 address", "a:b:1", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a zone", "[fe80::1%eth0]:27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a bare zone", "fe80::1%eth0", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"IPv4 in brackets", "[10.0.0.1]:27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"no closing bracket", "[::1:27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"an opening bracket alone", "[::1", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"three colons", ":::", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"two double colons", "1::2::3", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"40 hex digits in brackets", "[" + std::string(40, 'f') + "]", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"40 hex digits in groups", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 0, ADDRESS_TEXT_BAD, "", "", 0,
     false},
    {"text after the bracket", "[::1]x", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"empty brackets", "[]:27910", 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a NUL inside", std::string("10.0.0.1\0x", 10), 0, ADDRESS_TEXT_BAD, "", "", 0, false},
    {"a NUL inside an IPv6 address", std::string("[::1\0]", 6), 0, ADDRESS_TEXT_BAD, "", "", 0, false},
};

// Refused rows go through the same checks as accepted ones, so the parse has to fill in the whole
// result when it fails, not just return the kind. A new row needs its expected fields even for a
// bad text.
TEST(ParseAddressText, Table) {
    for (const ParseCase& c : ParseCases) {
        SCOPED_TRACE(std::string(c.name) + ": '" + c.text + "'");
        AddressText parsed;
        EXPECT_EQ(ParseAddressText(c.text.data(), c.text.size(), DefaultPort, c.flags, &parsed), c.kind);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(Printed(parsed.address), c.address);
        EXPECT_STREQ(parsed.host, c.host);
        EXPECT_EQ(ntohs(parsed.address.port), c.port);
        EXPECT_EQ(parsed.portGiven, c.portGiven);
        // A name has no address until it is looked up, so its family stays 0 while the port is
        // already filled in.
        if (c.kind == ADDRESS_TEXT_NAME) {
            EXPECT_EQ(parsed.address.family, 0);
        }
    }
}

// Only the bytes given are read: the text need not end with a NUL.
TEST(ParseAddressText, ReadsOnlyTheLengthGiven) {
    AddressText parsed;
    EXPECT_EQ(ParseAddressText("10.0.0.1:279109", 14, DefaultPort, 0, &parsed), ADDRESS_TEXT_NUMERIC);
    EXPECT_EQ(Printed(parsed.address), "10.0.0.1:27910");
}

// The return value is held against strlen of the expected text: it counts the characters without
// the closing NUL.
TEST(FormatServerAddress, BothFamiliesAndCutTexts) {
    struct {
        const char* name;
        ServerAddress address;
        const char* text;
        const char* host;
    } cases[] = {
        {"IPv4", ServerAddressV4(htonl(0x0A000007), htons(27910)), "10.0.0.7:27910", "10.0.0.7"},
        {"IPv4, the longest", ServerAddressV4(htonl(0xFFFFFFFF), htons(65535)), "255.255.255.255:65535",
         "255.255.255.255"},
        {"IPv4, zeros", ServerAddressV4(0, 0), "0.0.0.0:0", "0.0.0.0"},
        {"no family", ServerAddress{}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char text[SERVER_ADDRESS_TEXT_SIZE];
        EXPECT_EQ(FormatServerAddress(c.address, text, sizeof text), (int)strlen(c.text));
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(FormatServerHost(c.address, text, sizeof text), (int)strlen(c.host));
        EXPECT_STREQ(text, c.host);
    }
    // IPv6 addresses are made by parsing typed text, so these rows test parse and print together.
    // In the third, two runs of three zero groups are equally long and the first becomes "::". The
    // last is 47 characters: 39 of address, 2 brackets, a colon and 5 digits.
    struct {
        const char* typed;
        const char* text;
    } ipv6[] = {
        {"[2001:0db8:0000:0000:0000:0000:0000:0001]:27910", "[2001:db8::1]:27910"},
        {"[::1]:1", "[::1]:1"},
        {"[fe80:0:0:0:1:0:0:0]:27910", "[fe80::1:0:0:0]:27910"},
        {"[ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe]:65535", "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe]:65535"},
    };
    for (const auto& c : ipv6) {
        SCOPED_TRACE(c.typed);
        AddressText parsed;
        ASSERT_EQ(ParseAddressText(c.typed, strlen(c.typed), 0, 0, &parsed), ADDRESS_TEXT_NUMERIC);
        EXPECT_EQ(Printed(parsed.address), c.text);
    }
    // A text that does not fit is cut at the buffer, with the whole length
    // said, as snprintf says it.
    char small[8];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(FormatServerAddress(ServerAddressV4(htonl(0x0A000007), htons(27910)), small, 6), 14);
    EXPECT_STREQ(small, "10.0.");
    EXPECT_EQ(small[6], 'x');
}

// No family, then IPv4, then IPv6; by the bytes, then the port's number.
TEST(CompareServerAddress, OneOrder) {
    const char* ordered[] = {"9.0.0.1:2", "10.0.0.1:1", "10.0.0.1:256", "10.0.0.2:1", "255.0.0.0:1",
                             "[::1]:1", "[::1]:256", "[2001:db8::1]:1"};
    ServerAddress addresses[9] = {};  // the first of no family
    for (size_t i = 0; i < 8; i++) {
        AddressText parsed;
        ASSERT_EQ(ParseAddressText(ordered[i], strlen(ordered[i]), 0, 0, &parsed), ADDRESS_TEXT_NUMERIC) << ordered[i];
        addresses[i + 1] = parsed.address;
    }
    // All 81 pairs run in both directions, so the sign must turn round when the arguments do, and
    // == must agree with an order of 0. Just the sign of the result is tested, not its size.
    for (size_t i = 0; i < 9; i++)
        for (size_t j = 0; j < 9; j++) {
            SCOPED_TRACE(Printed(addresses[i]) + " against " + Printed(addresses[j]));
            int order = CompareServerAddress(addresses[i], addresses[j]);
            EXPECT_EQ(order < 0, i < j);
            EXPECT_EQ(order == 0, i == j);
            EXPECT_EQ(addresses[i] == addresses[j], i == j);
            // Hashes are compared for equal addresses alone, since different addresses may share
            // one.
            if (i == j) {
                EXPECT_EQ(ServerAddressHash(addresses[i]), ServerAddressHash(addresses[j]));
            }
        }
}

// Whatever lies in the padding byte, equal addresses are equal and hash alike.
TEST(ServerAddress, PaddingIsNoPartOfTheAddress) {
    ServerAddress a = ServerAddressV4(htonl(0x0A000001), htons(27910));
    ServerAddress b;
    // The fill reaches the whole object, and the fields are then set one by one from a, so nothing
    // but padding can differ. A comparison or hash over the raw bytes of the struct would fail
    // here.
    memset(&b, 0xAB, sizeof b);
    b.family = a.family;
    memcpy(b.ip, a.ip, sizeof b.ip);
    b.port = a.port;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(ServerAddressHash(a), ServerAddressHash(b));
    EXPECT_EQ(ServerAddressIPv4(a), htonl(0x0A000001));
    AddressText six;
    ParseAddressText("[::1]", 5, 0, 0, &six);
    // An IPv6 address has no IPv4 form and gives 0.
    EXPECT_EQ(ServerAddressIPv4(six.address), 0u);
}

TEST(ServerAddressSockaddr, RoundTrip) {
    for (const char* text : {"10.0.0.7:27910", "[2001:db8::1]:27911", "[::1]:0", "255.255.255.255:65535"}) {
        SCOPED_TRACE(text);
        AddressText parsed;
        ASSERT_EQ(ParseAddressText(text, strlen(text), 0, 0, &parsed), ADDRESS_TEXT_NUMERIC);
        sockaddr_storage storage;
        socklen_t length = 0;
        ASSERT_TRUE(ServerAddressToSockaddr(parsed.address, &storage, &length));
        bool ipv4 = parsed.address.family == ADDRESS_IPV4;
        EXPECT_EQ(storage.ss_family, ipv4 ? AF_INET : AF_INET6);
        // The length must be that of the family's own record, not of the larger sockaddr_storage
        // it was written into.
        EXPECT_EQ(length, (socklen_t)(ipv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)));
        ServerAddress back;
        ASSERT_TRUE(ServerAddressFromSockaddr(reinterpret_cast<sockaddr*>(&storage), length, &back));
        EXPECT_EQ(Printed(back), text);
        // One byte short of the full record is refused, even though the storage behind it is
        // whole.
        EXPECT_FALSE(ServerAddressFromSockaddr(reinterpret_cast<sockaddr*>(&storage), length - 1, &back));
    }

    // What a dual-stack socket reports of an IPv4 sender is that sender.
    sockaddr_in6 mapped{};
    // The address is mapped, so the sender must come back as plain IPv4 and equal the same server
    // built by ServerAddressV4: 0xC0A80114 is 192.168.1.20. Otherwise one server would count as
    // two.
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = htons(27910);
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:192.168.1.20", &mapped.sin6_addr), 1);
    ServerAddress sender;
    ASSERT_TRUE(ServerAddressFromSockaddr(reinterpret_cast<sockaddr*>(&mapped), sizeof mapped, &sender));
    EXPECT_EQ(sender.family, ADDRESS_IPV4);
    EXPECT_EQ(sender, ServerAddressV4(htonl(0xC0A80114), htons(27910)));

    sockaddr_storage storage;
    // Starts at 1 so that the check for 0 proves the failing call set it.
    socklen_t length = 1;
    EXPECT_FALSE(ServerAddressToSockaddr(ServerAddress{}, &storage, &length));
    EXPECT_EQ(length, 0u);
    // A sockaddr is as long as a sockaddr_in, so the length would pass for IPv4 and it is the
    // family that gets this refused.
    sockaddr local{};
    local.sa_family = AF_UNIX;
    EXPECT_FALSE(ServerAddressFromSockaddr(&local, sizeof local, &sender));
}

}  // namespace
