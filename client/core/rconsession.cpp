// SPDX-License-Identifier: GPL-2.0-or-later
// A console's rcon requests and the output they collect. The output has no
// end mark and no number: it is known only by the socket it comes to, its
// server and the request latest on that socket, and it is over when the
// server has been quiet a while.
#include "core/rconsession.h"

#include "core/querysocket.h"
#include "core/requests.h"
#include "protocol/protocol.h"
#include "protocol/quaketext.h"
#include "protocol/rcon.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>  // explicit_bzero too

namespace {

// Sends command now as the socket's one request: the request before is
// forgotten first, so that its late output is no longer taken.
RCONSEND SendNow(RconSession* session, const char* command, int64_t now) {
    char request[RCON_PASSWORD_ROOM + RCON_COMMAND_LIMIT + 16];
    size_t length = FormatRconRequest(session->password, command, request, sizeof request);
    int descriptor = QuerySocketDescriptor(session->socket);
    sockaddr_storage destination;
    socklen_t destinationLength = 0;
    bool sent = length > 0 && descriptor >= 0 &&
                ServerAddressToSockaddr(session->server, &destination, &destinationLength) &&
                sendto(descriptor, request, length, 0, (sockaddr*)&destination, destinationLength) >= 0;
    explicit_bzero(request, sizeof request);
    if (!sent) return RCON_NOT_SENT;
    ForgetRequests(session->socket, now);
    NoteRequest(session->socket, Request{session->server, 0, now, REQUEST_RCON, 0, 0, 0});
    session->collecting = true;
    session->heard = false;
    session->sentNs = now;
    session->lastNs = now;
    session->lines = 0;
    session->bytes = 0;
    return RCON_SENT;
}

void FreeQueue(RconSession* session) {
    for (int i = 0; i < session->queued; i++) free(session->queue[i]);
    session->queued = 0;
}

// The next queued command goes out (one that fails to is dropped, as a
// typed one would be said to fail: the rest wait for their turn).
void SendQueued(RconSession* session, int64_t now) {
    // A password refused is cleared: what waits goes once one is given again.
    while (!session->collecting && session->queued > 0 && session->password[0]) {
        char* command = session->queue[0];
        memmove(session->queue, session->queue + 1, (size_t)--session->queued * sizeof(char*));
        if (SendNow(session, command, now) == RCON_SENT) {
            snprintf(session->sent, sizeof session->sent, "%s", command);
            session->queuedSent = true;
        }
        free(command);
    }
}

}  // namespace

int OpenRconSession(RconSession* session, ServerAddress server, int64_t now) {
    memset(session, 0, sizeof *session);
    session->server = server;
    session->socket = TakeRconSocket(now, server.family);
    return session->socket != 0;
}

void CloseRconSession(RconSession* session, int64_t now) {
    if (session->socket) GiveBackRconSocket(session->socket, now);
    session->socket = 0;
    session->collecting = false;
    FreeQueue(session);
    explicit_bzero(session->password, sizeof session->password);
}

ULONG RconPasswordRefusal(const char* typed, size_t length) {
    if (length == 0) return MSG_RCON_PASSWORD_EMPTY;
    if (length > RCON_PASSWORD_LIMIT) return MSG_RCON_PASSWORD_TOO_LONG;
    // The reason of the first character the user would come to.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)typed[i];
        if (c < 0x20 || c == 0x7f) return MSG_RCON_PASSWORD_CONTROL;
        if (c == '"') return MSG_RCON_PASSWORD_QUOTE;
        // The server compares bytes: a letter beyond ASCII would have to be
        // sent in some encoding the server need not share.
        if (c > 0x7f) return MSG_RCON_PASSWORD_NOT_ASCII;
    }
    return 0;
}

void SetRconPassword(RconSession* session, const char* password) {
    explicit_bzero(session->password, sizeof session->password);
    size_t length = strnlen(password, RCON_PASSWORD_LIMIT);
    memcpy(session->password, password, length);
}

RCONSEND RconCommand(RconSession* session, const char* command, int64_t now) {
    if (!session->socket || strlen(command) > RCON_COMMAND_LIMIT) return RCON_REFUSED;
    if (!session->collecting) return SendNow(session, command, now);
    if (session->queued == RCON_QUEUE_LIMIT) return RCON_REFUSED;
    char* copy = strdup(command);
    if (!copy) return RCON_REFUSED;
    session->queue[session->queued++] = copy;
    return RCON_QUEUED;
}

int TakeRconOutput(RconSession* session, const Answer& answer, int64_t now, char* out, size_t room,
                   RconOutput* output) {
    if (!session->socket || answer.socket != session->socket || !session->collecting || answer.again) return 0;
    if (answer.source != session->server) return 0;
    if (ReadReplyWord(answer.bytes, answer.length) != REPLY_STATUS) return 0;  // the print word
    // "print" and its line feed; a print with nothing after it brings nothing.
    size_t skip = sizeof STATUS_REPLY_WORD - 1;
    if (answer.length > skip && answer.bytes[skip] == '\n') skip++;
    const char* text = answer.bytes + skip;
    size_t length = answer.length - skip;
    // Up to the first NUL, as the game prints a string and the lists show one.
    const void* nul = memchr(text, '\0', length);
    if (nul) length = (size_t)((const char*)nul - text);
    *output = {out, QuakePlainText(text, length, out, room), false, false};
    session->heard = true;
    session->lastNs = now;
    for (size_t i = 0; i < output->length; i++)
        if (out[i] == '\n') session->lines++;
    session->bytes += (uint32_t)output->length;
    static const char refused[] = "Bad rcon_password.";
    if (output->length >= sizeof refused - 1 && memcmp(out, refused, sizeof refused - 1) == 0) {
        output->badPassword = true;
        EndRconCommand(session, now);
    } else if (session->lines > RCON_OUTPUT_LINES || session->bytes > RCON_OUTPUT_BYTES) {
        output->cut = true;
        EndRconCommand(session, now);
    }
    return 1;
}

RCONTICK RconTick(RconSession* session, int64_t now) {
    if (!session->collecting) {
        SendQueued(session, now);
        return session->collecting ? RCON_WAITING : RCON_IDLE;
    }
    RCONTICK tick = RCON_WAITING;
    if (session->heard && now - session->lastNs >= RCON_QUIET_NS) tick = RCON_DONE;
    else if (!session->heard && now - session->sentNs >= RCON_SILENCE_NS) tick = RCON_SILENT;
    if (tick == RCON_WAITING) return tick;
    EndRconCommand(session, now);
    SendQueued(session, now);
    return tick;
}

int TakeQueuedSent(RconSession* session, char* out, size_t room) {
    if (!session->queuedSent) return 0;
    session->queuedSent = false;
    snprintf(out, room, "%s", session->sent);
    return 1;
}

void EndRconCommand(RconSession* session, int64_t now) {
    session->collecting = false;
    ForgetRequests(session->socket, now);
}
