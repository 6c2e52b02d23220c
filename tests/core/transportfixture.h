// SPDX-License-Identifier: GPL-2.0-or-later
// What the transport's tests share: a dialog of the program's own resources
// standing in for the main window, which takes the waiting answers on each
// wake-up (or lists them as the main window does), the boxes shown, and a
// configuration of the test's own.
#pragma once

#include "core/transport.h"

#include "support/support.h"
#include "window/pmwin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace transporttest {

// One answer the stand-in window took: its bytes, its source port (host
// order) and its round trip.
struct Posted {
    std::string bytes;
    ServerAddress source;
    int32_t pingMs;
};
extern std::vector<Posted> PostedAnswers;
extern std::atomic<size_t> PostedCount;  // PostedAnswers.size(), for other threads

// With Listing set the window lists as the main window does: each answer
// through AddServerAnswer, the server indexes it gave in Rows, OnRow called
// after each (when set).
extern bool Listing;
extern std::vector<int32_t> Rows;
extern std::function<void()> OnRow;

// When UM_REFRESHDONE came (MonotonicNs), one entry per message.
extern std::vector<int64_t> RefreshDone;

// The servers asked alone that ended silent, as UM_QUERYDONE gave them.
extern std::vector<ServerAddress> QueryEnds;

extern std::vector<std::string> Boxes;
BOOL RecordBox(PCSZ title, PCSZ text, ULONG);

unsigned short LocalPort(int s);
int Pending(int s);  // bytes waiting in a socket's receive queue

extern const std::string StatusRequest;      // the 11-byte status request
extern const std::string StatusReply;  // a short status reply

bool TableHolds(void* wanted);  // ServerTable has at least *(int*)wanted records
bool SentReach(void* wanted);   // the send recorder has at least *(int*)wanted sends

class Transport : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Retries 0 unless asked: one request each, as the counts of most tests expect.
    void Configure(const std::vector<unsigned short>& ports, const std::vector<const char*>& addresses,
                   int32_t retries = 0);
    void OpenAndReceive();
    static void Pump(int milliseconds);
    bool WaitForPosted(size_t count);
    // Configures one silent loopback server per port and receives, listing.
    void ListenTo(std::vector<testsupport::Udp>& silent);

    static HMQ Queue;
    HWND window = NULLHANDLE;
    bool receiving = false;
    unsigned short clientPort = 0;
};

}  // namespace transporttest
