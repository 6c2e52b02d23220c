// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over socket of one brisvue: claimed at the start (listen, or
// hand the line to the brisvue that listens, or take over the socket of one
// that crashed), and its listener thread. The thread reads up to PeerLimit
// peers at once and gives each INSTANCE_READ_MS for its line; a peer of
// another user, a line too long or without its word is dropped. Each line
// taken is answered "ok", so that the later start knows it may end.
#include "core/oneinstance.h"

#include "core/serverlink.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char OpenWord[] = "open ";
const char RaiseLine[] = "raise";
const char TakenLine[] = "ok\n";
// How long a later start waits for "ok": the listener may be busy with
// another peer's second first.
const int TakenWaitMs = 3 * INSTANCE_READ_MS;
const int Backlog = 16;

// Peers read at once, each within its own second: a flood of slow ones
// holds up none that writes its line; more wait in the socket's backlog,
// and past it are refused.
const int PeerLimit = 16;

char SocketPath[108];
int Listener = -1;
TID ListenerThread = 0;
HWND ListenerWindow = NULLHANDLE;
ino_t SocketInode = 0;

// The peers being read. Kept off the stack (as everything the thread's
// waits see), since the stop ends the thread by unwinding while it waits;
// the stop closes what is still open.
struct Peer {
    int fd;  // -1: a free place
    int64_t deadlineMs;
    int have;
    char line[INSTANCE_LINE_LIMIT];
};
Peer Peers[PeerLimit];
pollfd Waits[PeerLimit + 1];
int WaitPeer[PeerLimit + 1];  // the peer each wait after the first is for

int64_t NowMs() { return DosMonotonicNs() / 1000000; }

void DropPeer(Peer& peer) {
    soclose(peer.fd);
    peer.fd = -1;
}

// A whole line of a peer: posted, and the peer told it was taken; a line
// with neither word is dropped.
void TakeLine(const Peer& peer, int length) {
    static INSTANCELINE taken;
    taken = INSTANCELINE{};
    if (length == (int)sizeof RaiseLine - 1 && memcmp(peer.line, RaiseLine, (size_t)length) == 0) {
        taken.raise = true;
    } else if (length >= (int)sizeof OpenWord - 1 && memcmp(peer.line, OpenWord, sizeof OpenWord - 1) == 0) {
        taken.length = (size_t)length - (sizeof OpenWord - 1);
        memcpy(taken.link, peer.line + sizeof OpenWord - 1, taken.length);
    } else {
        return;
    }
    INSTANCELINE* posted = (INSTANCELINE*)malloc(sizeof *posted);
    if (!posted) return;
    *posted = taken;
    if (!WinPostMsg(ListenerWindow, UM_INSTANCELINE, MPFROMP(posted), MPVOID)) {
        free(posted);
        return;
    }
    so_writeall(peer.fd, TakenLine, (int)sizeof TakenLine - 1, INSTANCE_READ_MS);  // three bytes: room at once
}

// A new peer of this user gets a free place and its second; another user's
// is dropped unread.
void TakePeer() {
    int fd = so_localaccept(Listener);
    if (fd < 0) return;
    static uid_t user = 0;
    for (Peer& peer : Peers) {
        if (peer.fd >= 0) continue;
        peer.fd = fd;
        peer.have = 0;
        peer.deadlineMs = NowMs() + INSTANCE_READ_MS;
        if (!so_peeruid(fd, &user) || user != getuid()) DropPeer(peer);
        return;
    }
    soclose(fd);
}

// What a peer wrote: its line taken once whole; a peer that ended, failed
// or wrote more than a line holds goes.
void ReadPeer(Peer& peer) {
    int got = so_recvsome(peer.fd, peer.line + peer.have, (int)sizeof peer.line - peer.have);
    if (got < 0 && sock_errno() == SOCEWOULDBLOCK) return;
    if (got <= 0) {
        DropPeer(peer);
        return;
    }
    const char* end = (const char*)memchr(peer.line + peer.have, '\n', (size_t)got);
    peer.have += got;
    if (end) TakeLine(peer, (int)(end - peer.line));
    if (end || peer.have == (int)sizeof peer.line) DropPeer(peer);
}

void ListenLoop(ULONG) {
    for (;;) {
        int64_t now = NowMs(), wait = -1;
        int count = 0;
        bool room = false;
        for (int i = 0; i < PeerLimit; i++) {
            Peer& peer = Peers[i];
            if (peer.fd >= 0 && peer.deadlineMs <= now) DropPeer(peer);  // too slow
            if (peer.fd < 0) {
                room = true;
                continue;
            }
            Waits[++count] = pollfd{peer.fd, POLLIN, 0};
            WaitPeer[count] = i;
            if (wait < 0 || peer.deadlineMs - now < wait) wait = peer.deadlineMs - now;
        }
        // While every place is taken, new peers wait in the backlog.
        Waits[0] = pollfd{room ? Listener : -1, POLLIN, 0};
        if (so_waitready(Waits, count + 1, (int)wait) < 0) {
            usleep(10000);  // out of memory for the wait, say: again soon, without spinning
            continue;
        }
        for (int w = 1; w <= count; w++)
            if (Waits[w].revents) ReadPeer(Peers[WaitPeer[w]]);
        if (Waits[0].revents & POLLIN) TakePeer();
    }
}

