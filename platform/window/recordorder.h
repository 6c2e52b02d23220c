// SPDX-License-Identifier: GPL-2.0-or-later
// The order of a container's records, without widgets: the records in the
// order they were inserted, those shown (filtered by the program's filter
// function, sorted by its comparison) and those held back until the program
// invalidates them. The container turns each step into its model's signals;
// this file only decides where a record goes, so its rules can be tested
// without a window.
#pragma once

#include "window/pmwin.h"

#include <cstdint>
#include <vector>

namespace pmqt {

// Where an inserted record stands. Coming: admitted by the filter, about to
// be shown by the next Commit.
enum class Standing : uint8_t { Out, Held, Coming, Shown, Filtered };

class RecordOrder {
public:
    // The record's standing, kept by the caller beside the record (the
    // program owns the record's own fields and may overwrite them).
    using StandingOf = Standing& (*)(RECORDCORE* record);
    explicit RecordOrder(StandingOf standing) : standingOf(standing) {}

    const std::vector<RECORDCORE*>& Inserted() const { return inserted; }
    const std::vector<RECORDCORE*>& Shown() const { return shown; }
    RECORDCORE* At(int row) const { return row >= 0 && row < int(shown.size()) ? shown[size_t(row)] : nullptr; }
    int RowOf(RECORDCORE* record) const;  // -1 unless shown

    // Sorting by the program's comparison on one column; a null compare or
    // column is insertion order. Takes effect at the next Arranged.
    void SetSort(PFNCNRSORT compare, PFIELDINFO column, bool descending);
    bool Sorted() const { return compare != nullptr && column != nullptr; }
    // A null filter shows every record. Takes effect at the next Refilter.
    void SetFilter(PFNCNRFILTER filter, PVOID argument);
    bool Passes(RECORDCORE* record) const { return filter == nullptr || filter(record, argument); }

    // Where CMA_FIRST, CMA_END or "after this record" puts new records in
    // insertion order; -1 when the record named is not inserted.
    int Place(PVOID order) const;
    // Takes the chain in at that place, held: not shown until admitted.
    void Insert(int place, const std::vector<RECORDCORE*>& chain);

    // One held or filtered record at `index` in insertion order: runs the
    // filter once. -1 when it fails (the record is filtered, CRA_FILTERED
    // set), otherwise the row it goes to; Show then puts it there.
    int Admit(RECORDCORE* record, size_t index, bool afterTies);
    void Show(RECORDCORE* record, int row);
    // Takes the shown rows first to last out of the display order, marked
    // `standing`: Filtered when they no longer pass, Out when they are
    // removed (Forget then takes them from the other lists).
    void TakeRows(int first, int last, Standing standing);
    // Moves a shown row; `to` counts the rows with it taken out.
    void Move(int from, int to);

    // The shown list once records whose data changed have their places:
    // `changed` holds shown ones that still pass and filtered ones that pass
    // again (the caller ran the filter), which become Coming. Sorted, the
    // records not named keep their order and each named one goes where the
    // sort puts it among them, as near its old place as its ties allow (so
    // one whose key did not change stays where it was), one coming back
    // after its ties; named ones that meet in one place are in the sort's
    // order, ties as they stood, those coming back last. Unsorted, every
    // record keeps its place in insertion order. `leaving`: shown records
    // that no longer pass, marked Filtered, left out of those places and put
    // last, so that the caller takes them out in one step. Commit makes the
    // list the shown one.
    std::vector<RECORDCORE*> Rearranged(const std::vector<RECORDCORE*>& changed,
                                        const std::vector<RECORDCORE*>& leaving = {});

    // The records of the held list: every held one, and now and then one
    // that left it on its own since.
    size_t HeldListed() const { return held.size(); }
    // The held records (all, or those of `among`) run through the filter
    // once each: those that pass become Coming, in insertion order.
    std::vector<RECORDCORE*> AdmitHeld(const std::vector<RECORDCORE*>* among);
    // Every inserted record that is not held, through the filter again;
    // those that come back are Coming.
    void Refilter();
    // The shown list as it should be: the Shown and Coming records in the
    // sort's order (ties in insertion order). `merge`: only Coming records
    // are new and the shown ones keep their order, so they are merged in.
    // After a merge, MergedAt is the row of the first new record when the
    // new ones lie side by side, else -1.
    std::vector<RECORDCORE*> Arranged(bool merge);
    int MergedAt() const { return mergedAt; }
    // Makes `next` the shown list; Coming records become Shown.
    void Commit(std::vector<RECORDCORE*> next);
    // Whether AdmitHeld's records simply follow the shown ones (unsorted,
    // held at the end): then AppendComing shows them with no copy.
    bool ComingLast() const { return comingAtEnd && !Sorted(); }
    void AppendComing();

    // Takes records out of the order, in one pass over each list (their
    // rows must be gone from the view first); Clear takes every one.
    void Forget(const std::vector<RECORDCORE*>& records);
    void Clear();

private:
    std::vector<RECORDCORE*> PlaceChanged(const std::vector<RECORDCORE*>& changed, const std::vector<RECORDCORE*>& leaving);
    bool Before(RECORDCORE* a, RECORDCORE* b) const;
    void Mark(RECORDCORE* record, Standing standing);

    StandingOf standingOf;
    std::vector<RECORDCORE*> inserted;  // insertion order, held and filtered ones too
    std::vector<RECORDCORE*> shown;     // display order
    // Held records in the order they came. While heldAtEnd, they are the
    // last ones of `inserted`, in that order (the common case: appended in
    // turns), and a batch is shown without a walk over every record.
    std::vector<RECORDCORE*> held;
    bool heldAtEnd = true;
    std::vector<RECORDCORE*> coming;    // from AdmitHeld to Commit, in insertion order
    bool comingAtEnd = false;           // they are the last ones of `inserted`
    int mergedAt = -1;
    std::vector<RECORDCORE*> spare;     // Arranged's storage
    mutable size_t lastRow = 0;         // RowOf's last answer: walks ask for the next one
    PFNCNRSORT compare = nullptr;
    PFIELDINFO column = nullptr;
    bool descending = false;
    PFNCNRFILTER filter = nullptr;
    PVOID argument = nullptr;
};

}  // namespace pmqt
