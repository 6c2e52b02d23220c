// SPDX-License-Identifier: GPL-2.0-or-later
// Local (AF_UNIX) stream sockets for one program's instances of one user:
// a listening socket at a path, readable and writable by its owner alone, a
// connection to it, the peer's user, and reads and writes within a deadline.
// Close-on-exec like every socket of the layer; errors in the library's
// numbering.
#include "sockets.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

// sockets.cpp: errno as the calling thread's socket error.
void SockNoteError(int linuxErrno);

namespace {

void SetLocalError(int error) { SockNoteError(error); }

bool LocalAddress(const char* path, sockaddr_un* address) {
    size_t length = strlen(path);
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (length == 0 || length >= sizeof address->sun_path) return false;
    memcpy(address->sun_path, path, length + 1);
    return true;
}

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Waits for s to be ready for events until deadlineMs; false on the
// deadline (SOCETIMEDOUT) or an error. As the receive's wait,
// the one place a thread of the kernel layer may be ended from outside:
// cancellation is on only while it waits, and what the wait needs is kept
// off the stack, which a killed wait leaves by unwinding.
bool WaitReady(int s, short events, long long deadlineMs) {
    static thread_local int previous = 0;
    static thread_local pollfd wanted;
    for (;;) {
        long long left = deadlineMs - NowMs();
        if (left <= 0) {
            SetLocalError(ETIMEDOUT);
            return false;
        }
        wanted = pollfd{s, events, 0};
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
        int ready = poll(&wanted, 1, (int)left);
        int saved = errno;
        pthread_setcancelstate(previous, nullptr);
        if (ready > 0) return true;
        if (ready < 0 && saved != EINTR) {
            SetLocalError(saved);
            return false;
        }
    }
}

// A close-on-exec local stream socket, and the address of path in
// *address; -1 when the path does not fit or no socket can be had.
int LocalSocket(const char* path, sockaddr_un* address) {
    if (!LocalAddress(path, address)) {
        SetLocalError(ENAMETOOLONG);
        return -1;
    }
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) SetLocalError(errno);
    return s;
}

}  // namespace

int so_locallisten(const char* path, int backlog) {
    sockaddr_un address;
    int s = LocalSocket(path, &address);
    if (s < 0) return -1;
    if (::bind(s, (const sockaddr*)&address, sizeof address) != 0) {
        SetLocalError(errno);
        close(s);
        return -1;
    }
    // The folder ($XDG_RUNTIME_DIR) is its owner's alone already; the mode
    // says so of the socket too.
    if (chmod(path, 0600) != 0 || listen(s, backlog) != 0) {
        SetLocalError(errno);
        unlink(path);
        close(s);
        return -1;
    }
    return s;
}

int so_localconnect(const char* path) {
    sockaddr_un address;
    int s = LocalSocket(path, &address);
    if (s < 0) return -1;
    if (::connect(s, (const sockaddr*)&address, sizeof address) != 0) {
        SetLocalError(errno);
        close(s);
        return -1;
    }
    return s;
}

int so_localaccept(int listener) {
    for (;;) {
        int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s >= 0) return s;
        if (errno != EINTR && errno != ECONNABORTED) {
            SetLocalError(errno);
            return -1;
        }
    }
}

int so_waitready(struct pollfd* sockets, int count, int timeoutMs) {
    static thread_local int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    int ready = poll(sockets, (nfds_t)count, timeoutMs);
    int saved = errno;
    pthread_setcancelstate(previous, nullptr);
    if (ready >= 0 || saved == EINTR) return ready < 0 ? 0 : ready;
    SetLocalError(saved);
    return -1;
}

int so_recvsome(int s, char* buffer, int room) {
    ssize_t got = recv(s, buffer, (size_t)room, MSG_DONTWAIT);
    if (got < 0) SetLocalError(errno);
    return (int)got;
}

int so_peeruid(int s, uid_t* uid) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
        SetLocalError(errno);
        return 0;
    }
    *uid = peer.uid;
    return 1;
}

int so_readline(int s, char* buffer, int room, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    int have = 0;
    while (have < room) {
        if (!WaitReady(s, POLLIN, deadline)) return -1;
        ssize_t got = recv(s, buffer + have, (size_t)(room - have), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            SetLocalError(errno);
            return -1;
        }
        if (got == 0) break;  // the peer ended: no line feed came
        const char* end = (const char*)memchr(buffer + have, '\n', (size_t)got);
        if (end) return (int)(end - buffer);
        have += (int)got;
    }
    SetLocalError(EMSGSIZE);  // too long, or the peer ended before its line feed
    return -1;
}

int so_writeall(int s, const char* bytes, int length, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    int sent = 0;
    while (sent < length) {
        if (!WaitReady(s, POLLOUT, deadline)) return 0;
        ssize_t put = send(s, bytes + sent, (size_t)(length - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            SetLocalError(errno);
            return 0;
        }
        sent += (int)put;
    }
    return 1;
}
