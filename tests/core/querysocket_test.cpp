// SPDX-License-Identifier: GPL-2.0-or-later
// The query socket: bound to any port with broadcasts allowed, closed on exec,
// and each failure to open it shown with its error number.
#include "transportfixture.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "kernel/threadseam.h"
#include "resources/ids.h"
#include "sockets/sockets.h"
#include "sockets/sockseam.h"
#include "window/pmtest.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace transporttest;
using testsupport::Udp;

TEST_F(Transport, TheQuerySocketIsBoundToAnyPortWithBroadcastsAllowed) {
    ASSERT_EQ(OpenQuerySocket(), 1);
    ASSERT_GE(QuerySocket, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(QuerySocket, (sockaddr*)&local, &length);
    EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_NE(local.sin_port, 0);
    int broadcast = 0;
    length = sizeof broadcast;
    getsockopt(QuerySocket, SOL_SOCKET, SO_BROADCAST, &broadcast, &length);
    EXPECT_EQ(broadcast, 1);
    EXPECT_TRUE(fcntl(QuerySocket, F_GETFD) & FD_CLOEXEC) << "the game must not inherit it";
    int socketNumber = QuerySocket;
    EXPECT_EQ(CloseTransport(), 1);
    EXPECT_EQ(fcntl(socketNumber, F_GETFD), -1);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, FailuresToOpenTheSocketAreShownWithTheErrorNumber) {
    struct Case {
        const char* name;
        SOCKSEAM call;
        int bsdErrno;
        const char* box;
        bool socketStaysOpen;
    } cases[] = {
        {"socket", SOCKSEAM_SOCKET, 24, "Error: socket() error: 10024", false},
        {"bind", SOCKSEAM_BIND, 48, "Error: bind() error: 10048", true},
        {"broadcast option", SOCKSEAM_SETSOCKOPT, 22, "Error: setsockopt(SO_BROADCAST) error: 10022", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        SockFailNext(c.call, c.bsdErrno);
        EXPECT_EQ(OpenQuerySocket(), 0);
        EXPECT_EQ(Boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(QuerySocket >= 0 && fcntl(QuerySocket, F_GETFD) != -1, c.socketStaysOpen);
        EXPECT_EQ(CloseTransport(), 1);
        EXPECT_EQ(QuerySocket, -1);
    }
}

}  // namespace

namespace {

// A round of IPv6 requests takes an IPv6 socket of its own, IPv6 only and
// closed on exec, never an IPv4 one; without IPv6 there is none to take,
// and the IPv4 rounds go on.
TEST_F(Transport, AnIPv6RoundTakesAnIPv6OnlySocketOfItsOwn) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(OpenQuerySocket(), 1);
    int64_t now = 1000;
    int four = TakeQuerySocket(now, ADDRESS_IPV4);
    int six = TakeQuerySocket(now, ADDRESS_IPV6);
    ASSERT_GT(four, 0);
    ASSERT_GT(six, 0);
    EXPECT_NE(four, six);
    int s = QuerySocketDescriptor(six);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(s, (sockaddr*)&local, &length), 0);
    EXPECT_EQ(local.ss_family, AF_INET6);
    int only = 0;
    length = sizeof only;
    getsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &only, &length);
    EXPECT_EQ(only, 1);
    EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
    // Quiet long enough, each is given again to a round of its own family.
    now += QUERY_SOCKET_QUIET_NS;
    EXPECT_EQ(TakeQuerySocket(now, ADDRESS_IPV6), six);
    EXPECT_EQ(TakeQuerySocket(now, ADDRESS_IPV4), four);
    EXPECT_EQ(CloseTransport(), 1);
    EXPECT_EQ(fcntl(s, F_GETFD), -1) << "closed with the others";

    ASSERT_EQ(OpenQuerySocket(), 1);
    SockFailNext(SOCKSEAM_SOCKET, 47 /* EAFNOSUPPORT */, 1);
    EXPECT_EQ(TakeQuerySocket(now, ADDRESS_IPV6), 0);
    EXPECT_GT(TakeQuerySocket(now, ADDRESS_IPV4), 0);
    EXPECT_TRUE(Boxes.empty()) << "no box for a missing family";
}

}  // namespace
