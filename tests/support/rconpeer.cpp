// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' rcon peer: one thread that receives on its socket and answers
// every datagram beginning with the rcon request as its mode says.
#include "support/rconpeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::mutex LastLock;

const char Print[] = "\xff\xff\xff\xffprint\n";

bool SendPrint(int fd, const sockaddr_in& to, const std::string& text) {
    std::string datagram = std::string(Print) + text;
    return sendto(fd, datagram.data(), datagram.size(), 0, (const sockaddr*)&to, sizeof to) >= 0;
}

}  // namespace

RconPeer::RconPeer(RconPeerMode m) : mode(m) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || bind(fd, (sockaddr*)&local, sizeof local) < 0 || getsockname(fd, (sockaddr*)&local, &length) < 0)
        return;
    port = ntohs(local.sin_port);
    thread = std::thread([this] { Serve(); });
}

RconPeer::~RconPeer() {
    ending = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
}

std::string RconPeer::LastRequest() {
    std::lock_guard<std::mutex> guard(LastLock);
    return last;
}

// Polls in slices of 20 ms so that the end is seen soon; a flood goes on
// between the slices until the next request or the end.
void RconPeer::Serve() {
    sockaddr_in flooding{};
    bool floodOn = false;
    int line = 0;
    while (!ending) {
        pollfd wait = {fd, POLLIN, 0};
        int ready = poll(&wait, 1, floodOn ? 0 : 20);
        if (ready > 0) {
            char buffer[65536];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, (sockaddr*)&from, &fromLength);
            if (n >= 8 && memcmp(buffer, "\xff\xff\xff\xffrcon", 8) == 0) {
                {
                    std::lock_guard<std::mutex> guard(LastLock);
                    last.assign(buffer, (size_t)n);
                }
                requests++;
                switch (mode) {
                case RconPeerMode::Flood:
                    flooding = from;
                    floodOn = true;
                    break;
                case RconPeerMode::QuietEnd:
                    if (SendPrint(fd, from, "first part\n")) sent++;
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    if (SendPrint(fd, from, "second part\n")) sent++;
                    break;
                case RconPeerMode::Silent:
                    break;
                }
            }
        }
        if (floodOn) {
            std::string text;
            for (int i = 0; i < 10; i++) text += "flood line " + std::to_string(++line) + "\n";
            if (SendPrint(fd, flooding, text)) sent++;
            // Paced a little, so that the client's receive buffer keeps up.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

}  // namespace testsupport
