// SPDX-License-Identifier: GPL-2.0-or-later
// The socket layer on real loopback sockets: the error numbers it reports
// (the library's 10000 plus the BSD number) for every host number it knows,
// real failures, each call failed through the seam, the per-thread error,
// close-on-exec sockets and the byte swap.
#include "sockets/sockets.h"
#include "sockets/sockseam.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::Loopback;

struct ErrorNumber {
    const char* name;
    int host;  // the Linux errno
    int bsd;   // what sock_errno reports, less SOCBASEERR
};

#define ROW(name, number) {#name, name, number}
const ErrorNumber ErrorNumbers[] = {
    // Up to ERANGE the numbers agree, but for EDEADLK: Linux's 11 is EAGAIN.
    ROW(EPERM, 1), ROW(ENOENT, 2), ROW(ESRCH, 3), ROW(EINTR, 4), ROW(EIO, 5), ROW(ENXIO, 6),
    ROW(E2BIG, 7), ROW(ENOEXEC, 8), ROW(EBADF, 9), ROW(ECHILD, 10), ROW(EDEADLK, 11),
    ROW(ENOMEM, 12), ROW(EACCES, 13), ROW(EFAULT, 14), ROW(ENOTBLK, 15), ROW(EBUSY, 16),
    ROW(EEXIST, 17), ROW(EXDEV, 18), ROW(ENODEV, 19), ROW(ENOTDIR, 20), ROW(EISDIR, 21),
    ROW(EINVAL, 22), ROW(ENFILE, 23), ROW(EMFILE, 24), ROW(ENOTTY, 25), ROW(ETXTBSY, 26),
    ROW(EFBIG, 27), ROW(ENOSPC, 28), ROW(ESPIPE, 29), ROW(EROFS, 30), ROW(EMLINK, 31),
    ROW(EPIPE, 32), ROW(EDOM, 33), ROW(ERANGE, 34),
    // Above them the socket and network errors have numbers of their own.
    ROW(EAGAIN, 35), ROW(EINPROGRESS, 36), ROW(EALREADY, 37), ROW(ENOTSOCK, 38),
    ROW(EDESTADDRREQ, 39), ROW(EMSGSIZE, 40), ROW(EPROTOTYPE, 41), ROW(ENOPROTOOPT, 42),
    ROW(EPROTONOSUPPORT, 43), ROW(ESOCKTNOSUPPORT, 44), ROW(EOPNOTSUPP, 45), ROW(EPFNOSUPPORT, 46),
    ROW(EAFNOSUPPORT, 47), ROW(EADDRINUSE, 48), ROW(EADDRNOTAVAIL, 49), ROW(ENETDOWN, 50),
    ROW(ENETUNREACH, 51), ROW(ENETRESET, 52), ROW(ECONNABORTED, 53), ROW(ECONNRESET, 54),
    ROW(ENOBUFS, 55), ROW(EISCONN, 56), ROW(ENOTCONN, 57), ROW(ESHUTDOWN, 58),
    ROW(ETOOMANYREFS, 59), ROW(ETIMEDOUT, 60), ROW(ECONNREFUSED, 61), ROW(ELOOP, 62),
    ROW(ENAMETOOLONG, 63), ROW(EHOSTDOWN, 64), ROW(EHOSTUNREACH, 65), ROW(ENOTEMPTY, 66),
};
#undef ROW

// What the body wrote on the standard error stream.
std::string StderrOf(const std::function<void()>& body) {
    fflush(stderr);
    FILE* captured = tmpfile();
    int saved = dup(STDERR_FILENO);
    dup2(fileno(captured), STDERR_FILENO);
    body();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    rewind(captured);
    for (int c; (c = fgetc(captured)) != EOF;) text += (char)c;
    fclose(captured);
    return text;
}

