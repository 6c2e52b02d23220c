// SPDX-License-Identifier: GPL-2.0-or-later
// The client's network side: its one UDP socket, the status request to every
// configured address on every port, and the receive thread that hands the
// replies to the main window through a bounded hand-over and UM_DATAGRAM.
#pragma once

#include "kernel/doscalls.h"
#include "window/pmwin.h"

#include <cstdint>

// Negative until OpenQuerySocket has created it, and again once it is closed.
extern int QuerySocket;
extern TID ReceiverThread;

// Answers that may wait for the window at once; more are dropped and counted.
#define HANDOVER_LIMIT 16384
// Rows of one refresh: the server list's own limit. Later answers are
// dropped and counted.
#define REFRESH_ROW_LIMIT 65535

// Creates QuerySocket on port 0 of every local address with broadcasting
// allowed and a receive buffer asked large (the system may grant less).
// 1 when it is ready; 0 after showing why not (the socket stays open after
// a failed bind or option; CloseQuerySocket closes it).
int OpenQuerySocket();

// Cancels what the refresh has still to send and closes QuerySocket;
// always 1. Call only once the receive thread is stopped.
int CloseQuerySocket();

// Starts the receive thread posting to window, which also gets the
// refresh's ID_SEND_TIMER. 1 when it runs; 0 after showing the kernel's
// return code.
int StartReceiver(HWND window);

// Ends the receive thread wherever it waits and returns once it has ended;
// the answers still waiting for the window are freed unread, and the count
// of dropped answers, when there were any, goes to standard error.
// 1 when it was ended; 0 after showing that there was no thread to end.
int StopReceiver();

// Main thread: empties ServerTable and both lists, then starts sending the
// status request to every address on every port (ports outer, addresses
// inner). The first slice goes out at once; the rest follow from
// HandleDatagrams as answers come in or their slots time out, so the window
// lists while requests still go out. Each request that can't be sent shows
// "Bad host lookup." (no slice goes out while that box is open) and the
// others still go out. Never waits for replies.
void RefreshServers();

// Main thread, for UM_DATAGRAM with mp1 null and for ID_SEND_TIMER: lists
// the answers waiting in the hand-over, in arrival order, for a few
// milliseconds at most, and sends the refresh's next requests as slots
// free. What still waits is listed on the next ID_SEND_TIMER, which comes
// once the window's loop has had its turn (input, painting, other timers).
void HandleDatagrams();

// Main thread: takes the next waiting answer: 1 with *text (a heap
// DatagramText the caller then owns and frees), its source port and its
// round trip in whole milliseconds (-1 when it matches no request of this
// refresh); 0 when none waits. HandleDatagrams lists what this gives.
int TakeDatagram(char** text, unsigned short* sourcePort, int32_t* pingMs);

// Answers dropped since the socket opened: the hand-over was full, or the
// refresh had REFRESH_ROW_LIMIT rows already.
uint32_t DroppedDatagrams();

// The receive thread's body. It receives in batches, stamps each datagram
// with its arrival time and puts it in the hand-over; it posts UM_DATAGRAM
// (mp1 null) when the window has no wake-up pending. It runs until
// StopReceiver ends it.
void ReceiveLoop(ULONG window);
