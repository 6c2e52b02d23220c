// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address in the server list's popup menu: a server's address text on
// the clipboard, to be given to a friend or to another program.
#pragma once

struct ServerRecord;

// Puts server's address text ("a.b.c.d:port", the one print of the address
// type) on the clipboard as CF_TEXT. Null: nothing happens. A clipboard
// that can't be opened or written is said in the error box. Main thread
// only.
void CopyServerAddress(const ServerRecord* server);
