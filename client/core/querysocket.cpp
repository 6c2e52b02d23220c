// SPDX-License-Identifier: GPL-2.0-or-later
// The query socket's life: opened once as the main window opens, closed
// once as it closes, after the receive thread has ended.
#include "core/querysocket.h"

#include "core/handover.h"
#include "core/messages.h"
#include "core/refresh.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdio>

int QuerySocket = -1;
int32_t InFlightWindow = 32;

namespace {

// The receive buffer asked for; an unprivileged program on a stock system
// gets far less, and the pacing is sized by what was granted.
const int AskedReceiveBuffer = 8 * 1024 * 1024;

// What one answer of a few hundred bytes takes of the receive buffer with
// the system's bookkeeping (about 1,280 bytes on Linux), with room to spare.
const int BytesPerAnswer = 1536;
const int32_t SmallestWindow = 32;
const int32_t LargestWindow = 4096;

}  // namespace

int OpenQuerySocket() {
    sock_init();
    ResetDropped();
    QuerySocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (QuerySocket < 0) {
        ReportMessage(MSG_SOCKET_FAILED, sock_errno());
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(QuerySocket, (sockaddr*)&local, sizeof local) < 0) {
        ReportMessage(MSG_BIND_FAILED, sock_errno());
        return 0;
    }
    int broadcast = 1;
    if (setsockopt(QuerySocket, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) < 0) {
        ReportMessage(MSG_BROADCAST_FAILED, sock_errno());
        return 0;
    }
    // The system grants what its limit allows; any answer is fine, and the
    // pacing follows what was granted.
    int asked = AskedReceiveBuffer;
    setsockopt(QuerySocket, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    int granted = 0;
    socklen_t length = sizeof granted;
    if (getsockopt(QuerySocket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) granted = 0;
    InFlightWindow = granted / BytesPerAnswer;
    if (InFlightWindow < SmallestWindow) InFlightWindow = SmallestWindow;
    if (InFlightWindow > LargestWindow) InFlightWindow = LargestWindow;
    return 1;
}

int CloseQuerySocket() {
    CancelRefresh();
    DetachRefreshWindow();
    if (QuerySocket >= 0) {
        soclose(QuerySocket);
        if (DroppedDatagrams() > 0)
            fprintf(stderr, "brisvue: %u answers dropped: they came faster than the window could list them\n",
                    (unsigned)DroppedDatagrams());
    }
    QuerySocket = -1;  // the descriptor number may be reused; never close it twice
    return 1;
}
