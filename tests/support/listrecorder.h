// SPDX-License-Identifier: GPL-2.0-or-later
// The server list's side for tests that link the client core without the
// user interface: AddServerRow and ClearLists, recorded. One definition for
// every such test program, so none carries a copy of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace listrecorder {

// One AddServerRow call: the index and the texts its record held then
// (complete is false when the record lacked one of them, which the table
// must never let happen).
struct RowSeen {
    int32_t index;
    bool complete;
    std::string host, map, users;
};

extern std::vector<RowSeen> Rows;
extern int ClearCalls;

// Called inside ClearLists, to look at the table and the sends as the
// lists are emptied; empty by default.
extern std::function<void()> OnClear;

// Called inside AddServerRow, once the row is recorded; empty by default.
extern std::function<void()> OnRow;

// Forgets every call and the hook.
void Reset();

}  // namespace listrecorder
