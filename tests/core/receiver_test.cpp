// SPDX-License-Identifier: GPL-2.0-or-later
// The receive thread on real loopback sockets: each datagram handed over as it
// came with its source, receive errors, and a thread that is stopped while
// datagrams stream in or whose window is gone.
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

// Each datagram is handed over as it came, NULs and all, cut only by the
// receive buffer of 2048 bytes, with its source address and port.
TEST_F(Transport, EveryDatagramIsHandedOverAsItCameWithItsSource) {
    struct Case {
        const char* name;
        std::string datagram;
        std::string bytes;
    } cases[] = {
        {"a plain reply", "abc", "abc"},
        {"65,000 bytes are cut to the receive buffer", std::string(65000, 'x'), std::string(2048, 'x')},
        {"a NUL in the middle stays", std::string("ab\0cd", 5), std::string("ab\0cd", 5)},
        {"an empty datagram", "", ""},
        {"2048 bytes fill the receive buffer", std::string(2048, 'z'), std::string(2048, 'z')},
        {"a short one after long ones keeps nothing of them", "q", "q"},
        {"a whole status reply with its NUL", StatusReply + std::string(1, '\0'),
         StatusReply + std::string(1, '\0')},
    };
    OpenAndReceive();
    Udp responder;
    // One at a time, so that the 65,000 bytes never crowd the others out of
    // the socket's receive queue.
    for (size_t i = 0; i < std::size(cases); i++) {
        ASSERT_TRUE(responder.SendTo(clientPort, cases[i].datagram)) << cases[i].name;
        ASSERT_TRUE(WaitForPosted(i + 1)) << cases[i].name;
    }
    Pump(50);
    ASSERT_EQ(PostedAnswers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(PostedAnswers[i].bytes, cases[i].bytes);
        EXPECT_EQ(ServerAddressIPv4(PostedAnswers[i].source), htonl(INADDR_LOOPBACK));
        EXPECT_EQ(ntohs(PostedAnswers[i].source.port), responder.Port());
        EXPECT_EQ(PostedAnswers[i].pingMs, -1) << "no refresh asked it";
    }
    EXPECT_TRUE(Boxes.empty());
}

// After a failed receive there is nothing to hand on: the error goes to the
// standard error stream (would-block not even that) and the thread goes on.
TEST_F(Transport, AFailedReceiveIsReportedAndTheThreadReceivesAgain) {
    struct Case {
        const char* name;
        int bsdErrno;
        std::string report;
    } cases[] = {
        {"connection reset", 54, "recvmmsg(): Connection reset by peer\n"},
        {"would block", 35, ""},
    };
    OpenAndReceive();
    Udp responder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostedAnswers.clear();
        testing::internal::CaptureStderr();
        // The receive after the one now waiting fails: before or after "A",
        // either way between "A" and "B".
        SockFailNext(SOCKSEAM_RECVMMSG, c.bsdErrno);
        ASSERT_TRUE(responder.SendTo(clientPort, "A"));
        ASSERT_TRUE(WaitForPosted(1));
        ASSERT_TRUE(responder.SendTo(clientPort, "B"));
        ASSERT_TRUE(WaitForPosted(2));
        std::string report = testing::internal::GetCapturedStderr();
        Pump(30);
        ASSERT_EQ(PostedAnswers.size(), 2u);
        EXPECT_EQ(PostedAnswers[0].bytes, "A");
        EXPECT_EQ(PostedAnswers[1].bytes, "B");
        EXPECT_EQ(report, c.report);
    }
}

