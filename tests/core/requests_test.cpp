// SPDX-License-Identifier: GPL-2.0-or-later
// The request table: a reply is tied to the request of its socket and
// source, or to that socket's broadcast on its port, once; a reply from a
// socket's round before the present one, or from nobody asked, is tied to
// nothing.
#include "core/requests.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>

namespace {

ServerAddress At(uint32_t host, uint16_t port) { return ServerAddressV4(htonl(host), htons(port)); }

const uint32_t Here = 0x7F000001, Near = 0x0A000002, Lan = 0x0A0000FF;

TEST(Requests, AReplyIsTiedToTheRequestOfItsSocketAndSourceOnce) {
    ForgetAllRequests();
    ForgetRequests(1, 100);
    ForgetRequests(2, 100);
    ASSERT_EQ(NoteRequest(1, {At(Here, 27910), 7, 1000, REQUEST_STATUS, 0, 0, 0}), 1);
    ASSERT_EQ(NoteRequest(2, {At(Here, 27910), 7, 5000, REQUEST_STATUS, 1, 0, 0}), 1);
    ASSERT_EQ(NoteRequest(1, {At(Lan, 27910), 7, 2000, REQUEST_STATUS, 0, 1, 0}), 1);
    struct Case {
        const char* name;
        int socket;
        ServerAddress source;
        int64_t arrivedNs;
        REPLYTIE tie;
        int64_t sentNs;
        uint8_t round;
    } cases[] = {
        {"the first round's answer after the repeat went", 1, At(Here, 27910), 6000, TIE_FIRST, 1000, 0},
        {"the repeat's answer", 2, At(Here, 27910), 6100, TIE_FIRST, 5000, 1},
        {"the repeat answered twice", 2, At(Here, 27910), 6200, TIE_AGAIN, 0, 0},
        {"another port of an asked address", 2, At(Here, 27911), 6300, TIE_NONE, 0, 0},
        {"a server answering the broadcast", 1, At(Near, 27910), 2500, TIE_FIRST, 2000, 0},
        {"that server again", 1, At(Near, 27910), 2600, TIE_AGAIN, 0, 0},
        {"a broadcast answer from another port", 1, At(Near + 1, 27920), 2700, TIE_NONE, 0, 0},
        {"a socket with no requests", 3, At(Here, 27910), 6000, TIE_NONE, 0, 0},
        {"no socket", 0, At(Here, 27910), 6000, TIE_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request request{};
        EXPECT_EQ(TieReply(c.socket, c.source, c.arrivedNs, &request), c.tie);
        if (c.tie != TIE_FIRST) continue;
        EXPECT_EQ(request.server, c.source);
        EXPECT_EQ(request.sentNs, c.sentNs);
        EXPECT_EQ(request.round, c.round);
        EXPECT_EQ(request.refresh, 7u);
        EXPECT_EQ(request.kind, REQUEST_STATUS);
    }

    // Given to a new round, a socket forgets its requests: what came before
    // that belongs to none of them, and the new round's answer to its own.
    ForgetRequests(1, 10000);
    Request request{};
    EXPECT_EQ(TieReply(1, At(Near + 2, 27910), 10500, &request), TIE_NONE) << "the broadcast is forgotten";
    ASSERT_EQ(NoteRequest(1, {At(Here, 27910), 8, 10000, REQUEST_STATUS, 0, 0, 0}), 1);
    EXPECT_EQ(TieReply(1, At(Here, 27910), 9999, &request), TIE_NONE) << "received before the round began";
    EXPECT_EQ(TieReply(1, At(Here, 27910), 10400, &request), TIE_FIRST);
    EXPECT_EQ(request.refresh, 8u);
    ForgetAllRequests();
}

// Thousands of requests on one socket are each found.
TEST(Requests, ManyRequestsOnOneSocketAreEachFound) {
    ForgetAllRequests();
    ForgetRequests(5, 0);
    for (uint32_t i = 0; i < 20000; i++)
        ASSERT_EQ(NoteRequest(5, {At(0x0B000000 + i / 7, (uint16_t)(27910 + i % 7)), 1, i, REQUEST_STATUS, 0, 0, 0}), 1);
    for (uint32_t i = 0; i < 20000; i++) {
        Request request{};
        ASSERT_EQ(TieReply(5, At(0x0B000000 + i / 7, (uint16_t)(27910 + i % 7)), 30000, &request), TIE_FIRST) << i;
        ASSERT_EQ(request.sentNs, (int64_t)i);
    }
    ForgetAllRequests();
}

}  // namespace

namespace {

// A console's socket: every datagram from the server of its latest rcon
// request is that request's output, however many come; from anyone else,
// before the request, or once it is forgotten (the command ended), nothing.
TEST(Requests, EveryDatagramOfAConsolesServerIsItsRequestsOutput) {
    ForgetAllRequests();
    const int console = RCON_SOCKET_FIRST;
    ForgetRequests(console, 100);
    ASSERT_EQ(NoteRequest(console, {At(Here, 27910), 0, 1000, REQUEST_RCON, 0, 0, 0}), 1);
    struct Case {
        const char* name;
        ServerAddress source;
        int64_t arrivedNs;
        REPLYTIE tie;
    } cases[] = {
        {"the first datagram", At(Here, 27910), 1100, TIE_OUTPUT},
        {"the second", At(Here, 27910), 1200, TIE_OUTPUT},
        {"another port", At(Here, 27911), 1300, TIE_NONE},
        {"another address", At(Near, 27910), 1300, TIE_NONE},
        {"from before the socket was taken", At(Here, 27910), 50, TIE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request request{};
        EXPECT_EQ(TieReply(console, c.source, c.arrivedNs, &request), c.tie);
        if (c.tie == TIE_OUTPUT) {
            EXPECT_EQ(request.kind, REQUEST_RCON);
        }
    }
    ForgetRequests(console, 1400);
    Request request{};
    EXPECT_EQ(TieReply(console, At(Here, 27910), 1500, &request), TIE_NONE);
    EXPECT_EQ(TieReply(SOCKET_NUMBER_LIMIT + 1, At(Here, 27910), 1500, &request), TIE_NONE);
}

ServerAddress FromText(const char* text) {
    AddressText parsed;
    ParseAddressText(text, strlen(text), 0, 0, &parsed);
    return parsed.address;
}

// Each family is asked from sockets of its own: a reply is tied by its
// socket and its source as read (an IPv4-mapped sender is the IPv4
// server), so a reply of the other family answers no request of that
// socket, and the port's broadcast never ties an IPv6 sender.
TEST(Requests, ARepliesFamilyMustBeItsSocketsRequests) {
    ForgetAllRequests();
    ForgetRequests(1, 100);
    ForgetRequests(2, 100);
    ASSERT_EQ(NoteRequest(1, {FromText("127.0.0.1:27910"), 3, 1000, REQUEST_STATUS, 0, 0, 0}), 1);
    ASSERT_EQ(NoteRequest(1, {FromText("10.0.0.255:27910"), 3, 1000, REQUEST_STATUS, 0, 1, 0}), 1);
    ASSERT_EQ(NoteRequest(2, {FromText("[::1]:27910"), 3, 1000, REQUEST_STATUS, 0, 0, 0}), 1);
    struct {
        const char* name;
        int socket;
        const char* source;
        REPLYTIE tie;
    } cases[] = {
        {"IPv4 on the IPv6 request's socket", 2, "127.0.0.1:27910", TIE_NONE},
        {"IPv4-mapped on the IPv6 request's socket", 2, "[::ffff:127.0.0.1]:27910", TIE_NONE},
        {"IPv6 on the IPv4 socket, broadcast or not", 1, "[::1]:27910", TIE_NONE},
        {"IPv4-mapped on the IPv4 socket is its IPv4 server", 1, "[::ffff:127.0.0.1]:27910", TIE_FIRST},
        {"IPv6 on its own socket", 2, "[::1]:27910", TIE_FIRST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request request{};
        EXPECT_EQ(TieReply(c.socket, FromText(c.source), 2000, &request), c.tie);
    }
    ForgetAllRequests();
}

}  // namespace