// A UDP socket bound to 127.0.0.1 at a free port.
int Bound(unsigned short* port = nullptr) {
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, (sockaddr*)&local, sizeof local) < 0) return -1;
    socklen_t length = sizeof local;
    getsockname(s, (sockaddr*)&local, &length);
    if (port) *port = ntohs(local.sin_port);
    return s;
}

// Takes a datagram waiting on s into buffer, past the layer and its seam:
// false when none waits (loopback delivers at once).
bool Waiting(int s, char* buffer, size_t size) {
    return (recvfrom)(s, buffer, size, MSG_DONTWAIT, nullptr, nullptr) >= 0;
}

// The descriptor the next socket would get.
int LowestFree() {
    int next = dup(0);
    close(next);
    return next;
}

class Sockets : public testing::Test {
protected:
    void TearDown() override { SockResetSeams(); }
};

// The seam takes a BSD number and sets the host's errno from it; the layer
// reads that errno back into its numbering. So sock_errno gives the number
// back only when the host-to-BSD map inverts the BSD-to-host one, and
// psock_errno, which describes the host number, shows which one it was.
TEST_F(Sockets, ErrorNumbersMapBothWays) {
    for (const ErrorNumber& e : ErrorNumbers) {
        SCOPED_TRACE(e.name);
        SockFailNext(SOCKSEAM_SOCKET, e.bsd);
        EXPECT_LT(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), 0);
        EXPECT_EQ(sock_errno(), SOCBASEERR + e.bsd);
        EXPECT_EQ(StderrOf([] { psock_errno("socket()"); }), std::string("socket(): ") + strerror(e.host) + "\n");
    }
    EXPECT_EQ(SOCEWOULDBLOCK, 10035) << "the number callers test for";
}

// Failures the system itself gives come out in the library's numbering.
TEST_F(Sockets, RealFailuresGiveTheLibrarysNumbers) {
    unsigned short taken = 0;
    int holder = Bound(&taken);
    ASSERT_GE(holder, 0);
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(s, 0);
    sockaddr_in inUse = Loopback(taken);
    char buffer[16];
    int bad = 1;
    struct Case {
        const char* name;
        std::function<long()> call;
        int error;
    } cases[] = {
        {"bind to a port in use", [&] { return (long)bind(s, (sockaddr*)&inUse, sizeof inUse); }, SOCEADDRINUSE},
        {"receive with nothing waiting", [&] { return (long)recvfrom(holder, buffer, sizeof buffer, MSG_DONTWAIT, nullptr, nullptr); },
         SOCEWOULDBLOCK},
        {"send without an address", [&] { return (long)sendto(s, "x", 1, 0, nullptr, 0); }, SOCBASEERR + 39},
        {"a stream protocol on a datagram socket", [] { return (long)socket(AF_INET, SOCK_DGRAM, IPPROTO_TCP); },
         SOCBASEERR + 43},
        {"an option the socket level lacks", [&] { return (long)setsockopt(s, SOL_SOCKET, 12345, &bad, sizeof bad); },
         SOCBASEERR + 42},
        {"close a descriptor that is no socket", [] { return (long)soclose(-1); }, SOCBASEERR + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.call(), 0);
        EXPECT_EQ(sock_errno(), c.error);
    }
    soclose(s);
    soclose(holder);
}

