// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over between the receive thread and the main window: a bounded
// ring of received datagrams under one lock, and the one wake-up
// (UM_DATAGRAM) that tells the window answers wait.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstdint>

// Answers that may wait for the window at once; more are dropped and counted.
#define HANDOVER_LIMIT 16384

// One received datagram: its bytes as they came (any byte, NULs included),
// where it came from and when.
struct Arrival {
    char* bytes;            // heap copy (at least one byte allocated), owned by whoever holds the arrival
    uint32_t length;        // bytes received, at most CLIENT_RECEIVE_BUFFER
    ServerAddress source;   // the sender's address and port, network order
    int64_t arrivedNs;      // monotonic clock when the receive returned it
    int socket;             // the query socket it came to (its number, core/querysocket.h)
};

// Receive thread: puts count arrivals in the ring, which then owns them;
// what does not fit is freed and counted. Then wakes window.
void HandOverBatch(HWND window, Arrival* batch, int count);

// Posts UM_DATAGRAM (mp1 null) to window unless one is on its way. Either
// thread; called outside the ring's lock, as the window layer takes a lock
// of its own to post.
void WakeWindow(HWND window);

// Main thread: the oldest waiting arrival, which the caller then owns
// (free its bytes); false when none waits, and the next one to come wakes
// the window again.
bool TakeArrival(Arrival* arrival);

// Main thread: true when arrivals still wait, which the window then lists
// at its next turn, so the receive thread need not wake it meanwhile.
bool AnswersLeftForNextTurn();

// Frees every waiting arrival unread. Only once the receive thread has ended.
void FreeWaiting();

// Counts one answer dropped (either thread).
void CountDropped();

// Answers dropped since ResetDropped: the hand-over was full, a copy could
// not be allocated, or the refresh had REFRESH_ROW_LIMIT rows already.
uint32_t DroppedDatagrams();
void ResetDropped();
