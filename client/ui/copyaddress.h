// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address in the server list's popup menu (Ctrl+C): a server's address
// text on the clipboard, to be given to a friend or to another program; and
// Ctrl+Shift+C, its row's texts.
#pragma once

struct ServerRecord;

// Puts server's address text ("a.b.c.d:port", the one print of the address
// type) on the clipboard as CF_TEXT. Null: nothing happens. A clipboard
// that can't be opened or written is said in the error box. Main thread
// only.
void CopyServerAddress(const ServerRecord* server);

// Puts a row's texts on the clipboard as CF_TEXT, as the row shows them
// (plain text, as the records hold it), one tab between two of them: the count texts
// in column order, a null one empty. Nothing when count is 0. A clipboard
// that can't be written is said in the error box. Main thread only.
void CopyRowTexts(const char* const* texts, int count);
