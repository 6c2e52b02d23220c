// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over socket of one brisvue: claimed at the start (listen, or
// hand the line to the brisvue that listens, or take over the socket of one
// that crashed), and its listener thread. The thread takes one peer at a
// time and gives it INSTANCE_READ_MS for its line; a peer of another user,
// a line too long or without its word is dropped. Each line taken is
// answered "ok", so that the later start knows it may end.
#include "core/oneinstance.h"

#include "core/serverlink.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char OpenWord[] = "open ";
const char RaiseLine[] = "raise";
const char TakenLine[] = "ok\n";
// How long a later start waits for "ok": the listener may be busy with
// another peer's second first.
const int TakenWaitMs = 3 * INSTANCE_READ_MS;
const int Backlog = 8;

char SocketPath[108];
int Listener = -1;
int Connection = -1;  // the peer the thread reads, for the stop to close
TID ListenerThread = 0;
HWND ListenerWindow = NULLHANDLE;
ino_t SocketInode = 0;

// A line from a peer of this user: posted, and the peer told it was taken.
// What the read needs is kept off the stack: the stop ends the thread by
// unwinding while it waits.
void TakeLine(int peer) {
    static uid_t user = 0;
    if (!so_peeruid(peer, &user) || user != getuid()) return;
    static char line[INSTANCE_LINE_LIMIT];
    int length = so_readline(peer, line, (int)sizeof line, INSTANCE_READ_MS);
    if (length < 0) return;
    static INSTANCELINE taken;
    taken = INSTANCELINE{};
    if (length == (int)sizeof RaiseLine - 1 && memcmp(line, RaiseLine, (size_t)length) == 0) {
        taken.raise = true;
    } else if (length >= (int)sizeof OpenWord - 1 && memcmp(line, OpenWord, sizeof OpenWord - 1) == 0) {
        taken.length = (size_t)length - (sizeof OpenWord - 1);
        memcpy(taken.link, line + sizeof OpenWord - 1, taken.length);
    } else {
        return;  // a line with no link and no raise
    }
    INSTANCELINE* posted = (INSTANCELINE*)malloc(sizeof *posted);
    if (!posted) return;
    *posted = taken;
    if (!WinPostMsg(ListenerWindow, UM_INSTANCELINE, MPFROMP(posted), MPVOID)) {
        free(posted);
        return;
    }
    so_writeall(peer, TakenLine, (int)sizeof TakenLine - 1, INSTANCE_READ_MS);
}

void ListenLoop(ULONG) {
    for (;;) {
        int peer = so_localaccept(Listener);
        if (peer < 0) {
            usleep(10000);  // out of descriptors, say: try again soon, without spinning
            continue;
        }
        Connection = peer;
        TakeLine(peer);
        Connection = -1;
        soclose(peer);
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
    APIRET started = DosCreateThread(&ListenerThread, ListenLoop, 0, 0, 65536);
    if (started == NO_ERROR) return true;
    ListenerThread = 0;
    StopInstanceListener();
    return false;
}

void StopInstanceListener() {
    if (ListenerThread) DosKillThread(ListenerThread);
    ListenerThread = 0;
    if (Connection >= 0) soclose(Connection);
    Connection = -1;
    if (Listener < 0) return;
    soclose(Listener);
    Listener = -1;
    // Removed only while it is still this brisvue's: a later one may have
    // taken over the path meanwhile.
    struct stat now{};
    if (SocketInode && stat(SocketPath, &now) == 0 && now.st_ino == SocketInode) unlink(SocketPath);
    SocketInode = 0;
}
