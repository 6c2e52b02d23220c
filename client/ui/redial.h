// SPDX-License-Identifier: GPL-2.0-or-later
// Redial: Connect on a full server waits for a place without holding the
// window. The Redial question (Redial, Connect Anyway, Cancel), the one
// redial under way (its server, the passwords already asked, the asks every
// 3 seconds through QueryServer, the 30 seconds of silence, both on the
// clock), what each answer of its server means, its line for the status
// line and the desktop's notifications. A part of the main window: the
// window tells it of answers and ticks and starts the game itself. Main
// thread only.
#pragma once

#include "protocol/netaddress.h"
#include "window/pmwin.h"

#include <cstddef>
#include <cstdint>

struct ServerRecord;

// The time between two asks of the redialed server, and the silence that
// ends a redial, on the clock (DosMonotonicNs).
const int64_t RedialAskNs = 3000000000LL;
const int64_t RedialSilenceNs = 30000000000LL;

// How often the window's timer (ID_REDIAL_TIMER) looks at those deadlines.
const ULONG RedialTickMs = 250;

// Room for a password the redial keeps (a checked one: at most 256
// characters and its NUL).
const size_t RedialPasswordRoom = 258;

// What the Redial question answered.
enum REDIALCHOICE {
    REDIAL_CANCEL = 0,       // nothing starts
    REDIAL_WAIT = 1,         // Redial: wait for a place
    REDIAL_CONNECT_ANYWAY = 2,  // start the game now, as on a server with a place
};

// True when Connect on server asks the Redial question: it is full.
bool RedialWanted(const ServerRecord* server);

// Asks what Connect does on the full server in the modal Redial dialog
// owned by owner: "<host> is full (16 of 16 players). Redial: ..." with
// Redial, Connect Anyway and Cancel. Escape and the close are Cancel; a
// dialog that can't be shown says so in a box and answers Cancel.
REDIALCHOICE AskRedial(HWND owner, const ServerRecord* server);

// What a redial starts the game with once a place is free: the server, its
// play password (or null), whether as a spectator and the password to watch
// with (or null). The texts are checked already (the password prompt).
struct REDIALSTART {
    ServerAddress server;
    const char* password;
    const char* spectator;
    bool spectate;
};

// Starts waiting for a place on start.server, whose record is server (for
// its host and count): the passwords are copied, the server's row is the
// caller's to mark (IsRedialed), ID_REDIAL_TIMER runs on window. While
// another server is redialed, asks first in a box whether to stop that one
// (No keeps it and starts nothing). 1 when it waits; 0 when not.
int StartRedial(HWND window, const REDIALSTART& start, const ServerRecord* server);

// True while server is the one redialed.
bool IsRedialed(ServerAddress server);

// The server redialed, in *server: true while one is.
bool RedialServer(ServerAddress* server);

// What the redial came to.
enum REDIALNEWS {
    REDIAL_NOTHING = 0,  // nothing changed: no redial, not its server, or it still waits
    REDIAL_FREE,         // a place is free: RedialStartNow gives the start; then EndRedial
    REDIAL_ENDED,        // it ended with its reason (said on the status line and the desktop)
};

// An answer of server was listed (its record is now record): a place is
// free, it still waits (the count is noted, the next ask 3 seconds on), or
// it ends because the server asks a password it was not given or no longer
// says its maximum. nowNs: the clock as it came.
REDIALNEWS RedialHeard(const ServerRecord* record, int64_t nowNs);

// ID_REDIAL_TIMER's tick: the next ask when it is due (QueryServer), or the
// end once the server has been silent for 30 seconds.
REDIALNEWS RedialTick(int64_t nowNs);

// The start of the game now that a place is free, pointing at the redial's
// own copies of the passwords: valid until EndRedial. From now on no answer
// or tick counts and the server is no longer IsRedialed, so that a box the
// start shows can't let a second start in. The desktop is told "A place is
// free on <host>: starting the game".
REDIALSTART RedialStartNow();

// Ends the redial (its game started, Stop Redial, the close): the
// passwords are cleared, the timer stops. When stopped says so, the status
// line is told "Redial of <host> stopped". Nothing when none runs.
void EndRedial(bool stopped);

// What the status line says of the redial first: "Waiting for a place on
// <host> (16 of 16)" while it waits, the reason it ended after, until the
// next refresh begins (ForgetRedialLine); "" otherwise. A static text.
const char* RedialLine();
void ForgetRedialLine();

// The Redial dialog's procedure (createParams: its text).
MRESULT RedialDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The popup menu's first item for the selected row: "Stop Re~dial" on the
// redialed server's row, "~Connect" on any other.
void ShowConnectMenuText(HWND menu, bool redialed);
