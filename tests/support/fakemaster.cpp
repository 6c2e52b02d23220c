// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' fake master server on 127.0.0.1 (or the address --bind names,
// such as the master host of the internet in a box): answers the master query with
// the list it is given, in one or several datagrams, and with the variants
// the client's tests need (no marker, a partial tail, an answer from another
// port first, silence, queries left unanswered, answers that stop). Prints "port N" once it
// listens and "query N" after each query it took; ends when its standard
// input closes.
//
//   fakemaster [--bind a.b.c.d] [--port P] [--per-datagram N] [--no-marker] [--tail HEX]
//              [--decoy a.b.c.d:port] [--silent] [--ignore N] [--answer N] [entry ...]
//   --ignore N: the first N queries go unanswered; --answer N: only N are answered
//   entry: a.b.c.d:port
#include "protocol/masterwire.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    in_addr_t bind = htonl(INADDR_LOOPBACK);
    unsigned short port = 0;
    size_t perDatagram = 0;  // 0: as many as one datagram holds
    bool noMarker = false;
    std::string tail;
    std::vector<std::string> decoys;
    bool silent = false;
    int ignore = 0;
    int answer = -1;  // queries to answer; -1: every one
    std::vector<std::string> entries;
};

bool EntryBytes(const char* text, std::string* out) {
    char host[32];
    unsigned port = 0;
    const char* colon = strrchr(text, ':');
    if (!colon || (size_t)(colon - text) >= sizeof host) return false;
    memcpy(host, text, (size_t)(colon - text));
    host[colon - text] = '\0';
    port = (unsigned)atoi(colon + 1);
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) != 1 || port > 65535) return false;
    out->append(reinterpret_cast<const char*>(&a.s_addr), 4);
    out->push_back((char)(port >> 8));
    out->push_back((char)(port & 0xFF));
    return true;
}

std::string FromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back((char)strtol(pair, nullptr, 16));
    }
    return bytes;
}

std::string Header(const Options& o) {
    std::string h(MASTER_ANSWER, MASTER_ANSWER_LENGTH);
    return o.noMarker ? h.substr(MASTER_MARKER_LENGTH) : h;
}

// The answer's datagrams: the header, then as many entries as each may hold.
std::vector<std::string> Answer(const Options& o) {
    size_t room = (MASTER_DATAGRAM_LIMIT - Header(o).size()) / MASTER_ENTRY_LENGTH;
    size_t each = o.perDatagram && o.perDatagram < room ? o.perDatagram : room;
    std::vector<std::string> datagrams;
    size_t at = 0;
    do {
        std::string d = Header(o);
        for (size_t n = 0; n < each && at < o.entries.size(); n++, at++) d += o.entries[at];
        datagrams.push_back(d);
    } while (at < o.entries.size());
    datagrams.back() += o.tail;
    return datagrams;
}

int Bound(in_addr_t address, unsigned short port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0) return -1;
    return fd;
}

int Usage() {
    fprintf(stderr, "usage: fakemaster [--bind a.b.c.d] [--port P] [--per-datagram N] [--no-marker] [--tail HEX] "
                    "[--decoy a.b.c.d:port] [--silent] [--ignore N] [--answer N] [a.b.c.d:port ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool more = i + 1 < argc;
        if (arg == "--bind" && more) {
            if (inet_pton(AF_INET, argv[++i], &o.bind) != 1) return Usage();
        } else if (arg == "--port" && more) o.port = (unsigned short)atoi(argv[++i]);
        else if (arg == "--per-datagram" && more) o.perDatagram = (size_t)atol(argv[++i]);
        else if (arg == "--no-marker") o.noMarker = true;
        else if (arg == "--tail" && more) o.tail = FromHex(argv[++i]);
        else if (arg == "--decoy" && more) {
            std::string d;
            if (!EntryBytes(argv[++i], &d)) return Usage();
            o.decoys.push_back(d);
        } else if (arg == "--silent") o.silent = true;
        else if (arg == "--ignore" && more) o.ignore = atoi(argv[++i]);
        else if (arg == "--answer" && more) o.answer = atoi(argv[++i]);
        else {
            std::string e;
            if (!EntryBytes(argv[i], &e)) return Usage();
            o.entries.push_back(e);
        }
    }
    int fd = Bound(o.bind, o.port);
    int other = Bound(o.bind, 0);
    if (fd < 0 || other < 0) {
        perror("fakemaster: bind");
        return 1;
    }
    sockaddr_in self{};
    socklen_t selfLength = sizeof self;
    getsockname(fd, (sockaddr*)&self, &selfLength);
    printf("port %u\n", ntohs(self.sin_port));
    fflush(stdout);

    std::vector<unsigned char> buffer(MASTER_DATAGRAM_LIMIT + 1);
    int queries = 0;
    for (;;) {
        pollfd wanted[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(wanted, 2, -1) < 0) continue;
        if (wanted[1].revents) {
            char c[256];
            if (read(0, c, sizeof c) <= 0) return 0;
        }
        if (!(wanted[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, (sockaddr*)&from, &fromLength);
        if (n != MASTER_QUERY_LENGTH || memcmp(buffer.data(), MASTER_QUERY, MASTER_QUERY_LENGTH) != 0) continue;
        printf("query %d\n", ++queries);
        fflush(stdout);
        if (o.silent || queries <= o.ignore || o.answer == 0) continue;
        if (o.answer > 0) o.answer--;
        for (const std::string& decoy : o.decoys) {
            std::string d = Header(o) + decoy;
            sendto(other, d.data(), d.size(), 0, (sockaddr*)&from, fromLength);
        }
        for (const std::string& d : Answer(o)) sendto(fd, d.data(), d.size(), 0, (sockaddr*)&from, fromLength);
    }
}
