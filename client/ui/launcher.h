// SPDX-License-Identifier: GPL-2.0-or-later
// The game launcher: starts the game joined to the server a record names.
// Called by the main dialog procedure (Connect), never reading the selection.
#pragma once

#include "protocol/netaddress.h"

// What to start: the server to join and the passwords to join it with.
struct GAMESTART {
    ServerAddress server;   // the server the game joins
    const char* password;   // its play password, or null; one argument (no blank, quote or semicolon)
    const char* spectator;  // the password to watch with, or null; one argument, as password
    bool spectate;          // joins as a spectator: "+set spectator PASSWORD", or 1 without one
};

// Starts the configured game with its arguments, "+connect" and the
// server's address ("address:port" when the server answered from another
// port than the game's default). Without a game path it shows which setting
// is missing; a failed start is shown in the error box. Main thread only;
// the game is not waited for. A password goes before "+connect" as "+set
// password VALUE", then for a spectator "+set spectator PASSWORD" (or
// "+set spectator 1"); the block that carried them is cleared after the
// start (the caller clears its own copies).
void LaunchGame(const GAMESTART& start);

// True when Connect has a game to start: Quake2Fullpath, or one of the
// games the launcher looks for on the PATH.
bool GameToStart();
