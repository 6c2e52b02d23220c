// SPDX-License-Identifier: GPL-2.0-or-later
// BSD sockets under the socket library's names: close-on-exec sockets, the
// library's error numbering per thread, and the failure seam for tests.
// Leaves out everything the two programs do not call.
#include "sockets.h"

#include <netdb.h>
#include "sockseam.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <initializer_list>
#include <net/if.h>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <pthread.h>
#include <vector>
#include <unistd.h>

#undef socket
#undef bind
#undef setsockopt
#undef sendto
#undef recvfrom
#undef recvmmsg

namespace {

thread_local int LastSocketError = 0;

struct Seam {
    std::atomic<int> skip{0};
    std::atomic<int> count{0};
    std::atomic<int> error{0};
};
Seam Seams[SOCKSEAM_COUNT];
std::atomic<int> ReceiveBufferCap{0};
std::atomic<PFNSOCKNAMES> NameService{nullptr};

std::mutex SentLock;
bool RecordingSends = false;
std::vector<SOCKSENT> Sent;

void RecordSend(const void* data, ssize_t length, const struct sockaddr* to, socklen_t toLength) {
    std::lock_guard<std::mutex> guard(SentLock);
    if (!RecordingSends) return;
    SOCKSENT sent{};
    if (to && toLength >= (socklen_t)sizeof(sockaddr_in) && to->sa_family == AF_INET) {
        const sockaddr_in* inet = reinterpret_cast<const sockaddr_in*>(to);
        sent.address = ntohl(inet->sin_addr.s_addr);
        sent.port = ntohs(inet->sin_port);
    }
    sent.length = (int)length;
    memcpy(sent.bytes, data, (size_t)length < sizeof sent.bytes ? (size_t)length : sizeof sent.bytes);
    Sent.push_back(sent);
}

// Linux errno values to the classic BSD numbers the library reports. Up to
// 34 the two agree but for 11, which is BSD's EDEADLK and Linux's EAGAIN.
int BsdErrno(int linuxErrno) {
    switch (linuxErrno) {
    case EDEADLK: return 11;
    case EAGAIN: return 35;
    case EINPROGRESS: return 36;
    case EALREADY: return 37;
    case ENOTSOCK: return 38;
    case EDESTADDRREQ: return 39;
    case EMSGSIZE: return 40;
    case EPROTOTYPE: return 41;
    case ENOPROTOOPT: return 42;
    case EPROTONOSUPPORT: return 43;
    case ESOCKTNOSUPPORT: return 44;
    case EOPNOTSUPP: return 45;
    case EPFNOSUPPORT: return 46;
    case EAFNOSUPPORT: return 47;
    case EADDRINUSE: return 48;
    case EADDRNOTAVAIL: return 49;
    case ENETDOWN: return 50;
    case ENETUNREACH: return 51;
    case ENETRESET: return 52;
    case ECONNABORTED: return 53;
    case ECONNRESET: return 54;
    case ENOBUFS: return 55;
    case EISCONN: return 56;
    case ENOTCONN: return 57;
    case ESHUTDOWN: return 58;
    case ETOOMANYREFS: return 59;
    case ETIMEDOUT: return 60;
    case ECONNREFUSED: return 61;
    case ELOOP: return 62;
    case ENAMETOOLONG: return 63;
    case EHOSTDOWN: return 64;
    case EHOSTUNREACH: return 65;
    case ENOTEMPTY: return 66;
    // FIXME: Linux's other numbers above 34 (ENOSYS, ENOLCK, ...) have no
    // BSD socket number and pass through as themselves, which BSD reads as
    // another error; none of the calls above is known to give one.
    default: return linuxErrno;
    }
}

// The Linux number that BsdErrno maps to bsdErrno. A number that passes
// through unchanged is no answer, since Linux's own 35 to 66 (ELNRNG is 48)
// must not shadow the BSD numbers mapped from elsewhere (EADDRINUSE, 98).
int LinuxErrno(int bsdErrno) {
    for (int e = 1; e < 200; e++)
        if (e != bsdErrno && BsdErrno(e) == bsdErrno) return e;
    return bsdErrno;
}

// True when the seam makes this call fail; errno is then set.
bool SeamFails(SOCKSEAM call) {
    Seam& seam = Seams[call];
    if (seam.count.load() <= 0) return false;
    if (seam.skip.load() > 0) {
        seam.skip.fetch_sub(1);
        return false;
    }
    if (seam.count.fetch_sub(1) <= 0) return false;
    errno = LinuxErrno(seam.error.load());
    return true;
}

template <typename T> T Track(T result) {
    if (result < 0) LastSocketError = SOCBASEERR + BsdErrno(errno);
    return result;
}

// Copies the first answer of family in found; false when there is none.
bool TakeFirst(const addrinfo* found, int family, struct sockaddr_storage* address, socklen_t* length) {
    for (const addrinfo* at = found; at; at = at->ai_next) {
        if (at->ai_family != family || at->ai_addrlen > sizeof *address) continue;
        *address = sockaddr_storage{};
        memcpy(address, at->ai_addr, at->ai_addrlen);
        *length = at->ai_addrlen;
        return true;
    }
    return false;
}

// The answers of the name service, all of them numeric when flags has
// AI_NUMERICHOST; null when there are none. freeaddrinfo frees them.
addrinfo* Answers(const char* host, int flags) {
    addrinfo wanted{};
    wanted.ai_family = AF_UNSPEC;
    wanted.ai_socktype = SOCK_DGRAM;
    wanted.ai_flags = flags;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &wanted, &found) != 0) return nullptr;
    return found;
}

