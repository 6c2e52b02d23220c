// SPDX-License-Identifier: GPL-2.0-or-later
// A server of the tests' own that answers rcon on 127.0.0.1 in the ways a
// real one may and decoyd does not: a flood of print datagrams, one
// command's output with a quiet gap of 400 ms inside it, or no answer.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

enum class RconPeerMode {
    Flood,     // each request: print datagrams of ten lines each, one after another, until the peer ends
    QuietEnd,  // each request: "first part\n", 400 ms of quiet, then "second part\n"
    Silent,    // no answer
};

class RconPeer {
public:
    explicit RconPeer(RconPeerMode mode);
    ~RconPeer();  // ends the answering thread
    RconPeer(const RconPeer&) = delete;
    RconPeer& operator=(const RconPeer&) = delete;
    unsigned short Port() const { return port; }
    // Rcon requests received so far, and the latest one's bytes.
    int Requests() const { return requests.load(); }
    std::string LastRequest();
    // Print datagrams sent so far.
    int Sent() const { return sent.load(); }

private:
    void Serve();
    RconPeerMode mode;
    int fd = -1;
    unsigned short port = 0;
    std::atomic<bool> ending{false};
    std::atomic<int> requests{0};
    std::atomic<int> sent{0};
    std::atomic<bool> lastTaken{false};
    std::string last;
    std::thread thread;
};

}  // namespace testsupport
