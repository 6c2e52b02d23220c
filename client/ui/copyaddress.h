// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address in the server list's popup menu, and the one place where a
// listed server's address text is made for the user (the clipboard, the
// password prompt).
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any address text ServerAddressText writes, with its NUL.
const size_t ServerAddressTextSize = 64;

// The address of server (a record of ServerTable), "a.b.c.d:port"
// (the bare address when its port is unknown), into out, cut to size.
// False, with out empty, when there is no such server or it has no address.
struct ServerRecord;
bool ServerAddressText(const ServerRecord* server, char* out, size_t size);

// Puts the selected server's address text on the clipboard as CF_TEXT.
// Nothing selected: nothing happens. A clipboard that can't be opened or
// written is said in the error box. Main thread only.
void CopySelectedAddress();
