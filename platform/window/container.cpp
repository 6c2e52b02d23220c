// SPDX-License-Identifier: GPL-2.0-or-later
// The container control in detail view: a read-only table over the records
// the program inserted. A cell is read through its column's FIELDINFO from the
// record itself on every paint, so the program's texts are never copied.
// Records and FIELDINFOs are allocated here and freed here: on CM_REMOVERECORD
// with CMA_FREE, CM_FREERECORD, and when the window goes. Only the detail
// view, text and icon columns (CFA_STRING, CFA_BITMAPORICON) and the
// messages below are provided. This file holds the records, the messages
// and the notifications, and turns each step of the order into the model's
// signals; where each record goes (insertion order, the filter, the sort,
// records held back for one insertion) is decided in recordorder.cpp, and
// the Qt model and view that show them are in containerview.cpp.
//
// Notifications go to the dialog's procedure as WM_CONTROL. A selection
// change sends CN_EMPHASIS for each row that lost the selection, then for the
// row that gained it. Rows that are removed leave the selection silently: no
// notification ever names a record that is being or has been freed. Enter
// and a double-click send CN_ENTER; the list keeps Enter only when the
// procedure answers TRUE, otherwise the dialog's default button gets it. A
// context-menu request first reaches the procedure as WM_CONTEXTMENU with the
// pointer flag (keyboard or pointer), then as CN_CONTEXTMENU.
//
// The layer's own additions: column widths can be dragged (the first column
// takes the room the others leave; the others fit their titles, and their
// texts until the list is first emptied), a title click
// sorts by the program's comparison function (CNRINFO's pSortRecord), a cell
// whose text does not fit shows it whole as a tooltip, records can be drawn
// disabled and cells can carry a description for screen readers, and the
// widths and the sort can be read and set for WinStoreWindowPos and
// WinRestoreWindowPos.
#include "window/container.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