// The test's name service: its answers are numeric addresses between
// blanks, in the order the system's would give them.
// Only answers of family; AF_UNSPEC: the first IPv4 one, else the first IPv6 one.
int ResolveByHook(const char* answers, int wanted, struct sockaddr_storage* address, socklen_t* length) {
    for (int family : {AF_INET, AF_INET6}) {
        if (wanted != AF_UNSPEC && family != wanted) continue;
        for (const char* at = answers; *at;) {
            size_t size = strcspn(at, " ");
            char one[INET6_ADDRSTRLEN];
            bool taken = false;
            if (size < sizeof one) {
                memcpy(one, at, size);
                one[size] = '\0';
                addrinfo* found = Answers(one, AI_NUMERICHOST);
                taken = TakeFirst(found, family, address, length);
                if (found) freeaddrinfo(found);
            }
            if (taken) return 1;
            at += size;
            while (*at == ' ') at++;
        }
    }
    return 0;
}

}  // namespace

void SockFailNext(SOCKSEAM call, int bsdErrno, int count, int skip) {
    Seams[call].error = bsdErrno;
    Seams[call].skip = skip;
    Seams[call].count = count;
}

void SockResetSeams() {
    for (Seam& seam : Seams) seam.count = 0;
}

void SockCapReceiveBuffer(int bytes) { ReceiveBufferCap = bytes < 0 ? 0 : bytes; }

void SockSetNameService(PFNSOCKNAMES hook) { NameService = hook; }

void SockRecordSends(bool on) {
    std::lock_guard<std::mutex> guard(SentLock);
    RecordingSends = on;
    Sent.clear();
}

int SockSentCount() {
    std::lock_guard<std::mutex> guard(SentLock);
    return (int)Sent.size();
}

bool SockSentAt(int index, SOCKSENT* sent) {
    std::lock_guard<std::mutex> guard(SentLock);
    if (index < 0 || index >= (int)Sent.size() || !sent) return false;
    *sent = Sent[(size_t)index];
    return true;
}

int sock_init() { return 0; }

int soclose(int s) { return Track(close(s)); }

int sock_errno() { return LastSocketError; }

