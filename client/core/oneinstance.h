// SPDX-License-Identifier: GPL-2.0-or-later
// One brisvue per user and display. The first start listens on a local
// socket in $XDG_RUNTIME_DIR named after the display; a later start hands
// it one line ("open <link>" or "raise") and ends. The socket is its
// owner's alone (mode 0600, and each end checks the other's user), a line
// has at most INSTANCE_LINE_LIMIT bytes and is read within a second, and a
// socket left by a brisvue that crashed is taken over. The listener is a
// thread of its own that posts each line to the main window, so that no
// peer holds the window.
#pragma once

#include "window/pmwin.h"

#include <cstddef>

// The longest line, its line feed included.
#define INSTANCE_LINE_LIMIT 1024
// How long a peer may take to write its line.
#define INSTANCE_READ_MS 1000

// What ClaimInstance found.
#define INSTANCE_FIRST 0      // no brisvue runs here: this one listens, StartInstanceListener follows
#define INSTANCE_HANDED 1     // the running brisvue took the line: this start ends
#define INSTANCE_ALONE 2      // no hand-over can be had (no $XDG_RUNTIME_DIR, another user's socket, ...): run without
#define INSTANCE_NOT_TAKEN 3  // a brisvue listens but did not take the line in time

// A line handed over, posted with UM_INSTANCELINE (mp1; the handler frees
// it with free()). raise: the line asked only that the window be raised;
// else link holds the link's length bytes (NULs may be among them).
struct INSTANCELINE {
    bool raise;
    size_t length;
    char link[INSTANCE_LINE_LIMIT];
};

// The socket's path for this user and display: $XDG_RUNTIME_DIR/brisvue-
// followed by $WAYLAND_DISPLAY, else $DISPLAY, else "none" (each '/' as
// '_'). False when there is no $XDG_RUNTIME_DIR or the path does not fit.
bool InstanceSocketPath(char* path, size_t room);

// Becomes the first brisvue, or hands the link (null: a plain start, which
// raises the running window) to the one that runs. A link longer than
// SERVER_LINK_LIMIT is handed cut one byte past it, so that it is refused
// as too long; a line feed in it goes as a byte the link can't hold.
// What went wrong is said on standard error. INSTANCE_FIRST keeps the
// listening socket for StartInstanceListener (or StopInstanceListener).
// Before the window system.
int ClaimInstance(const char* link, size_t linkLength);

// Starts the thread that accepts on the socket ClaimInstance made and posts
// each good line to window. False when there is no socket or no thread
// could be started (the socket is closed and removed then).
bool StartInstanceListener(HWND window);

// Ends the thread, closes the socket and removes it. Nothing is posted
// after it; a line already posted is still the window's to free.
void StopInstanceListener();