// Every call the seam reaches fails with -1 and the number given, does
// nothing else (no socket made, no address taken, nothing sent, nothing
// taken off the queue), and goes through again once the failures are
// spent, after as many calls as it was told to skip.
TEST_F(Sockets, EachCallFailsThroughTheSeamAndDoesNothingElse) {
    unsigned short peerPort = 0;
    int peer = Bound(&peerPort);
    ASSERT_GE(peer, 0);
    sockaddr_in toPeer = Loopback(peerPort);
    char buffer[16];
    int lowestFree = -1;
    struct Case {
        const char* name;
        SOCKSEAM call;
        std::function<long(int)> act;             // the call on a fresh socket
        std::function<bool(int)> untouched;       // the socket as it was
    } cases[] = {
        {"socket", SOCKSEAM_SOCKET,
         [](int) {
             int made = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
             if (made >= 0) soclose(made);
             return (long)made;
         },
         [&](int) { return LowestFree() == lowestFree; }},
        {"bind", SOCKSEAM_BIND,
         [](int s) {
             sockaddr_in any = Loopback(0);
             return (long)bind(s, (sockaddr*)&any, sizeof any);
         },
         [](int s) {
             sockaddr_in local{};
             socklen_t length = sizeof local;
             getsockname(s, (sockaddr*)&local, &length);
             return local.sin_port == 0;
         }},
        {"setsockopt", SOCKSEAM_SETSOCKOPT,
         [](int s) {
             int on = 1;
             return (long)setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
         },
         [](int s) {
             int on = -1;
             socklen_t length = sizeof on;
             getsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, &length);
             return on == 0;
         }},
        {"sendto", SOCKSEAM_SENDTO,
         [&](int s) { return (long)sendto(s, "x", 2, 0, (sockaddr*)&toPeer, sizeof toPeer); },
         [&](int) { return !Waiting(peer, buffer, sizeof buffer); }},
        {"recvfrom", SOCKSEAM_RECVFROM,
         [&](int) {
             // Something waits, and the receive would take it.
             int sender = (socket)(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
             (sendto)(sender, "queued", 7, 0, (sockaddr*)&toPeer, sizeof toPeer);
             close(sender);
             return (long)recvfrom(peer, buffer, sizeof buffer, 0, nullptr, nullptr);
         },
         [&](int) { return Waiting(peer, buffer, sizeof buffer) && strcmp(buffer, "queued") == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sockets the cases act on are made past the layer, so that
        // only the call under test meets the seam.
        int s = (socket)(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_GE(s, 0);
        SockFailNext(c.call, 55, 2, 1);  // after one call through, two fail
        EXPECT_GE(c.act(s), 0) << "the skipped call goes through";
        close(s);
        while (Waiting(peer, buffer, sizeof buffer)) {
        }
        s = (socket)(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        lowestFree = LowestFree();
        for (int failure = 0; failure < 2; failure++) {
            EXPECT_EQ(c.act(s), -1);
            EXPECT_EQ(sock_errno(), SOCBASEERR + 55);
            EXPECT_TRUE(c.untouched(s));
        }
        EXPECT_GE(c.act(s), 0) << "the failures are spent";
        close(s);
        while (Waiting(peer, buffer, sizeof buffer)) {
        }
    }
    soclose(peer);
}

TEST_F(Sockets, TheErrorBelongsToTheThreadWhoseCallFailed) {
    SockFailNext(SOCKSEAM_SOCKET, 4);
    EXPECT_LT(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), 0);
    std::thread other([] {
        EXPECT_EQ(sock_errno(), 0) << "nothing failed on this thread";
        SockFailNext(SOCKSEAM_SOCKET, 22);
        EXPECT_LT(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), 0);
        EXPECT_EQ(sock_errno(), SOCEINVAL);
    });
    other.join();
    EXPECT_EQ(sock_errno(), SOCEINTR);
}

// A started game must not inherit the client's query socket.
TEST_F(Sockets, SocketsAreClosedOnExec) {
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(s, 0);
    EXPECT_NE(fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(soclose(s), 0);
}

TEST_F(Sockets, BswapSwapsTheTwoBytes) {
    struct Case {
        unsigned short in, out;
    } cases[] = {{0x6D27, 0x276D}, {0x0000, 0x0000}, {0xFF00, 0x00FF}, {0x1234, 0x3412}};
    for (const Case& c : cases) {
        EXPECT_EQ(bswap(c.in), c.out);
        EXPECT_EQ(bswap(bswap(c.in)), c.in);
    }
    EXPECT_EQ(bswap(27910), htons(27910));
}

}  // namespace