// For the layer's other files (local.cpp): a failed call's errno as the
// calling thread's socket error.
void SockNoteError(int linuxErrno) { LastSocketError = SOCBASEERR + BsdErrno(linuxErrno); }

void psock_errno(const char* text) {
    int error = LastSocketError - SOCBASEERR;
    const char* description = error > 0 ? strerror(LinuxErrno(error)) : "No error";
    fprintf(stderr, "%s: %s\n", text ? text : "", description);
}

unsigned short bswap(unsigned short value) { return (unsigned short)((value << 8) | (value >> 8)); }

// The first IPv4 answer, else the first IPv6 one: a name of both families
// must not turn into its IPv6 address where one address is wanted.
int so_resolve(const char* host, struct sockaddr_storage* address, socklen_t* length) {
    return so_resolvefamily(host, AF_UNSPEC, address, length);
}

int so_resolvefamily(const char* host, int family, struct sockaddr_storage* address, socklen_t* length) {
    if (!host || !address || !length) return 0;
    if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return 0;
    PFNSOCKNAMES names = NameService.load();
    if (names) {
        const char* answers = names(host);
        return answers ? ResolveByHook(answers, family, address, length) : 0;
    }
    addrinfo* found = Answers(host, 0);
    if (!found) return 0;
    bool taken = (family != AF_INET6 && TakeFirst(found, AF_INET, address, length)) ||
                 (family != AF_INET && TakeFirst(found, AF_INET6, address, length));
    freeaddrinfo(found);
    return taken ? 1 : 0;
}

int so_resolvecount(const char* host) {
    if (!host) return 0;
    PFNSOCKNAMES names = NameService.load();
    if (names) {
        const char* answers = names(host);
        int count = 0;
        for (const char* at = answers ? answers : ""; *at;) {
            size_t size = strcspn(at, " ");
            if (size) count++;
            at += size;
            while (*at == ' ') at++;
        }
        return count;
    }
    addrinfo* found = Answers(host, 0);
    int count = 0;
    for (const addrinfo* at = found; at; at = at->ai_next)
        if (at->ai_family == AF_INET || at->ai_family == AF_INET6) count++;
    if (found) freeaddrinfo(found);
    return count;
}

int so_broadcastaddresses(in_addr_t* addresses, int room) {
    ifaddrs* interfaces = nullptr;
    if (!addresses || room <= 0 || getifaddrs(&interfaces) != 0) return 0;
    int filled = 0;
    for (ifaddrs* at = interfaces; at && filled < room; at = at->ifa_next) {
        if (!(at->ifa_flags & IFF_BROADCAST) || !at->ifa_broadaddr || at->ifa_broadaddr->sa_family != AF_INET)
            continue;
        addresses[filled++] = reinterpret_cast<const sockaddr_in*>(at->ifa_broadaddr)->sin_addr.s_addr;
    }
    freeifaddrs(interfaces);
    return filled;
}

int so_socket(int domain, int type, int protocol) {
    if (SeamFails(SOCKSEAM_SOCKET)) return Track(-1);
    return Track(socket(domain, type | SOCK_CLOEXEC, protocol));
}

int so_bind(int s, const struct sockaddr* address, socklen_t length) {
    if (SeamFails(SOCKSEAM_BIND)) return Track(-1);
    return Track(bind(s, address, length));
}

int so_setsockopt(int s, int level, int option, const void* value, socklen_t length) {
    if (SeamFails(SOCKSEAM_SETSOCKOPT)) return Track(-1);
    int cap = ReceiveBufferCap.load();
    if (cap > 0 && level == SOL_SOCKET && option == SO_RCVBUF && value && length == sizeof(int)) {
        // The system doubles what it is asked for (for its bookkeeping).
        int asked = *static_cast<const int*>(value);
        if (asked > cap / 2) asked = cap / 2;
        return Track(setsockopt(s, level, option, &asked, length));
    }
    return Track(setsockopt(s, level, option, value, length));
}

