// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd in both families: on one port it answers IPv4 and IPv6 peers, logs
// an IPv6 one as "[v6]:port" and still prints its one "socket = " line;
// when its IPv6 socket can't be made or bound it says so once on standard
// error and serves IPv4 as ever.
#include "decoydprocess.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace decoydtest;
using testsupport::Child;
using testsupport::Udp;

namespace {

// How many times text occurs in out.
int Occurrences(const std::string& out, const std::string& text) {
    int count = 0;
    // The search resumes one character after each match began, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) count++;
    return count;
}

TEST(BothFamilies, AnIPv6PeerIsAnsweredAndLoggedInBracketsBesideAnIPv4One) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {std::to_string(port)}));
    Udp client6(0, AF_INET6);
    Udp client4;
    std::string received;
    ASSERT_TRUE(client6.SendTo(port, StatusQuery));
    ASSERT_TRUE(client6.Receive(received, 5000));
    EXPECT_EQ(received, StatusReply);
    // Sent only once the IPv6 client has its reply, which fixes the order of the two log lines
    // compared below.
    ASSERT_TRUE(client4.SendTo(port, InfoQuery));
    ASSERT_TRUE(client4.Receive(received, 5000));
    EXPECT_EQ(received, InfoReply);
    // A reply in hand doesn't prove that its log line has arrived, so the test waits for the last
    // expected line before taking the whole output.
    ASSERT_TRUE(decoyd.WaitForStdout(LogLine(client4.Port(), Marker + "info 34"), 5000));
    std::string out = decoyd.Stdout();
    // Checked first because substr throws when it is given npos as its start.
    ASSERT_NE(SocketLineEnd(out), std::string::npos) << out;
    // Compares everything after the socket line, so an extra or repeated log line fails as well.
    EXPECT_EQ(out.substr(SocketLineEnd(out)), "[::1]:" + std::to_string(client6.Port()) + ": '" + Marker +
                                                  "status'\n" + LogLine(client4.Port(), Marker + "info 34"));
    EXPECT_EQ(Occurrences(out, "socket = "), 1) << "the IPv4 socket's line alone";
    EXPECT_EQ(decoyd.Stderr(), "");
}

// Each row makes the IPv6 side fail at a different step, socket() or bind(), and then expects the
// same IPv4 service; only the message on standard error differs.
TEST(BothFamilies, WithoutItsIPv6SocketItSaysSoOnceAndServesIPv4) {
    struct Case {
        const char* name;
        const char* program;
        bool takeIPv6Port;  // a socket of the test's holds the port on ::1
        const char* said;
    } cases[] = {
        {"no IPv6 socket (the socket layer's seam)", "tests/fakeserver/decoyd_failipv6socket", false,
         "decoyd: serving IPv4 alone: IPv6 socket(): Address family not supported by protocol\n"},
        {"the IPv6 port is taken", "decoyd", true, "decoyd: serving IPv4 alone: IPv6 bind(): Address already in use\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.takeIPv6Port) {
            if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) {
                std::cout << "[  SKIPPED ] " << c.name << ": " << why << "\n";
                // Leaves out this row alone: GTEST_SKIP would return from the whole test. The row
                // using the seam needs no IPv6 loopback, so it runs regardless.
                continue;
            }
        }
        unsigned short port = testsupport::FreeUdpPort();
        // Declared outside the if so that the socket keeps the port until the end of this round,
        // while decoyd starts and serves.
        std::unique_ptr<Udp> taken;
        if (c.takeIPv6Port) {
            taken = std::make_unique<Udp>(port, AF_INET6);
            // Makes sure the test's socket really holds this port; on another one, decoyd's IPv6
            // bind would have nothing to collide with.
            ASSERT_EQ(taken->Port(), port);
        }
        Child decoyd;
        ASSERT_TRUE(decoyd.Start({testsupport::BuiltProgram(c.program), std::to_string(port)}));
        ASSERT_TRUE(decoyd.WaitForStdout("socket = ", 30000));
        Udp client;
        std::string received;
        ASSERT_TRUE(client.SendTo(port, StatusQuery));
        ASSERT_TRUE(client.Receive(received, 5000));
        EXPECT_EQ(received, StatusReply);
        ASSERT_TRUE(decoyd.WaitForStdout(LogLine(client.Port(), Marker + "status"), 5000));
        std::string out = decoyd.Stdout();
        ASSERT_NE(SocketLineEnd(out), std::string::npos) << out;
        EXPECT_EQ(out.substr(SocketLineEnd(out)), LogLine(client.Port(), Marker + "status"));
        // An exact match of all of standard error, taken after a datagram was served: a second
        // notice or any other message would fail it.
        EXPECT_EQ(decoyd.Stderr(), c.said);
        EXPECT_EQ(decoyd.Wait(50), -1) << "decoyd still serves";
    }
}

}  // namespace
