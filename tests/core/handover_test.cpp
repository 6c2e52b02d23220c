// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over between the receive thread and the window: bounded, counting
// what it drops, and freeing what waits when the thread stops.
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

// A window that does not keep up: at most HANDOVER_LIMIT answers wait, the
// rest are dropped, counted, and the count is written at close.
TEST_F(Transport, AFullHandOverDropsAndCountsInsteadOfQueueing) {
    OpenAndReceive();
    Udp flood;
    const int sent = HANDOVER_LIMIT + 700;
    for (int i = 0; i < sent; i++) {
        ASSERT_TRUE(flood.SendTo(clientPort, "x"));
        // Never more in the socket than a stock receive buffer holds.
        if (i % 100 == 99)
            for (int wait = 0; wait < 5000 && Pending(QuerySocket) > 0; wait++) usleep(200);
    }
    for (int wait = 0; wait < 5000 && DroppedDatagrams() < 700; wait++) usleep(1000);
    EXPECT_EQ(DroppedDatagrams(), 700u);
    size_t posted = 0;
    Answer answer;
    while (TakeAnswer(&answer)) {
        posted++;
        free(answer.bytes);
        EXPECT_EQ(answer.pingMs, -1) << "no request of a refresh was answered";
    }
    EXPECT_EQ(posted, (size_t)HANDOVER_LIMIT);
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    testing::internal::CaptureStderr();
    CloseTransport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brisvue: 700 answers dropped: they came faster than the window could list them\n");
}

// Stopped with a full hand-over: every waiting datagram is freed unread (the
// address sanitizer build reports a leak otherwise).
TEST_F(Transport, StoppingFreesWhatWaitsUnread) {
    OpenAndReceive();
    Udp flood;
    for (int i = 0; i < 3000; i++) {
        flood.SendTo(clientPort, "waiting");
        if (i % 100 == 99)
            for (int wait = 0; wait < 5000 && Pending(QuerySocket) > 0; wait++) usleep(200);
    }
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    Answer answer;
    EXPECT_EQ(TakeAnswer(&answer), 0);
}

}  // namespace
