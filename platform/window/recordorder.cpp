// SPDX-License-Identifier: GPL-2.0-or-later
// The order of a container's records: insertion order, the filter and the
// sort (see recordorder.h). A record inserted later is filtered once, with
// one call of the program's function, and lands in its sorted place after
// its ties; records whose data changed are sorted among themselves and
// merged back into the others; only a change of the filter or of the sort
// asks about every record.
#include "window/recordorder.h"

#include <algorithm>
#include <unordered_set>

namespace pmqt {

// A walk over the rows (CM_QUERYRECORD's next, a batch's neighbours) asks
// for the row after the last one answered: that is looked at first, so that
// a walk is not a search per row.
int RecordOrder::RowOf(RECORDCORE* record) const {
    for (size_t row : {lastRow, lastRow + 1, shown.size() - 1}) {
        if (row < shown.size() && shown[row] == record) {
            lastRow = row;
            return int(row);
        }
    }
    auto it = std::find(shown.begin(), shown.end(), record);
    if (it == shown.end()) return -1;
    lastRow = size_t(it - shown.begin());
    return int(lastRow);
}

void RecordOrder::SetSort(PFNCNRSORT compareFunction, PFIELDINFO sortColumn, bool down) {
    compare = compareFunction;
    column = sortColumn;
    descending = Sorted() && down;
}

void RecordOrder::SetFilter(PFNCNRFILTER filterFunction, PVOID filterArgument) {
    filter = filterFunction;
    argument = filterFunction != nullptr ? filterArgument : nullptr;
}

bool RecordOrder::Before(RECORDCORE* a, RECORDCORE* b) const {
    CNRSORTINFO info = {sizeof(CNRSORTINFO), column, ULONG(descending ? TRUE : FALSE)};
    return compare(a, b, &info) < 0;
}

void RecordOrder::Mark(RECORDCORE* record, Standing standing) {
    standingOf(record) = standing;
    if (standing == Standing::Filtered) record->flRecordAttr |= CRA_FILTERED;
    else record->flRecordAttr &= ~CRA_FILTERED;
}

int RecordOrder::Place(PVOID order) const {
    if (order == CMA_FIRST) return 0;
    if (order == CMA_END) return int(inserted.size());
    auto* after = static_cast<RECORDCORE*>(order);
    if (!inserted.empty() && inserted.back() == after) return int(inserted.size());
    auto it = std::find(inserted.begin(), inserted.end(), after);
    return it == inserted.end() ? -1 : int(it - inserted.begin()) + 1;
}

void RecordOrder::Insert(int place, const std::vector<RECORDCORE*>& chain) {
    if (place != int(inserted.size())) heldAtEnd = false;  // until they are all shown
    held.insert(held.end(), chain.begin(), chain.end());
    inserted.insert(inserted.begin() + place, chain.begin(), chain.end());
    for (RECORDCORE* r : chain) Mark(r, Standing::Held);
}

// Unsorted, a record is shown right after the nearest shown record before
// it in insertion order; at the end of both lists that is the last row.
int RecordOrder::Admit(RECORDCORE* record, size_t index, bool afterTies) {
    if (standingOf(record) == Standing::Held) {
        // Shown at once, as it was inserted: it leaves the held ones' tail.
        if (!held.empty() && held.back() == record) held.pop_back();
        heldAtEnd = held.empty();
    }
    if (!Passes(record)) {
        Mark(record, Standing::Filtered);
        return -1;
    }
    if (Sorted()) {
        auto before = [this](RECORDCORE* a, RECORDCORE* b) { return Before(a, b); };
        auto it = afterTies ? std::upper_bound(shown.begin(), shown.end(), record, before)
                            : std::lower_bound(shown.begin(), shown.end(), record, before);
        return int(it - shown.begin());
    }
    for (size_t i = std::min(index, inserted.size()); i-- > 0;)
        if (standingOf(inserted[i]) == Standing::Shown) return RowOf(inserted[i]) + 1;
    return 0;
}

void RecordOrder::Show(RECORDCORE* record, int row) {
    shown.insert(shown.begin() + row, record);
    Mark(record, Standing::Shown);
}

void RecordOrder::TakeRows(int first, int last, Standing standing) {
    for (int row = first; row <= last; row++) Mark(shown[size_t(row)], standing);
    shown.erase(shown.begin() + first, shown.begin() + last + 1);
}

void RecordOrder::Move(int from, int to) {
    RECORDCORE* record = shown[size_t(from)];
    shown.erase(shown.begin() + from);
    shown.insert(shown.begin() + to, record);
}

std::vector<RECORDCORE*> RecordOrder::Rearranged(const std::vector<RECORDCORE*>& changed,
                                                 const std::vector<RECORDCORE*>& leaving) {
    std::vector<RECORDCORE*> next = PlaceChanged(changed, leaving);
    next.insert(next.end(), leaving.begin(), leaving.end());
    return next;
}

// Rearranged without the leaving records.
std::vector<RECORDCORE*> RecordOrder::PlaceChanged(const std::vector<RECORDCORE*>& changed,
                                                   const std::vector<RECORDCORE*>& leaving) {
    for (RECORDCORE* r : leaving) Mark(r, Standing::Filtered);
    coming.clear();
    comingAtEnd = false;
    std::vector<RECORDCORE*> back;  // filtered ones that pass again, as named
    for (RECORDCORE* r : changed) {
        Standing standing = standingOf(r);
        if (standing != Standing::Shown && standing != Standing::Filtered) continue;  // named twice
        if (standing == Standing::Filtered) back.push_back(r);
        Mark(r, Standing::Coming);
        coming.push_back(r);
    }
    if (!Sorted()) return Arranged(false);
    // Each named record's place is counted in the records not named (its
    // gap among them): a binary search or two each, then the named ones
    // sorted and merged in, so that a turn asks the comparison about its
    // own records, not about every row.
    struct Placed {
        RECORDCORE* record;
        size_t gap;
    };
    std::vector<RECORDCORE*> kept;
    std::vector<Placed> placed;
    kept.reserve(shown.size());
    placed.reserve(coming.size());
    for (RECORDCORE* r : shown) {
        Standing standing = standingOf(r);
        if (standing == Standing::Coming) placed.push_back({r, kept.size()});
        else if (standing == Standing::Shown) kept.push_back(r);
    }
    auto before = [this](RECORDCORE* a, RECORDCORE* b) { return Before(a, b); };
    for (Placed& p : placed) {
        auto [low, high] = std::equal_range(kept.begin(), kept.end(), p.record, before);
        p.gap = std::clamp(p.gap, size_t(low - kept.begin()), size_t(high - kept.begin()));
    }
    for (RECORDCORE* r : back)
        placed.push_back({r, size_t(std::upper_bound(kept.begin(), kept.end(), r, before) - kept.begin())});
    std::stable_sort(placed.begin(), placed.end(), [this](const Placed& a, const Placed& b) {
        return a.gap != b.gap ? a.gap < b.gap : Before(a.record, b.record);
    });
    std::vector<RECORDCORE*> next = std::move(spare);
    next.clear();
    next.reserve(kept.size() + placed.size());
    size_t at = 0;
    for (size_t gap = 0; gap <= kept.size(); gap++) {
        for (; at < placed.size() && placed[at].gap == gap; at++) next.push_back(placed[at].record);
        if (gap < kept.size()) next.push_back(kept[gap]);
    }
    return next;
}

std::vector<RECORDCORE*> RecordOrder::AdmitHeld(const std::vector<RECORDCORE*>* among) {
    auto take = [this](RECORDCORE* r) {
        if (standingOf(r) != Standing::Held) return;
        Mark(r, Passes(r) ? Standing::Coming : Standing::Filtered);
    };
    coming.clear();
    comingAtEnd = among == nullptr && heldAtEnd;
    if (comingAtEnd) {
        for (RECORDCORE* r : held) {
            take(r);
            if (standingOf(r) == Standing::Coming) coming.push_back(r);
        }
    } else {
        if (among != nullptr) for (RECORDCORE* r : *among) take(r);
        for (RECORDCORE* r : inserted) {
            if (among == nullptr) take(r);
            if (standingOf(r) == Standing::Coming) coming.push_back(r);
        }
    }
    if (among == nullptr) {
        held.clear();
        heldAtEnd = true;
    } else {
        heldAtEnd = false;  // some left the held ones, wherever they stood
    }
    return coming;
}

void RecordOrder::Refilter() {
    coming.clear();
    comingAtEnd = false;
    for (RECORDCORE* r : inserted) {
        Standing& standing = standingOf(r);
        if (standing == Standing::Held) continue;
        if (!Passes(r)) {
            Mark(r, Standing::Filtered);
        } else if (standing != Standing::Shown) {
            Mark(r, Standing::Coming);
            coming.push_back(r);
        }
    }
}

std::vector<RECORDCORE*> RecordOrder::Arranged(bool merge) {
    mergedAt = -1;
    auto before = [this](RECORDCORE* a, RECORDCORE* b) { return Before(a, b); };
    // The storage of the list shown before last, so that a turn does not
    // map and fault in a fresh block for every row.
    std::vector<RECORDCORE*> next = std::move(spare);
    next.clear();
    if (merge && (Sorted() || comingAtEnd)) {
        if (!Sorted()) {  // they follow every shown record in insertion order
            next.insert(next.end(), shown.begin(), shown.end());
            next.insert(next.end(), coming.begin(), coming.end());
            return next;
        }
        // Each new record after the shown ones of its rank (they came
        // first): a binary search each, so a batch asks the comparison
        // about its own records, not about every row.
        std::vector<RECORDCORE*> sorted = coming;
        std::stable_sort(sorted.begin(), sorted.end(), before);
        next.reserve(shown.size() + sorted.size());
        auto from = shown.begin();
        mergedAt = -1;
        bool together = true;
        for (RECORDCORE* r : sorted) {
            auto to = std::upper_bound(from, shown.end(), r, before);
            if (mergedAt >= 0 && to != from) together = false;
            next.insert(next.end(), from, to);
            if (mergedAt < 0) mergedAt = int(next.size());
            next.push_back(r);
            from = to;
        }
        if (!together) mergedAt = -1;
        next.insert(next.end(), from, shown.end());
        return next;
    }
    next.reserve(shown.size());
    for (RECORDCORE* r : inserted) {
        Standing standing = standingOf(r);
        if (standing == Standing::Shown || standing == Standing::Coming) next.push_back(r);
    }
    if (Sorted()) std::stable_sort(next.begin(), next.end(), before);
    return next;
}

void RecordOrder::Commit(std::vector<RECORDCORE*> next) {
    shown.swap(next);
    spare = std::move(next);
    for (RECORDCORE* r : coming) Mark(r, Standing::Shown);
    coming.clear();
    comingAtEnd = false;
}

void RecordOrder::AppendComing() {
    shown.insert(shown.end(), coming.begin(), coming.end());
    for (RECORDCORE* r : coming) Mark(r, Standing::Shown);
    coming.clear();
    comingAtEnd = false;
}

// A held record leaves both lists, so the held ones stay the tail if they
// were. The held list is searched by address only: it may still name
// records that left it (admitted on their own) and were freed since.
void RecordOrder::Forget(const std::vector<RECORDCORE*>& records) {
    std::unordered_set<RECORDCORE*> wasHeld;
    for (RECORDCORE* r : records) {
        if (standingOf(r) == Standing::Held) wasHeld.insert(r);
        Mark(r, Standing::Out);
    }
    if (!wasHeld.empty())
        held.erase(std::remove_if(held.begin(), held.end(), [&](RECORDCORE* r) { return wasHeld.count(r) != 0; }),
                   held.end());
    auto out = [this](RECORDCORE* r) { return standingOf(r) == Standing::Out; };
    shown.erase(std::remove_if(shown.begin(), shown.end(), out), shown.end());
    inserted.erase(std::remove_if(inserted.begin(), inserted.end(), out), inserted.end());
}

void RecordOrder::Clear() {
    for (RECORDCORE* r : inserted) Mark(r, Standing::Out);
    inserted.clear();
    shown.clear();
    held.clear();
    heldAtEnd = true;
    coming.clear();
    comingAtEnd = false;
}

}  // namespace pmqt
