// SPDX-License-Identifier: GPL-2.0-or-later
// One RCon console's talk with its server: its own socket, the password it
// keeps while it is open, each command one rcon request through the request
// table, the output collected until the server has been quiet a while, and
// the commands typed meanwhile queued behind it. The console window (ui/rcon)
// shows what it hands back. Main thread only.
#pragma once

#include "core/refresh.h"
#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstddef>
#include <cstdint>

// The longest password a request carries, in bytes; the room a caller
// gives it holds one more (so that a longer paste is seen as too long) and
// the NUL.
#define RCON_PASSWORD_LIMIT 256
#define RCON_PASSWORD_ROOM (RCON_PASSWORD_LIMIT + 2)

// The longest command, in bytes: what one request datagram of the id
// server's buffer carries with the password.
#define RCON_COMMAND_LIMIT 1000

// Commands that wait behind the one collecting; more are refused.
#define RCON_QUEUE_LIMIT 32

// A command's output is over once nothing came for RCON_QUIET_NS; with
// nothing at all for RCON_SILENCE_NS the server is taken to be silent.
#define RCON_QUIET_NS (500LL * 1000 * 1000)
#define RCON_SILENCE_NS (3000LL * 1000 * 1000)

// One command's output is cut past this many lines or bytes.
#define RCON_OUTPUT_LINES 2000
#define RCON_OUTPUT_BYTES (1024 * 1024)

struct RconSession {
    ServerAddress server;
    int socket;                          // its console socket's number; 0 when closed
    char password[RCON_PASSWORD_ROOM];   // kept while the console is open, cleared at its close
    char* queue[RCON_QUEUE_LIMIT];       // commands waiting, oldest first (heap copies)
    int queued;
    bool collecting;                     // a command's output is awaited
    bool heard;                          // output came for it
    int64_t sentNs;                      // when it went out
    int64_t lastNs;                      // when its latest output came
    uint32_t lines;                      // of its output so far
    uint32_t bytes;
    bool queuedSent;                     // RconTick sent a queued command: sent holds it
    char sent[RCON_COMMAND_LIMIT + 1];
};

// Opens session for server at now with a console socket of its own: 1; 0
// when none is left (RCON_SOCKET_LIMIT consoles are open, or the transport
// is closed).
int OpenRconSession(RconSession* session, ServerAddress server, int64_t now);

// Ends session at now: its socket goes back (what still comes for it is
// nobody's), its queue is freed and its password cleared.
void CloseRconSession(RconSession* session, int64_t now);

// Why a request can't carry the password as it was typed (UTF-8, length
// bytes): a MSG_RCON_PASSWORD_ id, or 0 when it can.
ULONG RconPasswordRefusal(const char* typed, size_t length);

// Keeps password (one RconPasswordRefusal accepted) for session's requests.
void SetRconPassword(RconSession* session, const char* password);

// What RconCommand did.
enum RCONSEND {
    RCON_SENT,       // out at once
    RCON_QUEUED,     // behind the command collecting
    RCON_REFUSED,    // too long, or the queue is full
    RCON_NOT_SENT,   // sendto failed
};

// Sends command (NUL-ended, plain text) at now, or queues it while another
// is collecting.
RCONSEND RconCommand(RconSession* session, const char* command, int64_t now);

// What an answer brought.
struct RconOutput {
    const char* text;   // plain text (Quake's text made plain), in the caller's buffer
    size_t length;
    bool cut;           // the command's output went past its limit: it ends here
    bool badPassword;   // the server refused the password: the command ends
};

// Reads answer (kind REQUEST_RCON, not again, on session's socket) that
// came at now: 1 with *output when it is a print datagram of the command
// collecting, its text up to the first NUL made plain into out (room
// bytes); 0 when it is no output of session's (another socket, not a print,
// no command collecting).
int TakeRconOutput(RconSession* session, const Answer& answer, int64_t now, char* out, size_t room,
                   RconOutput* output);

// What the clock says of the command collecting at now.
enum RCONTICK {
    RCON_IDLE,       // no command collecting
    RCON_WAITING,    // still collecting: ask again
    RCON_DONE,       // its output is over (quiet for RCON_QUIET_NS)
    RCON_SILENT,     // nothing came for RCON_SILENCE_NS
};

// Looks at the command collecting at now; once it is over (done or
// silent), the next queued command goes out (RconCommand's rule) while a
// password is kept.
RCONTICK RconTick(RconSession* session, int64_t now);

// The queued command the latest RconTick sent, copied into out (room
// bytes), so that the console shows it as it goes: 1, once; 0 when none went.
int TakeQueuedSent(RconSession* session, char* out, size_t room);

// Ends the command collecting at now (a cut, a refused password): its
// request is forgotten, so that its further output is nobody's. The next
// queued command waits for RconTick.
void EndRconCommand(RconSession* session, int64_t now);