TEST_F(Transport, StopEndsTheThreadWaitingInItsReceive) {
    OpenAndReceive();
    usleep(20000);  // most likely waiting by now; the test holds either way
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    Udp responder;
    ASSERT_TRUE(responder.SendTo(clientPort, "late"));
    Pump(200);
    EXPECT_TRUE(PostedAnswers.empty()) << "nobody receives once the thread has ended";
    EXPECT_EQ(Pending(QuerySocket), 4) << "the datagram still waits";
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, StartAndStopFailuresAreShown) {
    ASSERT_EQ(OpenQuerySocket(), 1);
    ThreadFailNext(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(StartReceiver(window), 0);
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error: DosCreateThread() error: return code = 8"});

    Boxes.clear();
    ASSERT_EQ(StartReceiver(window), 1);
    EXPECT_EQ(StopReceiver(), 1);
    EXPECT_EQ(StopReceiver(), 0) << "the thread has ended already";
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error: DosKillThread() error."});
}

// Datagrams keep arriving while the thread is stopped and started again:
// every datagram that reaches the window is whole, once and in order (the
// sanitizer builds check memory and races). The sender keeps at most a few
// datagrams ahead of the window, so the socket's own queue never overflows.
// A stop frees unread what waits for the window, as a close wants, so each
// restart may cost at most those few; the program stops the thread only as
// it closes the socket.
TEST_F(Transport, StoppingWhileDatagramsStreamInKeepsEveryTextWholeAndInOrder) {
    OpenAndReceive();
    const size_t Ahead = 32;
    std::atomic<bool> streaming{true};
    std::atomic<size_t> sent{0};
    std::atomic<bool> sendFailed{false};
    unsigned short port = clientPort;
    std::thread streamer([&] {
        Udp responder;
        while (streaming.load()) {
            if (sent.load() >= PostedCount.load() + Ahead) {
                usleep(100);
                continue;
            }
            if (!responder.SendTo(port, "\xff\xff\xff\xffprint\n\\seq\\" + std::to_string(sent.load()) + "\n")) {
                sendFailed = true;
                break;
            }
            sent++;
        }
    });
    const int Restarts = 20;
    bool restarted = true;
    for (int round = 0; round < Restarts && restarted; round++) {
        Pump(5);
        restarted = StopReceiver() == 1;
        receiving = false;
        Pump(2);
        restarted = restarted && StartReceiver(window) == 1;
        receiving = restarted;
    }
    streaming = false;
    streamer.join();
    ASSERT_TRUE(restarted);
    ASSERT_FALSE(sendFailed.load());
    size_t total = sent.load();
    // Sent last and taken by a thread nobody stops: once it is in, every
    // text before it is too.
    Udp closer;
    ASSERT_TRUE(closer.SendTo(port, "\xff\xff\xff\xffprint\n\\end\n"));
    auto ended = [](void*) { return !PostedAnswers.empty() && PostedAnswers.back().bytes.find("\\end") != std::string::npos; };
    ASSERT_TRUE(WinPumpUntil(ended, nullptr, 10000));
    PostedAnswers.pop_back();
    EXPECT_GT(total, (size_t)Restarts) << "datagrams streamed across the restarts";
    EXPECT_GE(PostedAnswers.size() + Restarts * Ahead, total) << "more lost than waited at a restart";
    const std::string head = "\xff\xff\xff\xffprint\n\\seq\\";
    long previous = -1;
    for (const Posted& posted : PostedAnswers) {
        ASSERT_EQ(posted.bytes.compare(0, head.size(), head), 0) << posted.bytes;
        ASSERT_EQ(posted.bytes.back(), '\n') << posted.bytes;
        long seq = std::stol(posted.bytes.substr(head.size()));
        ASSERT_GT(seq, previous) << "each text once, in the order sent";
        ASSERT_LT(seq, (long)total);
        previous = seq;
    }
    EXPECT_TRUE(Boxes.empty());
}

// A window that is gone can't take the datagrams: they are freed (the
// address sanitizer build reports it otherwise) and goes on receiving.
TEST_F(Transport, TextsForAWindowThatIsGoneAreFreed) {
    OpenAndReceive();
    ASSERT_TRUE(WinDestroyWindow(window));
    window = NULLHANDLE;
    Udp responder;
    for (int i = 0; i < 5; i++) ASSERT_TRUE(responder.SendTo(clientPort, "orphan"));
    for (int i = 0; i < 1000 && Pending(QuerySocket) > 0; i++) usleep(1000);
    EXPECT_EQ(Pending(QuerySocket), 0) << "the thread received them all";
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    Pump(20);
    EXPECT_TRUE(PostedAnswers.empty());
}

}  // namespace
