// SPDX-License-Identifier: GPL-2.0-or-later
// The recorded server list (listrecorder.h).
#include "support/listrecorder.h"

#include "core/servertable.h"
#include "ui/rows.h"

namespace listrecorder {

// Stands in for the server list by recording calls in globals that persist until Reset.
// AddServerRow copies the record's texts at the time of the call, so later changes to the table
// leave the recorded rows alone.
std::vector<RowSeen> Rows;
int ClearCalls = 0;
std::function<void()> OnClear;
std::function<void()> OnRow;

void Reset() {
    Rows.clear();
    ClearCalls = 0;
    OnClear = nullptr;
    OnRow = nullptr;
}

}  // namespace listrecorder

void AddServerRow(int32_t serverIndex) {
    const ServerRecord* record = ServerTable.At(serverIndex);
    listrecorder::RowSeen row{serverIndex, false, {}, {}, {}};
    // A missing record or text still yields a row, with complete false and empty texts.
    if (record && record->host && record->map && record->users) {
        row.complete = true;
        row.host = record->host;
        row.map = record->map;
        row.users = record->users;
    }
    listrecorder::Rows.push_back(row);
    if (listrecorder::OnRow) listrecorder::OnRow();
}

void ClearLists() {
    listrecorder::ClearCalls++;
    if (listrecorder::OnClear) listrecorder::OnClear();
}
