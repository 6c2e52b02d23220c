// SPDX-License-Identifier: GPL-2.0-or-later
// The order of a container's records: insertion order, the filter and the
// sort (see recordorder.h). A record inserted later is filtered once, with
// one call of the program's function, and lands in its sorted place after
// its ties; only a change of the filter or of the sort runs over them all.
#include "window/recordorder.h"

#include <algorithm>

namespace pmqt {

int RecordOrder::RowOf(RECORDCORE* record) const {
    if (!shown.empty() && shown.back() == record) return int(shown.size()) - 1;
    auto it = std::find(shown.begin(), shown.end(), record);
    return it == shown.end() ? -1 : int(it - shown.begin());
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

void RecordOrder::Hide(int row) {
    RECORDCORE* record = shown[size_t(row)];
    shown.erase(shown.begin() + row);
    Mark(record, Standing::Filtered);
}

// Among the other shown rows the record goes anywhere between its first
// and its last possible place; it stays as near its row as that allows, so
// that a record whose rank did not change does not move among its ties.
// Unsorted rows stay where insertion order put them.
int RecordOrder::SortedRowWithout(int row) const {
    if (!Sorted()) return row;
    RECORDCORE* record = shown[size_t(row)];
    auto at = [&](int i) { return shown[size_t(i < row ? i : i + 1)]; };
    auto bound = [&](bool upper) {
        int low = 0, high = int(shown.size()) - 1;
        while (low < high) {
            int middle = low + (high - low) / 2;
            bool goesAfter = upper ? !Before(record, at(middle)) : Before(at(middle), record);
            if (goesAfter) low = middle + 1;
            else high = middle;
        }
        return low;
    };
    return std::clamp(row, bound(false), bound(true));
}

void RecordOrder::Move(int from, int to) {
    RECORDCORE* record = shown[size_t(from)];
    shown.erase(shown.begin() + from);
    shown.insert(shown.begin() + to, record);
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

void RecordOrder::Forget(RECORDCORE* record) {
    if (standingOf(record) == Standing::Held) {
        // Taken from both lists, the held ones stay the tail if they were.
        auto it = std::find(held.begin(), held.end(), record);
        if (it != held.end()) held.erase(it);
    }
    if (standingOf(record) == Standing::Shown) {
        int row = RowOf(record);
        if (row >= 0) shown.erase(shown.begin() + row);
    }
    auto it = !inserted.empty() && inserted.back() == record ? inserted.end() - 1
                                                            : std::find(inserted.begin(), inserted.end(), record);
    if (it != inserted.end()) inserted.erase(it);
    Mark(record, Standing::Out);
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
