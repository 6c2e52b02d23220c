// SPDX-License-Identifier: GPL-2.0-or-later
// A game server of the tests' own on 127.0.0.1 for Redial: it answers every
// status request with the variables and players the test gives it now, so
// that it can answer full and later free a place, change its map, start
// asking a password or go silent. It answers on a thread of its own, to the
// socket each request came from, and counts the requests.
#pragma once

#include "support/support.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class PlaceServer {
public:
    PlaceServer();
    ~PlaceServer();
    unsigned short Port() const { return udp.Port(); }
    // What it answers from now on: the server-info line ("\\hostname\\..."),
    // and as many player lines as players; silent: no answer at all.
    void Answer(const std::string& infoLine, int players);
    void Silent();
    // Status requests received so far.
    int Requests() const { return requests; }
    // When the first answer since the latest Answer went out, on the
    // steady clock (CLOCK_MONOTONIC) in ns; 0 before it has.
    long long FirstAnswerNs() const { return firstAnswerNs; }

private:
    void Serve();
    Udp udp;
    std::mutex lock;
    std::string info;
    int players = 0;
    bool silent = true;
    std::atomic<int> requests{0};
    std::atomic<long long> firstAnswerNs{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace testsupport