ssize_t so_sendto(int s, const void* data, size_t length, int flags, const struct sockaddr* to,
                  socklen_t toLength) {
    if (SeamFails(SOCKSEAM_SENDTO)) return Track((ssize_t)-1);
    ssize_t result = Track(sendto(s, data, length, flags, to, toLength));
    if (result >= 0) RecordSend(data, result, to, toLength);
    return result;
}

// The receive is the one place where a thread started by the kernel layer may
// be ended from outside: cancellation is allowed only while it waits here, so
// the thread never dies holding a lock or a half-built buffer. It waits in
// poll, which takes nothing from the socket, and receives with cancellation
// off and without blocking: a cancel that arrives as a receive returns would
// otherwise drop what it had taken (glibc acts on it as the call returns).
// The flags to receive with, or -1 when the wait failed. A killed wait
// leaves these frames by unwinding, and the address sanitizer would find
// the guard bytes of any local whose address is taken still marked: what
// the wait needs is kept off the stack.
int WaitToReceive(int s, int flags) {
    if (flags & MSG_DONTWAIT) return flags;
    int status = fcntl(s, F_GETFL);
    if (status >= 0 && (status & O_NONBLOCK)) return flags;
    static thread_local int previous = 0;
    static thread_local pollfd wanted;
    wanted = pollfd{s, POLLIN, 0};
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    int ready;
    do ready = poll(&wanted, 1, -1);
    while (ready < 0 && errno == EINTR);
    int saved = errno;
    pthread_setcancelstate(previous, nullptr);
    errno = saved;
    return ready < 0 ? -1 : flags | MSG_DONTWAIT;
}

ssize_t so_recvfrom(int s, void* buffer, size_t length, int flags, struct sockaddr* from,
                    socklen_t* fromLength) {
    if (SeamFails(SOCKSEAM_RECVFROM)) return Track((ssize_t)-1);
    for (;;) {
        int asked = WaitToReceive(s, flags);
        if (asked < 0) return Track((ssize_t)-1);
        ssize_t result = recvfrom(s, buffer, length, asked, from, fromLength);
        // Readable, and then nothing there (a datagram the kernel dropped
        // on a bad checksum): wait again, as a blocking receive would.
        if (result < 0 && errno == EAGAIN && asked != flags) continue;
        return Track(result);
    }
}

// Like the single receive: cancellable only while it waits.
int so_recvmmsg(int s, struct mmsghdr* messages, unsigned int count, int flags, struct timespec* timeout) {
    if (SeamFails(SOCKSEAM_RECVMMSG)) return Track(-1);
    for (;;) {
        int asked = WaitToReceive(s, flags);
        if (asked < 0) return Track(-1);
        int result = recvmmsg(s, messages, count, asked, timeout);
        if (result < 0 && errno == EAGAIN && asked != flags) continue;
        return Track(result);
    }
}

int so_waitset() { return Track(epoll_create1(EPOLL_CLOEXEC)); }

int so_waitadd(int set, int s, unsigned int tag) {
    epoll_event wanted{};
    wanted.events = EPOLLIN;
    wanted.data.u32 = tag;
    return Track(epoll_ctl(set, EPOLL_CTL_ADD, s, &wanted));
}

// Cancellable only while it waits, as WaitToReceive; what the wait fills
// is kept off the stack for the same reason.
int so_waitany(int set, unsigned int* tags, int room) {
    const int Most = 64;
    static thread_local epoll_event ready[Most];
    static thread_local int previous = 0;
    if (room > Most) room = Most;
    if (room <= 0) {
        errno = EINVAL;
        return Track(-1);
    }
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    int count;
    do count = epoll_wait(set, ready, room, -1);
    while (count < 0 && errno == EINTR);
    int saved = errno;
    pthread_setcancelstate(previous, nullptr);
    errno = saved;
    for (int i = 0; i < count; i++) tags[i] = ready[i].data.u32;
    return Track(count);
}
