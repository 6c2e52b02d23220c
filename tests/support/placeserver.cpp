// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' server that answers full and later frees a place.
#include "support/placeserver.h"

#include <chrono>

namespace testsupport {

// Answers status requests on a thread that runs from construction to destruction, silent until the
// first Answer. The test's thread sets the reply's text under the lock, and Serve builds each
// reply under the same lock, so a reply never mixes two settings. The thread is the last member,
// so all it uses is constructed before it starts.
PlaceServer::PlaceServer() : thread([this] { Serve(); }) {}

PlaceServer::~PlaceServer() {
    stop = true;
    thread.join();
}

void PlaceServer::Answer(const std::string& infoLine, int playerCount) {
    std::lock_guard<std::mutex> held(lock);
    info = infoLine;
    players = playerCount;
    silent = false;
    firstAnswerNs = 0;
}

void PlaceServer::Silent() {
    std::lock_guard<std::mutex> held(lock);
    silent = true;
}

void PlaceServer::Serve() {
    while (!stop) {
        std::string request;
        unsigned short from = 0;
        // The 50 ms limit bounds how long the destructor's join waits for stop to be seen.
        if (!udp.Receive(request, 50, &from)) continue;
        if (request.find("status") == std::string::npos) continue;
        // Counted before the silent check, so requests left unanswered count too.
        requests++;
        std::string reply;
        {
            std::lock_guard<std::mutex> held(lock);
            if (silent) continue;
            reply = std::string("\xff\xff\xff\xffprint\n") + info + "\n";
            for (int i = 0; i < players; i++) reply += "0 20 \"player" + std::to_string(i) + "\"\n";
        }
        long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        if (firstAnswerNs == 0) firstAnswerNs = now;  // the moment before it goes
        udp.SendTo(from, reply);
    }
}

}  // namespace testsupport
