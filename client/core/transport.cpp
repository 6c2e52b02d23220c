// The query transport: QuerySocket, the status request to every configured
// address and port, and the receive thread that posts each reply to the main
// window. The main thread owns everything here but ReceiveLoop.
#include "core/transport.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/protocol.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "sockets/sockets.h"
#include "ui/rows.h"  // a refresh empties the lists with the table, in one step

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int QuerySocket = -1;
TID ReceiverThread = 0;

namespace {

// The receive thread's stack as the platform's callers have always asked
// for it; the kernel layer raises it to what the C library needs.
const ULONG ReceiverStackSize = 32678;

// Shows catalogue entry id filled printf-style with the values; shows
// nothing when the entry is missing.
void ReportFormatted(ULONG id, ...) {
    char format[2048];
    if (!LoadMessage(id, format)) return;
    char text[2048];
    va_list values;
    va_start(values, id);
    vsnprintf(text, sizeof text, format, values);
    va_end(values);
    ErrorBox(text);
}

// A heap DatagramText for received bytes: the address, a line feed and the
// bytes up to the first NUL, cut so that all of it with its NUL fits
// DATAGRAM_TEXT_LIMIT. Null when memory runs out.
char* BuildDatagramText(const char* address, const char* received, size_t receivedLength) {
    size_t addressLength = strlen(address);
    if (addressLength > DATAGRAM_TEXT_LIMIT - 2) addressLength = DATAGRAM_TEXT_LIMIT - 2;
    size_t textLength = strnlen(received, receivedLength);
    size_t room = DATAGRAM_TEXT_LIMIT - addressLength - 2;
    if (textLength > room) textLength = room;
    char* text = static_cast<char*>(malloc(addressLength + 1 + textLength + 1));
    if (!text) return nullptr;
    memcpy(text, address, addressLength);
    text[addressLength] = '\n';
    memcpy(text + addressLength + 1, received, textLength);
    text[addressLength + 1 + textLength] = '\0';
    return text;
}

}  // namespace

int OpenQuerySocket() {
    sock_init();
    QuerySocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (QuerySocket < 0) {
        ReportFormatted(MSG_SOCKET_FAILED, sock_errno());
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(QuerySocket, (sockaddr*)&local, sizeof local) < 0) {
        ReportFormatted(MSG_BIND_FAILED, sock_errno());
        return 0;
    }
    int broadcast = 1;
    if (setsockopt(QuerySocket, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) < 0) {
        ReportFormatted(MSG_BROADCAST_FAILED, sock_errno());
        return 0;
    }
    return 1;
}

int CloseQuerySocket() {
    if (QuerySocket >= 0) soclose(QuerySocket);
    QuerySocket = -1;  // the descriptor number may be reused; never close it twice
    return 1;
}

int StartReceiver(HWND window) {
    APIRET rc = DosCreateThread(&ReceiverThread, ReceiveLoop, (ULONG)(uintptr_t)window, 0, ReceiverStackSize);
    if (rc != NO_ERROR) {
        ReportFormatted(MSG_THREAD_FAILED, (unsigned)rc);
        return 0;
    }
    return 1;
}

int StopReceiver() {
    if (DosKillThread(ReceiverThread) != NO_ERROR) {
        ShowMessage(MSG_KILL_FAILED);
        return 0;
    }
    return 1;
}

void RefreshServers() {
    static const char query[] = STATUS_REQUEST;
    ServerTable.Clear();
    ClearLists();
    if (!PortList || !AddressList) return;
    for (int32_t p = 0; p < PortList->Count(); p++) {
        const unsigned short* port = PortList->At(p);
        if (!port) continue;
        for (int32_t a = 0; a < AddressList->Count(); a++) {
            const AddressEntry* entry = AddressList->At(a);
            if (!entry || !entry->text) continue;
            sockaddr_in destination{};
            destination.sin_family = AF_INET;
            destination.sin_port = htons(*port);
            destination.sin_addr.s_addr = inet_addr(entry->text);
            if (sendto(QuerySocket, query, STATUS_REQUEST_LENGTH + 1, 0, (sockaddr*)&destination,
                       sizeof destination) < 0) {
                ShowMessage(MSG_BAD_HOST);
                // The box's loop may have run the window's close, which
                // frees the lists and closes the socket under this loop.
                if (!PortList || !AddressList || QuerySocket < 0) return;
            }
        }
    }
}

// Runs on the receive thread: it may post to the main window, never touch it.
// It is ended from outside while it waits in recvfrom, the one place where
// the kernel layer lets it end, so it never dies holding a text.
void ReceiveLoop(ULONG window) {
    char buffer[CLIENT_RECEIVE_BUFFER];
    sockaddr_in sender{};
    for (;;) {
        memset(buffer, 0, sizeof buffer);
        socklen_t senderLength = sizeof sender;
        ssize_t received = recvfrom(QuerySocket, buffer, sizeof buffer, 0, (sockaddr*)&sender, &senderLength);
        if (received < 0) {
            // After a failed receive there is no datagram and no sender to
            // hand on: report it and wait for the next one.
            if (sock_errno() != SOCEWOULDBLOCK) psock_errno("recvfrom()");
            continue;
        }
        char* text = BuildDatagramText(inet_ntoa(sender.sin_addr), buffer, (size_t)received);
        if (!text) continue;
        if (!WinPostMsg((HWND)(uintptr_t)window, UM_DATAGRAM, MPFROMP(text), MPFROMSHORT(ntohs(sender.sin_port))))
            free(text);
    }
}
