// SPDX-License-Identifier: GPL-2.0-or-later
// Linked into a copy of decoyd for its tests: the socket layer's first
// sendto fails as a send to an unreachable address does, so the test can
// see what decoyd does after a reply it could not send.
#include "sockets/sockseam.h"

namespace {

struct FailFirstSend {
    FailFirstSend() { SockFailNext(SOCKSEAM_SENDTO, 49 /* EADDRNOTAVAIL */, 1); }
} failFirstSend;

}  // namespace
