// The client's network side: its one UDP socket, the status request to every
// configured address on every port, and the receive thread that hands each
// reply to the main window as a DatagramText in UM_DATAGRAM.
#pragma once

#include "kernel/doscalls.h"
#include "window/pmwin.h"

// Negative until OpenQuerySocket has created it, and again once it is closed.
extern int QuerySocket;
extern TID ReceiverThread;

// Creates QuerySocket on port 0 of every local address with broadcasting
// allowed. 1 when it is ready; 0 after showing why not (the socket stays
// open after a failed bind or option; CloseQuerySocket closes it).
int OpenQuerySocket();

// Closes QuerySocket; always 1. Call only once the receive thread is stopped.
int CloseQuerySocket();

// Starts the receive thread posting to window. 1 when it runs; 0 after
// showing the kernel's return code.
int StartReceiver(HWND window);

// Ends the receive thread wherever it waits and returns once it has ended.
// 1 when it was ended; 0 after showing that there was no thread to end.
int StopReceiver();

// Main thread: empties ServerTable and both lists, then sends the status
// request to every address on every port (ports outer, addresses inner);
// each request that can't be sent shows "Bad host lookup." and the others
// still go out. Never waits for replies.
void RefreshServers();

// The receive thread's body; never returns. It only receives and posts:
// UM_DATAGRAM with mp1 one heap DatagramText ("address\ntext", at most 2048
// bytes with its NUL), which the window then owns and frees, and mp2 the
// reply's source port in host order.
void ReceiveLoop(ULONG window);
