// SPDX-License-Identifier: GPL-2.0-or-later
// Many game servers on 127.0.0.1 in one process, for the refresh benchmark
// and the transport's tests: one UDP socket per port, each answering the
// status request with decoyd's canned reply as fast as it comes.
//
//   responder COUNT [--silent-every K] [--ignore-first-every K] [--delay MS]
//
// Prints each port it bound on a line of its own, then "ready". Every K-th
// port (from the first) stays silent, or ignores only the first request it
// gets. With --delay every reply goes out MS milliseconds after its
// request came, as from a server that far away. A line "count" on standard input prints "requests N" (all the
// requests received so far); end of input ends the program.
#include "fakeserver/replies.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

namespace {

struct Server {
    int fd;
    bool silent;
    bool ignoreFirst;
    long requests;
};

bool RaiseDescriptorLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= wanted) return true;
    limit.rlim_cur = wanted < limit.rlim_max ? wanted : limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

// A reply held back until its time.
struct Due {
    int64_t atMs;
    int fd;
    sockaddr_in to;
};

int64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s COUNT [--silent-every K] [--ignore-first-every K]\n", argv[0]);
        return 1;
    }
    int count = atoi(argv[1]);
    int silentEvery = 0, ignoreEvery = 0, delayMs = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--silent-every") == 0) silentEvery = atoi(argv[i + 1]);
        if (strcmp(argv[i], "--ignore-first-every") == 0) ignoreEvery = atoi(argv[i + 1]);
        if (strcmp(argv[i], "--delay") == 0) delayMs = atoi(argv[i + 1]);
    }
    if (count <= 0 || !RaiseDescriptorLimit((rlim_t)count + 64)) {
        fprintf(stderr, "responder: can't open %d sockets\n", count);
        return 1;
    }
    int poller = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Server> servers((size_t)count);
    for (int i = 0; i < count; i++) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, (sockaddr*)&address, sizeof address) != 0 ||
            getsockname(fd, (sockaddr*)&address, &length) != 0) {
            perror("responder: socket");
            return 1;
        }
        servers[(size_t)i] = {fd, silentEvery > 0 && i % silentEvery == 0, ignoreEvery > 0 && i % ignoreEvery == 0, 0};
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = (uint32_t)i;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
        printf("%u\n", ntohs(address.sin_port));
    }
    printf("ready\n");
    fflush(stdout);

    epoll_event input{};
    input.events = EPOLLIN;
    input.data.u32 = (uint32_t)count;
    epoll_ctl(poller, EPOLL_CTL_ADD, STDIN_FILENO, &input);

    char reply[1024];
    int replyLength = FormatReply(FindReply("\xff\xff\xff\xffstatus"), reply, sizeof reply);
    std::vector<epoll_event> events(256);
    std::deque<Due> due;  // in the order the requests came, so also by time
    for (;;) {
        while (!due.empty() && due.front().atMs <= NowMs()) {
            sendto(due.front().fd, reply, (size_t)replyLength, 0, (sockaddr*)&due.front().to, sizeof due.front().to);
            due.pop_front();
        }
        int64_t left = due.empty() ? -1 : due.front().atMs - NowMs();
        int wait = due.empty() ? -1 : (int)(left > 0 ? left : 0);
        int ready = epoll_wait(poller, events.data(), (int)events.size(), wait);
        for (int e = 0; e < ready; e++) {
            uint32_t index = events[(size_t)e].data.u32;
            if (index == (uint32_t)count) {
                char line[64];
                ssize_t n = read(STDIN_FILENO, line, sizeof line);
                if (n <= 0) return 0;
                long total = 0;
                for (const Server& server : servers) total += server.requests;
                printf("requests %ld\n", total);
                fflush(stdout);
                continue;
            }
            Server& server = servers[index];
            char request[64];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            while (recvfrom(server.fd, request, sizeof request - 1, 0, (sockaddr*)&from, &fromLength) >= 0) {
                server.requests++;
                if (server.silent || (server.ignoreFirst && server.requests == 1)) continue;
                if (delayMs > 0)
                    due.push_back({NowMs() + delayMs, server.fd, from});
                else
                    sendto(server.fd, reply, (size_t)replyLength, 0, (sockaddr*)&from, fromLength);
                fromLength = sizeof from;
            }
        }
    }
}
