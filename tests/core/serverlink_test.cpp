// SPDX-License-Identifier: GPL-2.0-or-later
// The quake2:// link's reader: what it takes, with its port, and why it
// refuses what names no server; and the link as a box shows it.
#include "core/serverlink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

namespace {

// Runs link texts through ParseServerLink, ServerOfLink and ShownLinkText and compares the results
// with tables. The first test checks the reason given for each link, and goes on to the parsed
// address and the server's text only where a server was both expected and found. The second checks
// the text made for display, which does not depend on whether the link names a server. Links are
// passed as pointer and length, so a row may hold any byte.
struct LinkCase {
    const char* name;
    std::string link;
    int reason;
    int kind;            // for LINK_SERVER: ADDRESS_TEXT_NUMERIC or ADDRESS_TEXT_NAME
    unsigned port;       // for LINK_SERVER
    const char* server;  // for LINK_SERVER: ServerOfLink
};

TEST(ServerLink, ReadsAServerOrSaysWhyNot) {
    const LinkCase cases[] = {
        {"address and port", "quake2://127.0.0.1:27911", LINK_SERVER, ADDRESS_TEXT_NUMERIC, 27911, "127.0.0.1:27911"},
        {"no port: 27910", "quake2://10.1.2.3", LINK_SERVER, ADDRESS_TEXT_NUMERIC, 27910, "10.1.2.3"},
        {"closing slash", "quake2://q2.example.org:27912/", LINK_SERVER, ADDRESS_TEXT_NAME, 27912,
         "q2.example.org:27912"},
        {"scheme in capitals", "QUAKE2://example.org", LINK_SERVER, ADDRESS_TEXT_NAME, 27910, "example.org"},
        {"IPv6 in brackets, read", "quake2://[::1]:27911", LINK_SERVER, ADDRESS_TEXT_NUMERIC, 27911, "[::1]:27911"},
        {"empty", "quake2://", LINK_NO_HOST, 0, 0, ""},
        {"slash alone", "quake2:///", LINK_NO_HOST, 0, 0, ""},
        {"port 0", "quake2://host:0", LINK_BAD_PORT, 0, 0, ""},
        {"port past 65535", "quake2://host:99999", LINK_BAD_PORT, 0, 0, ""},
        {"port not a number", "quake2://host:x", LINK_BAD_PORT, 0, 0, ""},
        {"a blank", "quake2://a b", LINK_BAD_BYTE, 0, 0, ""},
        {"a path", "quake2://host/../x", LINK_PATH, 0, 0, ""},
        {"a query", "quake2://host?x=1", LINK_PATH, 0, 0, ""},
        {"user and password", "quake2://user:pw@host", LINK_USER, 0, 0, ""},
        {"bracket left open", "quake2://[::1", LINK_BAD_HOST, 0, 0, ""},
        {"bracket left open, port", "quake2://[::1:27910", LINK_BAD_HOST, 0, 0, ""},
        {"bare IPv6 with a port", "quake2://::1:27910", LINK_BAD_HOST, 0, 0, ""},
        {"host of 300 characters", "quake2://" + std::string(300, 'a'), LINK_LONG_HOST, 0, 0, ""},
        {"host of 300 characters, port", "quake2://" + std::string(300, 'a') + ":27910", LINK_LONG_HOST, 0, 0, ""},
        {"not UTF-8", "quake2://h\xff" "st", LINK_BAD_BYTE, 0, 0, ""},
        {"UTF-8 outside ASCII", "quake2://h\xc3\xa9st", LINK_BAD_BYTE, 0, 0, ""},
        {"a NUL byte", std::string("quake2://host\0x", 15), LINK_BAD_BYTE, 0, 0, ""},
        {"javascript", "javascript:alert(1)", LINK_OTHER_SCHEME, 0, 0, ""},
        {"another scheme", "qw://host:27500", LINK_OTHER_SCHEME, 0, 0, ""},
        {"no scheme", "host:27910", LINK_OTHER_SCHEME, 0, 0, ""},
        {"one slash", "quake2:/host", LINK_OTHER_SCHEME, 0, 0, ""},
        {"longer than a link may be", "quake2://" + std::string(SERVER_LINK_LIMIT, 'a'), LINK_TOO_LONG, 0, 0, ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddressText parsed{};
        int reason = ParseServerLink(c.link.data(), c.link.size(), &parsed);
        EXPECT_EQ(reason, c.reason) << c.link;
        // Refused rows hold only zeros and an empty text in the remaining fields, and a wrong
        // reason has already been reported above.
        if (reason != LINK_SERVER || c.reason != LINK_SERVER) continue;
        EXPECT_EQ(parsed.kind, c.kind);
        // The parsed port is in network byte order, the table's in host order.
        EXPECT_EQ(ntohs(parsed.address.port), c.port);
        char server[64];
        ServerOfLink(c.link.data(), c.link.size(), server, sizeof server);
        EXPECT_STREQ(server, c.server);
    }
}

TEST(ServerLink, ShownTextIsCutAndPrintable) {
    struct Case {
        const char* name;
        std::string link;
        // Counts the bytes kept of the link; the three dots come on top of it.
        size_t limit;
        std::string shown;
    } cases[] = {
        {"short, as it is", "quake2://a b", 100, "quake2://a b"},
        {"bytes outside ASCII as ?", std::string("q\0\xff\n", 4), 100, "q???"},
        {"cut, with ...", "quake2://" + std::string(200, 'a'), 100, "quake2://" + std::string(91, 'a') + "..."},
        {"exactly the limit, not cut", std::string(100, 'b'), 100, std::string(100, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[104];
        size_t length = ShownLinkText(c.link.data(), c.link.size(), c.limit, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), c.shown);
        EXPECT_EQ(length, c.shown.size());
    }
}

}  // namespace
