// SPDX-License-Identifier: GPL-2.0-or-later
// The game launcher: Connect in the server list's popup menu starts the
// game joined to the selected server. Called by the main dialog procedure.
#pragma once

// Starts the configured game with its arguments, "+connect" and the selected
// server's address ("address:port" when the server answered from another port
// than the game's default). Does nothing without a game path or a selection;
// a failed start is shown in the error box. Main thread only; the game is not
// waited for. A password (one argument: no blank, quote or semicolon) goes
// before "+connect" as "+set password VALUE"; the block that carried it is
// cleared after the start.
void LaunchGame(const char* password = nullptr);

// True when Connect has a game to start: Quake2Fullpath, or one of the
// games the launcher looks for on the PATH.
bool GameToStart();
