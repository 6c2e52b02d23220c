// SPDX-License-Identifier: GPL-2.0-or-later
// The receive thread: it takes the query socket's datagrams in batches and
// puts them, as they came, in the hand-over for the main window.
#pragma once

#include "window/pmwin.h"

// Starts the receive thread posting to window, which also gets the
// refresh's ID_SEND_TIMER. 1 when it runs; 0 after showing the kernel's
// return code.
int StartReceiver(HWND window);

// Ends the receive thread wherever it waits and returns once it has ended;
// the answers still waiting for the window are freed unread.
// 1 when it was ended; 0 after showing that there was no thread to end.
int StopReceiver();

// The receive thread's body. It receives in batches, stamps each datagram
// with its arrival time and puts it in the hand-over; it posts UM_DATAGRAM
// (mp1 null) when the window has no wake-up pending. It runs until
// StopReceiver ends it.
void ReceiveLoop(ULONG window);
