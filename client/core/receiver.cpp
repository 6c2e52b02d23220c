// SPDX-License-Identifier: GPL-2.0-or-later
// The receive thread and its start and end. Per datagram it only copies
// the bytes and notes the sender and the time; the window does the rest.
#include "core/receiver.h"

#include "core/handover.h"
#include "core/messages.h"
#include "core/querysocket.h"
#include "core/refresh.h"
#include "kernel/doscalls.h"
#include "protocol/protocol.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdlib>
#include <cstring>

namespace {

TID ReceiverThread = 0;

// The receive thread's stack as the platform's callers have always asked
// for it; the kernel layer raises it to what the C library needs.
const ULONG ReceiverStackSize = 32678;

// Datagrams taken from the socket in one receive.
const int ReceiveBatch = 64;

// The receive thread's buffers. Only one receive thread runs at a time
// (StopReceiver joins it before the next starts), and a thread ended while
// it waits has nothing on its own heap to leave behind.
char ReceiveBuffers[ReceiveBatch][CLIENT_RECEIVE_BUFFER];
mmsghdr ReceiveHeaders[ReceiveBatch];
iovec ReceiveVectors[ReceiveBatch];
sockaddr_storage ReceiveSenders[ReceiveBatch];

// A heap copy of received bytes; one byte at least, so that an empty
// datagram is an arrival too. Null when memory runs out.
char* CopyBytes(const char* received, size_t length) {
    char* bytes = static_cast<char*>(malloc(length ? length : 1));
    if (bytes && length) memcpy(bytes, received, length);
    return bytes;
}

// Takes one batch of what waits on one socket into the hand-over: a socket
// with more still waiting is named again by the next wait, after the others
// had their turn, so that a flood on one round's socket holds up no other.
// Runs on the receive thread.
void ReceiveFrom(HWND target, int number) {
    int s = QuerySocketDescriptor(number);
    if (s < 0) return;
    for (int i = 0; i < ReceiveBatch; i++) {
        ReceiveVectors[i].iov_base = ReceiveBuffers[i];
        ReceiveVectors[i].iov_len = CLIENT_RECEIVE_BUFFER;
        ReceiveHeaders[i].msg_hdr = msghdr{};
        ReceiveHeaders[i].msg_hdr.msg_name = &ReceiveSenders[i];
        ReceiveHeaders[i].msg_hdr.msg_namelen = sizeof ReceiveSenders[i];
        ReceiveHeaders[i].msg_hdr.msg_iov = &ReceiveVectors[i];
        ReceiveHeaders[i].msg_hdr.msg_iovlen = 1;
        ReceiveHeaders[i].msg_len = 0;
    }
    int received = recvmmsg(s, ReceiveHeaders, ReceiveBatch, MSG_DONTWAIT, nullptr);
    if (received < 0) {
        // After a failed receive there is no datagram and no sender to
        // hand on: report it and wait for the next one.
        if (sock_errno() != SOCEWOULDBLOCK) psock_errno("recvmmsg()");
        return;
    }
    int64_t arrivedNs = MonotonicNs();
    Arrival batch[ReceiveBatch];
    int built = 0;
    for (int i = 0; i < received; i++) {
        // A longer datagram was cut by the receive to the buffer's size.
        size_t length = ReceiveHeaders[i].msg_len;
        if (length > CLIENT_RECEIVE_BUFFER) length = CLIENT_RECEIVE_BUFFER;
        ServerAddress source;
        // A sender of a family no request goes to answers nothing.
        if (!ServerAddressFromSockaddr((const sockaddr*)&ReceiveSenders[i], ReceiveHeaders[i].msg_hdr.msg_namelen,
                                       &source))
            continue;
        char* bytes = CopyBytes(ReceiveBuffers[i], length);
        if (!bytes) {
            CountDropped();
            continue;
        }
        batch[built++] = {bytes, (uint32_t)length, source, arrivedNs, number};
    }
    HandOverBatch(target, batch, built);
}

}  // namespace

int StartReceiver(HWND window) {
    AttachRefreshWindow(window);
    APIRET rc = DosCreateThread(&ReceiverThread, ReceiveLoop, (ULONG)(uintptr_t)window, 0, ReceiverStackSize);
    if (rc != NO_ERROR) {
        ReportMessage(MSG_THREAD_FAILED, (unsigned)rc);
        return 0;
    }
    return 1;
}

int StopReceiver() {
    APIRET rc = DosKillThread(ReceiverThread);
    // No thread receives any more: what waits is nobody's to list.
    FreeWaiting();
    if (rc != NO_ERROR) {
        ShowMessage(MSG_KILL_FAILED);
        return 0;
    }
    return 1;
}

// Runs on the receive thread: it may post to the main window, never touch it.
// It is ended from outside while it waits for any query socket to have a
// datagram, the one place where the kernel layer lets it end, so it never
// dies holding a copy. A socket a round opens later joins the wait at once.
void ReceiveLoop(ULONG window) {
    HWND target = (HWND)(uintptr_t)window;
    unsigned ready[SOCKET_NUMBER_LIMIT];
    for (;;) {
        int count = so_waitany(QueryWaitSet, ready, SOCKET_NUMBER_LIMIT);
        if (count < 0) {
            if (sock_errno() != SOCEINTR) psock_errno("epoll_wait()");
            continue;
        }
        for (int i = 0; i < count; i++) ReceiveFrom(target, (int)ready[i]);
    }
}
