// SPDX-License-Identifier: GPL-2.0-or-later
// What the client core calls in the server list: filling a row as a reply
// is added, and emptying both lists as a refresh empties the table. Defined
// by the user interface (lists.cpp); tests that link the core alone record
// the calls instead (tests/support/listrecorder.cpp).
#pragma once

#include <cstdint>

// Appends the row of the server at serverIndex of ServerTable to the server
// list; the first server of a refresh (index 0) also has its players shown.
// When no row can be had, MSG_NO_RECORD_MEMORY is shown and the server
// stays unlisted.
void AddServerRow(int32_t serverIndex);

// Removes and frees every row of both lists. Called right after ServerTable
// was emptied, so that no row outlives the texts it points at.
void ClearLists();
