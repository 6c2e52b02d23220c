// SPDX-License-Identifier: GPL-2.0-or-later
// The client's one UDP socket: its opening with broadcasts allowed and a
// large receive buffer, and its close.
#pragma once

#include <cstdint>

// Negative until OpenQuerySocket has created it, and again once it is closed.
extern int QuerySocket;

// Answers the window may expect at once, sized by the receive buffer the
// system granted when the socket opened; the refresh paces its requests by it.
extern int32_t InFlightWindow;

// Creates QuerySocket on port 0 of every local address with broadcasting
// allowed and a receive buffer asked large (the system may grant less).
// 1 when it is ready; 0 after showing why not (the socket stays open after
// a failed bind or option; CloseQuerySocket closes it).
int OpenQuerySocket();

// Cancels what the refresh has still to send and closes QuerySocket; the
// count of dropped answers, when there were any, goes to standard error.
// Always 1. Call only once the receive thread is stopped.
int CloseQuerySocket();
