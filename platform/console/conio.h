// SPDX-License-Identifier: GPL-2.0-or-later
// The console key test and key read for decoyd: never blocks, restores the
// terminal on every way out, and reads Escape (0x1B) from a pipe when
// standard input is not a terminal.
#pragma once

int kbhit();   // non-zero when a key is waiting; never blocks
int getch();   // the waiting key (call only after kbhit), -1 when none;
               // 0 for a key a terminal sends as a sequence (arrows, F1...)