// A socket no brisvue listens on any more (its owner crashed) goes, if it
// is a socket of this user's.
bool RemoveStale(const char* path) {
    struct stat found{};
    if (lstat(path, &found) != 0 || !S_ISSOCK(found.st_mode) || found.st_uid != getuid()) return false;
    return unlink(path) == 0;
}

// The line to the brisvue at the other end of peer; INSTANCE_HANDED once it
// said it took it.
int HandOver(int peer, const char* link, size_t linkLength) {
    uid_t user = 0;
    if (!so_peeruid(peer, &user) || user != getuid()) {
        fprintf(stderr, "brisvue: %s belongs to another user; starting on its own\n", SocketPath);
        return INSTANCE_ALONE;
    }
    char line[INSTANCE_LINE_LIMIT];
    size_t length = 0;
    if (!link) {
        length = (size_t)snprintf(line, sizeof line, "%s\n", RaiseLine);
    } else {
        if (linkLength > SERVER_LINK_LIMIT) linkLength = SERVER_LINK_LIMIT + 1;
        memcpy(line, OpenWord, sizeof OpenWord - 1);
        length = sizeof OpenWord - 1;
        for (size_t i = 0; i < linkLength; i++) line[length++] = link[i] == '\n' ? '\r' : link[i];
        line[length++] = '\n';
    }
    char answer[8];
    if (!so_writeall(peer, line, (int)length, INSTANCE_READ_MS) ||
        so_readline(peer, answer, (int)sizeof answer, TakenWaitMs) != (int)sizeof TakenLine - 2 ||
        memcmp(answer, TakenLine, sizeof TakenLine - 2) != 0) {
        fprintf(stderr, "brisvue: the brisvue running already did not answer on %s\n", SocketPath);
        return INSTANCE_NOT_TAKEN;
    }
    return INSTANCE_HANDED;
}

}  // namespace

bool InstanceSocketPath(char* path, size_t room) {
    const char* folder = getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder) return false;
    const char* display = getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = getenv("DISPLAY");
    if (!display || !*display) display = "none";
    int length = snprintf(path, room, "%s/brisvue-%s", folder, display);
    if (length < 0 || (size_t)length >= room) return false;
    for (char* c = path + strlen(folder) + 1; *c; c++)
        if (*c == '/') *c = '_';
    return true;
}

int ClaimInstance(const char* link, size_t linkLength) {
    if (!InstanceSocketPath(SocketPath, sizeof SocketPath)) return INSTANCE_ALONE;
    for (int attempt = 0; attempt < 2; attempt++) {
        int made = so_locallisten(SocketPath, Backlog);
        if (made >= 0) {
            struct stat own{};
            SocketInode = stat(SocketPath, &own) == 0 ? own.st_ino : 0;
            Listener = made;
            return INSTANCE_FIRST;
        }
        if (sock_errno() != SOCEADDRINUSE) break;
        int peer = so_localconnect(SocketPath);
        if (peer >= 0) {
            int result = HandOver(peer, link, linkLength);
            soclose(peer);
            return result;
        }
        if (sock_errno() != SOCBASEERR + 61 || !RemoveStale(SocketPath)) break;  // refused: nobody listens
    }
    psock_errno("brisvue: no hand-over socket; starting on its own");
    return INSTANCE_ALONE;
}

bool StartInstanceListener(HWND window) {
    if (Listener < 0) return false;
    ListenerWindow = window;
    for (Peer& peer : Peers) peer.fd = -1;
    APIRET started = DosCreateThread(&ListenerThread, ListenLoop, 0, 0, 65536);
    if (started == NO_ERROR) return true;
    ListenerThread = 0;
    StopInstanceListener();
    return false;
}

void StopInstanceListener() {
    if (ListenerThread) DosKillThread(ListenerThread);
    ListenerThread = 0;
    for (Peer& peer : Peers)
        if (peer.fd >= 0) DropPeer(peer);
    if (Listener < 0) return;
    soclose(Listener);
    Listener = -1;
    // Removed only while it is still this brisvue's: a later one may have
    // taken over the path meanwhile.
    struct stat now{};
    if (SocketInode && stat(SocketPath, &now) == 0 && now.st_ino == SocketInode) unlink(SocketPath);
    SocketInode = 0;
}