namespace pmqt {

namespace cnr {

namespace {

// Bounds of what CM_ALLOCRECORD and CM_ALLOCDETAILFIELDINFO accept.
constexpr ULONG MaxExtraBytes = 1u << 20;
constexpr ULONG MaxCount = 0xFFFF;

// Up to this many changed records are put in place by a move each, which a
// screen reader hears of row by row; more by one change of layout, which
// costs a view of 5,000 rows about what three moves cost (container_bench).
constexpr int DefaultMoveLimit = 3;
int MoveLimit = DefaultMoveLimit;

// The count links of a chain of records or FIELDINFOs from first, in chain
// order, each one that usable accepts and none twice; false, with
// PMERR_INVALID_PARAMETER, at the first link that is not.
template <typename T, typename Usable, typename Next>
bool CollectChain(T* first, ULONG count, Usable usable, Next next, std::vector<T*>& chain) {
    T* link = first;
    for (ULONG i = 0; i < count; i++) {
        if (link == nullptr || !usable(link) || std::find(chain.begin(), chain.end(), link) != chain.end()) {
            SetError(PMERR_INVALID_PARAMETER);
            return false;
        }
        chain.push_back(link);
        link = next(link);
    }
    return true;
}

// Where a column insertion goes: at the start for CMA_FIRST, at the end for
// CMA_END, otherwise right after the column order names; -1, with
// PMERR_INVALID_PARAMETER, when there is no such column.
template <typename T>
int InsertionPlace(const std::vector<T*>& list, PVOID order) {
    if (order == CMA_FIRST) return 0;
    if (order == CMA_END) return int(list.size());
    auto it = std::find(list.begin(), list.end(), static_cast<T*>(order));
    if (it == list.end()) {
        SetError(PMERR_INVALID_PARAMETER);
        return -1;
    }
    return int(it - list.begin()) + 1;
}

}  // namespace

MRESULT ContainerWindow::Handle(ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case CM_ALLOCRECORD:
        return AllocRecord(LONGFROMMP(mp1), LONGFROMMP(mp2));
    case CM_INSERTRECORD:
        return InsertRecord(static_cast<RECORDCORE*>(mp1), static_cast<const RECORDINSERT*>(mp2));
    case CM_REMOVERECORD:
        return RemoveRecord(static_cast<RECORDCORE**>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case CM_FREERECORD:
        return FreeRecord(static_cast<RECORDCORE**>(mp1), LONGFROMMP(mp2));
    case CM_QUERYRECORDEMPHASIS:
        return QueryRecordEmphasis(mp1, SHORT1FROMMP(mp2));
    case CM_QUERYRECORD:
        return QueryRecord(static_cast<RECORDCORE*>(mp1), SHORT1FROMMP(mp2));
    case CM_ALLOCDETAILFIELDINFO:
        return AllocFieldInfo(LONGFROMMP(mp1));
    case CM_INSERTDETAILFIELDINFO:
        return InsertFieldInfo(static_cast<FIELDINFO*>(mp1), static_cast<const FIELDINFOINSERT*>(mp2));
    case CM_SETCNRINFO:
        return SetCnrInfo(static_cast<const CNRINFO*>(mp1), LONGFROMMP(mp2));
    case CM_SETRECORDEMPHASIS:
        return SetRecordEmphasis(static_cast<RECORDCORE*>(mp1), SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2));
    case CM_QUERYVIEWPORTRECT:
        return QueryViewportRect(static_cast<RECTL*>(mp1), SHORT1FROMMP(mp2));
    case CM_SCROLLWINDOW:
        return ScrollWindow(LONGFROMMP(mp1), LONG(intptr_t(mp2)));
    case CM_QUERYRECORDRECT:
        return QueryRecordRect(static_cast<RECTL*>(mp1), static_cast<const QUERYRECORDRECT*>(mp2));
    case CM_FILTER:
        return Filter(reinterpret_cast<PFNCNRFILTER>(mp1), mp2);
    case CM_QUERYCNRINFO:
        return QueryCnrInfo(static_cast<CNRINFO*>(mp1), SHORT1FROMMP(mp2));
    case CM_INVALIDATERECORD:
        return InvalidateRecord(static_cast<RECORDCORE**>(mp1), SHORT1FROMMP(mp2));
    case CM_ENDCONTENTSFIT:
        contentsFitted = true;
        return MRFROMLONG(TRUE);
    case CM_SORTBYCOLUMN: {
        int column = int(LONGFROMMP(mp1));
        if (compare == nullptr || column < 0 || column >= int(columns.size())) return MRFROMLONG(FALSE);
        TitleClicked(column);
        return MRFROMLONG(TRUE);
    }
    default:
        return 0;
    }
}

// Zeroed records with `extra` bytes behind each, chained through
// preccNextRecord; null (and an error code) when they can't be had.
MRESULT ContainerWindow::AllocRecord(ULONG extra, ULONG count) {
    if (SeamFails(SEAM_ALLOCRECORD)) return 0;
    if (count == 0 || count > MaxCount || extra > MaxExtraBytes) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    RECORDCORE* first = nullptr;
    RECORDCORE* last = nullptr;
    for (ULONG i = 0; i < count; i++) {
        size_t bytes = sizeof(RECORDCORE) + extra;
        auto* header = static_cast<RecordHeader*>(std::calloc(1, sizeof(RecordHeader) + bytes));
        if (header == nullptr) {
            for (RECORDCORE* r = first; r != nullptr;) {
                RECORDCORE* next = r->preccNextRecord;
                FreeOne(r);
                r = next;
            }
            SetError(PMERR_INSUFFICIENT_MEMORY);
            return 0;
        }
        header->bytes = uint32_t(bytes);
        header->standing = Standing::Out;
        header->serial = nextSerial++;
        auto* record = reinterpret_cast<RECORDCORE*>(header + 1);
        record->cb = sizeof(RECORDCORE);
        records.insert(record);
        if (last != nullptr) last->preccNextRecord = record;
        else first = record;
        last = record;
    }
    return MRFROMP(first);
}

void ContainerWindow::FreeOne(RECORDCORE* record) {
    records.erase(record);
    std::free(HeaderOf(record));
}

// Inserts cRecordsInsert records of the chain that starts at `first`; answers
// the number of records in the container, or 0 (the records stay the
// caller's, to free with CM_FREERECORD). Without fInvalidateRecord they wait
// for CM_INVALIDATERECORD before they are shown.
MRESULT ContainerWindow::InsertRecord(RECORDCORE* first, const RECORDINSERT* insert) {
    if (SeamFails(SEAM_INSERTRECORD)) return 0;
    if (insert == nullptr || insert->cRecordsInsert == 0 || insert->cRecordsInsert > MaxCount) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<RECORDCORE*> chain;
    auto usable = [this](RECORDCORE* r) { return Owns(r) && !Inserted(r); };
    auto next = [](RECORDCORE* r) { return r->preccNextRecord; };
    if (!CollectChain(first, insert->cRecordsInsert, usable, next, chain)) return 0;
    // The place asked for is a place in insertion order; a sorted list
    // shows each record where its sort puts it, after the ties.
    int position = order.Place(insert->pRecordOrder);
    if (position < 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    for (RECORDCORE* r : chain) r->flRecordAttr &= ~(CRA_SELECTED | CRA_CURSORED);
    order.Insert(position, chain);
    if (insert->fInvalidateRecord) {
        for (size_t i = 0; i < chain.size(); i++)
            ShowOne(chain[i], size_t(position) + i, insert->pRecordOrder != CMA_FIRST);
        ScheduleFit();
    }
    return MRFROMLONG(order.Inserted().size());
}

// A held record at `index` in insertion order, filtered and shown in a row
// of its own.
void ContainerWindow::ShowOne(RECORDCORE* record, size_t index, bool afterTies) {
    int row = order.Admit(record, index, afterTies);
    if (row < 0) return;
    model->beginInsertRows(QModelIndex(), row, row);
    order.Show(record, row);
    model->endInsertRows();
    NoteForFit(record);
}

// The held records (all, or those of `among`) reach the view in one
// insertion: where they land side by side (appended in insertion order, the
// common case), as they are; otherwise appended, then moved to their places
// in one change of layout.
void ContainerWindow::ShowHeld(const std::vector<RECORDCORE*>* among) {
    std::vector<RECORDCORE*> coming = order.AdmitHeld(among);
    if (coming.empty()) return;
    for (RECORDCORE* r : coming) NoteForFit(r);
    int selectedPlace = SelectedPlace();
    if (order.ComingLast()) {
        int end = RowCount();
        bool outOfSight = view->isVisible() && view->RowsFillSight();
        model->beginInsertRows(QModelIndex(), end, end + int(coming.size()) - 1);
        order.AppendComing();
        model->endInsertRows();
        if (outOfSight) view->appendedOutOfSight = true;
        ScheduleFit();
        return;
    }
    std::vector<RECORDCORE*> next = order.Arranged(true);
    int count = int(coming.size());
    int at = order.MergedAt();
    bool together = at >= 0;
    if (!order.Sorted()) {  // held among shown ones in insertion order: rare, look
        auto isComing = [](RECORDCORE* r) { return StandingOf(r) == Standing::Coming; };
        at = int(std::find_if(next.begin(), next.end(), isComing) - next.begin());
        together = std::all_of(next.begin() + at, next.begin() + at + count, isComing);
    }
    if (together) {
        model->beginInsertRows(QModelIndex(), at, at + count - 1);
        order.Commit(std::move(next));
        model->endInsertRows();
    } else {
        int end = RowCount();
        model->beginInsertRows(QModelIndex(), end, end + count - 1);
        order.AppendComing();
        model->endInsertRows();
        ChangeLayout(std::move(next));
    }
    KeepSelectedAt(selectedPlace);
    ScheduleFit();
}

// Records whose data changed (shown or filtered, each named once): their
// cells are read again and each goes through the filter once. Those that
// fail are hidden; the shown ones and those that pass again go where
// Rearranged puts them. A few go by a removal, move or insertion each; more
// by one change of layout that also gathers the hidden ones at the end, to
// go in one removal: a view and a screen reader take each step at once,
// and a view pays for a removal with a walk over its rows. A selected
// record that was hidden is told once every record has its place, when the
// procedure may act on the list again.
void ContainerWindow::Reread(const std::vector<RECORDCORE*>& changed) {
    int selectedPlace = SelectedPlace();
    std::vector<RECORDCORE*> placing, back, hiding;  // back: filtered ones that pass again
    std::vector<std::pair<RECORDCORE*, uint64_t>> lost;
    for (RECORDCORE* r : changed) {
        Standing standing = StandingOf(r);
        bool passes = (standing == Standing::Shown || standing == Standing::Filtered) && order.Passes(r);
        if (passes) {
            placing.push_back(r);
            if (standing == Standing::Filtered) back.push_back(r);
        } else if (standing == Standing::Shown) {
            hiding.push_back(r);
            if (r->flRecordAttr & CRA_SELECTED) lost.push_back({r, HeaderOf(r)->serial});
        }
    }
    bool oneLayout = placing.size() + hiding.size() > size_t(MoveLimit);
    if (!oneLayout) {
        TakeRows(hiding, Standing::Filtered);
    } else {
        // The cursored row leaves on its own, so that the cursor goes to its
        // neighbour, as it does for any row taken out, not to the last row.
        for (;;) {
            auto it = std::find(hiding.begin(), hiding.end(), RecordAtRow(view->currentIndex().row()));
            if (it == hiding.end()) break;
            RECORDCORE* r = *it;
            hiding.erase(it);
            TakeRows({r}, Standing::Filtered);
            r->flRecordAttr &= ~CRA_CURSORED;
        }
    }
    for (RECORDCORE* r : hiding) r->flRecordAttr &= ~CRA_CURSORED;
    if (!placing.empty() || oneLayout) {
        std::vector<RECORDCORE*> next = order.Rearranged(placing, oneLayout ? hiding : std::vector<RECORDCORE*>());
        int first = -1, last = -1;  // the rows of the named records, once placed
        for (size_t i = 0; i < next.size(); i++) {
            if (StandingOf(next[i]) != Standing::Coming) continue;
            if (first < 0) first = int(i);
            last = int(i);
        }
        if (oneLayout) PlaceRows(std::move(next), back, int(hiding.size()));
        else MoveRows(std::move(next));
        if (first >= 0)
            emit model->dataChanged(model->index(first, 0), model->index(last, std::max(0, int(columns.size()) - 1)));
    }
    KeepSelectedAt(selectedPlace);
    NotifyLost(lost);
}

// A row the user selected stays where it was on screen when the rows are
// re-read and re-sorted (a refresh's answers), or shown above it: the list
// scrolls with it, rather than letting it slip away, or out of sight,
// while the player list still shows its players.
int ContainerWindow::SelectedPlace() const {
    const std::vector<RECORDCORE*>& shown = order.Shown();
    for (size_t row = 0; row < shown.size(); row++) {
        if (!(shown[row]->flRecordAttr & CRA_SELECTED)) continue;
        int top = view->rowViewportPosition(int(row));
        bool inSight = top + view->rowHeight(int(row)) > 0 && top < view->viewport()->height();
        return inSight ? top : INT_MIN;
    }
    return INT_MIN;
}

void ContainerWindow::KeepSelectedAt(int place) {
    if (place == INT_MIN) return;
    const std::vector<RECORDCORE*>& shown = order.Shown();
    for (size_t row = 0; row < shown.size(); row++) {
        if (!(shown[row]->flRecordAttr & CRA_SELECTED)) continue;
        int top = view->rowViewportPosition(int(row));
        if (top == place) return;
        view->UpdateScrollRange();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->value() + top - place);
        return;
    }
}

// Realizes `next` (Rearranged's) one named record at a time, in its order:
// each goes right after the record before it there, so that the records
// not named never move.
void ContainerWindow::MoveRows(std::vector<RECORDCORE*> next) {
    for (size_t i = 0; i < next.size(); i++) {
        RECORDCORE* r = next[i];
        if (StandingOf(r) != Standing::Coming) continue;
        int to = i == 0 ? 0 : RowOf(next[i - 1]) + 1;
        int row = RowOf(r);
        if (row < 0) {
            model->beginInsertRows(QModelIndex(), to, to);
            order.Show(r, to);
            model->endInsertRows();
        } else if (row != to && row + 1 != to) {
            // Qt counts the destination among the rows before the move.
            model->beginMoveRows(QModelIndex(), row, row, QModelIndex(), to);
            order.Move(row, to > row ? to - 1 : to);
            model->endMoveRows();
        }
    }
    order.Commit(std::move(next));
}

// Realizes `next` in one change of layout, the records that come back
// (`back`) first appended in one insertion, the last `leaving` rows of
// `next` then taken out in one removal; no change of layout when no row
// moves.
void ContainerWindow::PlaceRows(std::vector<RECORDCORE*> next, const std::vector<RECORDCORE*>& back, int leaving) {
    if (!back.empty()) {
        int end = RowCount();
        model->beginInsertRows(QModelIndex(), end, end + int(back.size()) - 1);
        for (RECORDCORE* r : back) order.Show(r, RowCount());
        model->endInsertRows();
    }
    if (next == order.Shown()) order.Commit(std::move(next));
    else ChangeLayout(std::move(next));
    if (leaving == 0) return;
    int end = RowCount();
    bool emphasisGone = false;
    for (int row = end - leaving; row < end; row++)
        emphasisGone = emphasisGone || (RecordAtRow(row)->flRecordAttr & (CRA_SELECTED | CRA_CURSORED));
    silent = true;
    model->beginRemoveRows(QModelIndex(), end - leaving, end - 1);
    order.TakeRows(end - leaving, end - 1, Standing::Filtered);
    model->endRemoveRows();
    if (emphasisGone) FollowRecordEmphasis();  // as TakeRows does
    silent = false;
}

// Takes the shown rows of `taken` out of the view, silently, in one
// removal per run of adjacent rows, from the bottom so that the rows above
// keep their numbers; they are marked `standing` (see RecordOrder::TakeRows).
// The view pays for each removal with a walk over its rows.
void ContainerWindow::TakeRows(std::vector<RECORDCORE*> taken, Standing standing) {
    std::sort(taken.begin(), taken.end(), std::less<RECORDCORE*>());
    auto isTaken = [&](RECORDCORE* r) { return std::binary_search(taken.begin(), taken.end(), r, std::less<RECORDCORE*>()); };
    silent = true;
    bool emphasisGone = false;
    const std::vector<RECORDCORE*>& shown = order.Shown();
    for (int row = int(shown.size()) - 1; row >= 0; row--) {
        if (!isTaken(shown[size_t(row)])) continue;
        int last = row;
        while (row > 0 && isTaken(shown[size_t(row) - 1])) row--;
        for (int i = row; i <= last; i++)
            emphasisGone = emphasisGone || (shown[size_t(i)]->flRecordAttr & (CRA_SELECTED | CRA_CURSORED));
        model->beginRemoveRows(QModelIndex(), row, last);
        order.TakeRows(row, last, standing);
        model->endRemoveRows();
    }
    // The view hands the selection and the current row of a row taken
    // away to a neighbour; the records say what is selected, so the view
    // follows them, and a record taken away selected leaves none.
    if (emphasisGone) FollowRecordEmphasis();
    silent = false;
}

// Tells the procedure of selected records that were hidden: each loses
// CRA_SELECTED with a CN_EMPHASIS. The procedure may free records while it
// handles one of these: each is checked before its turn.
void ContainerWindow::NotifyLost(const std::vector<std::pair<RECORDCORE*, uint64_t>>& lost) {
    for (const auto& [r, serial] : lost) {
        if (destroyed) break;
        if (!Owns(r) || HeaderOf(r)->serial != serial || !(r->flRecordAttr & CRA_SELECTED)) continue;
        r->flRecordAttr &= ~CRA_SELECTED;
        NOTIFYRECORDEMPHASIS notify = {handle, r, CRA_SELECTED};
        Notify(CN_EMPHASIS, &notify);
    }
}

// Puts the shown rows in the order `next` (the same records); the
// selection, the cursored row and the scroll position stay with their
// records, and nothing is notified.
void ContainerWindow::ChangeLayout(std::vector<RECORDCORE*> next) {
    emit model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QModelIndexList from = model->persistentIndexList();
    std::vector<RECORDCORE*> held;
    for (const QModelIndex& index : from) held.push_back(RecordAtRow(index.row()));
    order.Commit(std::move(next));
    QModelIndexList to;
    for (size_t i = 0; i < held.size(); i++) {
        int row = held[i] != nullptr ? RowOf(held[i]) : -1;
        to << (row >= 0 ? model->index(row, from[int(i)].column()) : QModelIndex());
    }
    model->changePersistentIndexList(from, to);
    emit model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The view's selection and current row as the shown records have them
// (CRA_SELECTED, CRA_CURSORED); called while silent.
void ContainerWindow::FollowRecordEmphasis() {
    QItemSelectionModel* selection = view->selectionModel();
    QItemSelection selected;
    QModelIndex current;
    for (size_t row = 0; row < order.Shown().size(); row++) {
        RECORDCORE* r = order.Shown()[row];
        QModelIndex index = model->index(int(row), 0);
        if (r->flRecordAttr & CRA_SELECTED) selected.select(index, index);
        if (r->flRecordAttr & CRA_CURSORED) current = index;
    }
    selection->select(selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

// Puts the rows in the chosen order.
void ContainerWindow::ApplyOrder() {
    order.SetSort(compare, Sorted() ? columns[size_t(sortColumn)] : nullptr, descending);
    ChangeLayout(order.Arranged(false));
}

// mp1 null with a count of 0 removes every record (shown, filtered or held
// back); otherwise mp1 lists `count` records. Answers the number of records
// left, or -1.
MRESULT ContainerWindow::RemoveRecord(RECORDCORE** list, ULONG count, ULONG flags) {
    std::vector<RECORDCORE*> gone;
    if (list == nullptr) {
        if (count != 0) {
            SetError(PMERR_INVALID_PARAMETER);
            return MRFROMLONG(-1);
        }
        gone = order.Inserted();
    } else {
        std::unordered_set<RECORDCORE*> listed;
        for (ULONG i = 0; i < count; i++) {
            RECORDCORE* r = list[i];
            if (!Owns(r) || !Inserted(r)) {
                SetError(PMERR_INVALID_PARAMETER);
                return MRFROMLONG(-1);
            }
            if (listed.insert(r).second) gone.push_back(r);
        }
    }
    if (gone.size() == order.Inserted().size()) {
        if (!order.Shown().empty()) contentsFitted = true;  // the first filling is over
        silent = true;
        model->beginResetModel();
        order.Clear();
        model->endResetModel();
        silent = false;
    } else {
        TakeRows(gone, Standing::Out);
        order.Forget(gone);
    }
    ScheduleFit();
    for (RECORDCORE* r : gone) {
        r->flRecordAttr &= ~(CRA_SELECTED | CRA_CURSORED | CRA_FILTERED);
        if (flags & CMA_FREE) FreeOne(r);
    }
    return MRFROMLONG(order.Inserted().size());
}

MRESULT ContainerWindow::FreeRecord(RECORDCORE** list, ULONG count) {
    if (list == nullptr || count == 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    for (ULONG i = 0; i < count; i++) {
        if (!Owns(list[i]) || Inserted(list[i])) {
            SetError(PMERR_INVALID_PARAMETER);
            return MRFROMLONG(FALSE);
        }
    }
    for (ULONG i = 0; i < count; i++)
        if (Owns(list[i])) FreeOne(list[i]);  // a record listed twice is freed once
    return MRFROMLONG(TRUE);
}

// The first record after `start` (CMA_FIRST: from the top) that has every
// emphasis of `mask`, or null. The search runs over the shown rows; with
// CRA_FILTERED in the mask, over every inserted record in insertion order.
MRESULT ContainerWindow::QueryRecordEmphasis(PVOID start, ULONG mask) {
    const std::vector<RECORDCORE*>& list = (mask & CRA_FILTERED) ? order.Inserted() : order.Shown();
    size_t from = 0;
    if (start != CMA_FIRST) {
        auto* after = static_cast<RECORDCORE*>(start);
        auto it = Owns(after) ? std::find(list.begin(), list.end(), after) : list.end();
        if (it == list.end()) {
            SetError(PMERR_INVALID_PARAMETER);
            return 0;
        }
        from = size_t(it - list.begin()) + 1;
    }
    if (mask == 0) return 0;
    for (size_t i = from; i < list.size(); i++)
        if ((list[i]->flRecordAttr & mask) == mask) return MRFROMP(list[i]);
    return 0;
}

// The shown records in the order they are shown: the first, or the one
// after a shown record; null past the last.
MRESULT ContainerWindow::QueryRecord(RECORDCORE* record, ULONG which) {
    const std::vector<RECORDCORE*>& list = order.Shown();
    if (which == CMA_FIRST_RECORD) return list.empty() ? 0 : MRFROMP(list.front());
    if (which != CMA_NEXT || !Owns(record) || StandingOf(record) != Standing::Shown) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    int row = RowOf(record);
    return row >= 0 && size_t(row) + 1 < list.size() ? MRFROMP(list[size_t(row) + 1]) : 0;
}

MRESULT ContainerWindow::AllocFieldInfo(ULONG count) {
    if (SeamFails(SEAM_ALLOCDETAILFIELDINFO)) return 0;
    if (count == 0 || count > MaxCount) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    auto* block = static_cast<FIELDINFO*>(std::calloc(count, sizeof(FIELDINFO)));
    if (block == nullptr) {
        SetError(PMERR_INSUFFICIENT_MEMORY);
        return 0;
    }
    fieldBlocks.push_back(block);
    for (ULONG i = 0; i < count; i++) {
        block[i].cb = sizeof(FIELDINFO);
        block[i].pNextFieldInfo = i + 1 < count ? &block[i + 1] : nullptr;
        fields.insert(&block[i]);
    }
    return MRFROMP(block);
}

// Inserts cFieldInfoInsert columns of the chain that starts at `first`, in
// chain order; answers the number of columns, or 0.
MRESULT ContainerWindow::InsertFieldInfo(FIELDINFO* first, const FIELDINFOINSERT* insert) {
    if (insert == nullptr || insert->cFieldInfoInsert == 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<FIELDINFO*> chain;
    auto usable = [this](FIELDINFO* f) {
        return fields.count(f) != 0 && std::find(columns.begin(), columns.end(), f) == columns.end();
    };
    auto next = [](FIELDINFO* f) { return f->pNextFieldInfo; };
    if (!CollectChain(first, insert->cFieldInfoInsert, usable, next, chain)) return 0;
    int position = InsertionPlace(columns, insert->pFieldInfoOrder);
    if (position < 0) return 0;
    model->beginInsertColumns(QModelIndex(), position, position + int(chain.size()) - 1);
    columns.insert(columns.begin() + position, chain.begin(), chain.end());
    model->endInsertColumns();
    ColumnsChanged();
    return MRFROMLONG(columns.size());
}

MRESULT ContainerWindow::SetCnrInfo(const CNRINFO* info, ULONG flags) {
    if (info == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    // Only the detail view exists here; its titles show when asked for.
    if (flags & CMA_FLWINDOWATTR) view->horizontalHeader()->setVisible((info->flWindowAttr & CA_DETAILSVIEWTITLES) != 0);
    if (flags & CMA_PSORTRECORD) {
        compare = reinterpret_cast<PFNCNRSORT>(info->pSortRecord);
        if (compare == nullptr) sortColumn = -1;
        ShowSortIndicator();
        ApplyOrder();
    }
    return MRFROMLONG(TRUE);
}

// Selection goes through the view's selection model, so that the
// notifications are those of a selection by the user.
MRESULT ContainerWindow::SetRecordEmphasis(RECORDCORE* record, bool on, ULONG emphasis) {
    bool inserted = Owns(record) && Inserted(record);
    int row = inserted ? RowOf(record) : -1;
    // A record that is not shown can be disabled, never selected.
    bool selecting = (emphasis & (CRA_SELECTED | CRA_CURSORED)) != 0;
    if (!inserted || (selecting && row < 0) || (emphasis & ~(CRA_SELECTED | CRA_CURSORED | CRA_DISABLED)) != 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    if (emphasis & CRA_DISABLED) {
        if (on) record->flRecordAttr |= CRA_DISABLED;
        else record->flRecordAttr &= ~CRA_DISABLED;
        if (row >= 0)
            emit model->dataChanged(model->index(row, 0), model->index(row, std::max(0, int(columns.size()) - 1)),
                                    {Qt::ForegroundRole});
    }
    if (!selecting) return MRFROMLONG(TRUE);
    QItemSelectionModel* selection = view->selectionModel();
    QModelIndex index = model->index(row, 0);
    if (emphasis & CRA_CURSORED) {
        // The cursor moves where the program says without scrolling the
        // list (the view would scroll to it): the program scrolls itself.
        QScrollBar* vertical = view->verticalScrollBar();
        QScrollBar* horizontal = view->horizontalScrollBar();
        int top = vertical->value(), left = horizontal->value();
        if (on) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else if (view->currentIndex().row() == row) selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        vertical->setValue(top);
        horizontal->setValue(left);
    }
    if (emphasis & CRA_SELECTED) {
        auto how = on ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect;
        selection->select(index, how | QItemSelectionModel::Rows);
    }
    return MRFROMLONG(TRUE);
}

// The shown records are read again as a whole; the selection of a record
// that stays shown stays, silently, that of a hidden one is lost and told.
MRESULT ContainerWindow::Filter(PFNCNRFILTER filter, PVOID argument) {
    std::vector<std::pair<RECORDCORE*, uint64_t>> selected;
    for (RECORDCORE* r : order.Shown())
        if (r->flRecordAttr & CRA_SELECTED) selected.push_back({r, HeaderOf(r)->serial});
    RECORDCORE* current = RecordAtRow(view->currentIndex().row());
    order.SetFilter(filter, argument);
    order.Refilter();
    std::vector<RECORDCORE*> next = order.Arranged(false);
    silent = true;
    model->beginResetModel();
    order.Commit(std::move(next));
    model->endResetModel();
    QItemSelectionModel* selection = view->selectionModel();
    if (current != nullptr && StandingOf(current) == Standing::Shown)
        selection->setCurrentIndex(model->index(RowOf(current), 0), QItemSelectionModel::NoUpdate);
    else if (current != nullptr)
        current->flRecordAttr &= ~CRA_CURSORED;
    std::vector<std::pair<RECORDCORE*, uint64_t>> lost;
    for (const auto& [r, serial] : selected) {
        if (StandingOf(r) == Standing::Shown)
            selection->select(model->index(RowOf(r), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        else
            lost.push_back({r, serial});
    }
    silent = false;
    ScheduleFit();
    NotifyLost(lost);
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::QueryCnrInfo(CNRINFO* info, ULONG bytes) {
    if (info == nullptr || bytes == 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    CNRINFO filled = {};
    filled.cb = sizeof filled;
    filled.pSortRecord = reinterpret_cast<PVOID>(compare);
    filled.flWindowAttr = CV_DETAIL | (view->horizontalHeader()->isVisibleTo(view) ? CA_DETAILSVIEWTITLES : 0);
    filled.cRecords = ULONG(order.Shown().size());
    filled.cFields = ULONG(columns.size());
    size_t copied = std::min<size_t>(bytes, sizeof filled);
    std::memcpy(info, &filled, copied);
    return MRFROMLONG(copied);
}

// mp1 null with a count of 0 shows every held record; otherwise mp1 lists
// `count` records (a record may be named twice): the held ones among them
// are shown, the others were changed and are read again (Reread). FALSE,
// with nothing done, when one is not inserted here.
MRESULT ContainerWindow::InvalidateRecord(RECORDCORE** list, ULONG count) {
    if (list == nullptr || count == 0) {
        ShowHeld(nullptr);
        // Cells are read from the records as they are painted.
        view->viewport()->update();
        return MRFROMLONG(TRUE);
    }
    std::vector<RECORDCORE*> listed(list, list + count);
    for (RECORDCORE* r : listed) {
        if (!Owns(r) || !Inserted(r)) {
            SetError(PMERR_INVALID_PARAMETER);
            return MRFROMLONG(FALSE);
        }
    }
    // Held ones are new: shown, not changed. Named all, they come as a null
    // mp1 brings them (at the end in one insertion, with no walk over every
    // record), only without redrawing every row.
    std::vector<RECORDCORE*> changed;
    std::unordered_set<RECORDCORE*> once;
    size_t heldNamed = 0;
    for (RECORDCORE* r : listed) {
        if (!once.insert(r).second) continue;
        if (StandingOf(r) == Standing::Held) heldNamed++;
        else changed.push_back(r);
    }
    ShowHeld(heldNamed == order.HeldListed() ? nullptr : &listed);
    for (RECORDCORE* r : changed) NoteForFit(r);
    Reread(changed);
    ScheduleFit();
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::Notify(USHORT code, PVOID mp2) {
    if (destroyed || dialog == nullptr || dialog->destroyed) return 0;
    return WinSendMsg(dialog->handle, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
}

// The procedure may run a modal loop during a notification, and rows may be
// removed and freed meanwhile: each record is checked again before its turn.
void ContainerWindow::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (silent) return;
    struct Change {
        RECORDCORE* record;
        uint64_t serial;
        bool gained;
    };
    std::vector<Change> changes;
    auto collect = [&](const QItemSelection& selection, bool gained) {
        std::vector<int> seen;
        for (const QModelIndex& index : selection.indexes()) {
            RECORDCORE* r = RecordAtRow(index.row());
            if (r == nullptr || std::find(seen.begin(), seen.end(), index.row()) != seen.end()) continue;
            seen.push_back(index.row());
            changes.push_back({r, HeaderOf(r)->serial, gained});
        }
    };
    collect(deselected, false);
    collect(selected, true);
    for (const Change& c : changes) {
        if (destroyed) return;
        if (!Owns(c.record) || HeaderOf(c.record)->serial != c.serial || !Inserted(c.record)) continue;
        if (c.gained) c.record->flRecordAttr |= CRA_SELECTED;
        else c.record->flRecordAttr &= ~CRA_SELECTED;
        NOTIFYRECORDEMPHASIS notify = {handle, c.record, CRA_SELECTED};
        Notify(CN_EMPHASIS, &notify);
    }
}

MRESULT ContainerWindow::Enter(RECORDCORE* record, bool key) {
    NOTIFYRECORDENTER notify = {handle, ULONG(key ? TRUE : FALSE), record};
    return Notify(CN_ENTER, &notify);
}

void ContainerWindow::Release() {
    silent = true;
    model->beginResetModel();
    order.Clear();
    columns.clear();
    model->endResetModel();
    for (RECORDCORE* r : records) std::free(HeaderOf(r));
    records.clear();
    for (void* block : fieldBlocks) std::free(block);
    fieldBlocks.clear();
    fields.clear();
}

}  // namespace cnr

using cnr::ContainerWindow;

Window* CreateContainer(USHORT id, ULONG style, PCSZ text, QWidget* parent) {
    return new ContainerWindow(id, style, text, parent);
}

bool QueryContainerPlaces(Window* window, ContainerPlaces& places) {
    if (window == nullptr || window->kind != Kind::Container || window->destroyed) return false;
    static_cast<ContainerWindow*>(window)->Places(places);
    return true;
}

void RestoreContainerPlaces(Window* window, const ContainerPlaces& places) {
    if (window == nullptr || window->kind != Kind::Container || window->destroyed) return;
    static_cast<ContainerWindow*>(window)->SetPlaces(places);
}

}  // namespace pmqt

void WinSetContainerMoveLimit(int records) {
    pmqt::cnr::MoveLimit = records < 0 ? pmqt::cnr::DefaultMoveLimit : records;
}
