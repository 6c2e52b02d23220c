// SPDX-License-Identifier: GPL-2.0-or-later
// Linked into a copy of decoyd for its tests: the socket layer's second
// socket call (the IPv6 one, after the IPv4 socket) fails as on a system
// with IPv6 turned off, so the test can see decoyd go on with IPv4 alone.
#include "sockets/sockseam.h"

namespace {

struct FailIPv6Socket {
    FailIPv6Socket() { SockFailNext(SOCKSEAM_SOCKET, 47 /* EAFNOSUPPORT */, 1, 1); }
} failIPv6Socket;

}  // namespace
