// The container control in detail view: a read-only table over the records
// the program inserted. A cell is read through its column's FIELDINFO from the
// record itself on every paint, so the program's texts are never copied.
// Records and FIELDINFOs are allocated here and freed here: on CM_REMOVERECORD
// with CMA_FREE, CM_FREERECORD, and when the window goes. Only the detail
// view, text columns (CFA_STRING) and the messages below are provided.
//
// Notifications go to the dialog's procedure as WM_CONTROL. A selection
// change sends CN_EMPHASIS for each row that lost the selection, then for the
// row that gained it. Rows that are removed leave the selection silently: no
// notification ever names a record that is being or has been freed.
#include "window/layer.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace pmqt {

namespace {

// Lies in front of every record this container hands out.
struct alignas(16) RecordHeader {
    size_t bytes;        // the record with its extra bytes
    uint64_t serial;     // tells a live record from a freed one at the same address
    bool inserted;
};

RecordHeader* HeaderOf(RECORDCORE* record) { return reinterpret_cast<RecordHeader*>(record) - 1; }

// Bounds of what CM_ALLOCRECORD and CM_ALLOCDETAILFIELDINFO accept.
constexpr ULONG MaxExtraBytes = 1u << 20;
constexpr ULONG MaxCount = 0xFFFF;

class ContainerWindow;

class Model : public QAbstractTableModel {
public:
    explicit Model(ContainerWindow* c) : cnr(c) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    ContainerWindow* cnr;
};

class View : public QTableView {
public:
    View(ContainerWindow* c, QWidget* parent) : QTableView(parent), cnr(c) {}
    ContainerWindow* cnr;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class ContainerWindow : public Window {
public:
    ContainerWindow(USHORT i, ULONG style, QWidget* parent);
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2) override;
    void Release() override;

    QString CellText(int row, int column) const;
    QString Title(int column) const;
    RECORDCORE* RecordAtRow(int row) const { return row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : nullptr; }
    void RequestContextMenu(RECORDCORE* record);

    std::vector<RECORDCORE*> rows;     // in display order
    std::vector<FIELDINFO*> columns;   // in display order

private:
    MRESULT AllocRecord(ULONG extra, ULONG count);
    MRESULT InsertRecord(RECORDCORE* first, const RECORDINSERT* insert);
    MRESULT RemoveRecord(RECORDCORE** list, ULONG count, ULONG flags);
    MRESULT FreeRecord(RECORDCORE** list, ULONG count);
    MRESULT QueryRecordEmphasis(PVOID start, ULONG mask);
    MRESULT AllocFieldInfo(ULONG count);
    MRESULT InsertFieldInfo(FIELDINFO* first, const FIELDINFOINSERT* insert);
    MRESULT SetCnrInfo(const CNRINFO* info, ULONG flags);

    bool Owns(RECORDCORE* record) const { return records.count(record) != 0; }
    void FreeOne(RECORDCORE* record);
    int RowOf(RECORDCORE* record) const;
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void CurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void Notify(USHORT code, PVOID mp2);
    void ColumnsChanged();
    void ScheduleFit();
    void FitColumns();

    View* view;
    Model* model;
    std::unordered_set<RECORDCORE*> records;   // allocated here and not yet freed
    std::unordered_set<FIELDINFO*> fields;     // allocated here
    std::vector<void*> fieldBlocks;
    uint64_t nextSerial = 1;
    bool silent = false;                       // set while rows are taken out
    bool fitPending = false;
};

int Model::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cnr->rows.size()); }

int Model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cnr->columns.size()); }

QVariant Model::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return cnr->CellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return cnr->Title(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags Model::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The right button asks for the context menu and leaves the selection as it
// is: the menu's commands act on the selected record.
void View::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void View::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (e->reason() == QContextMenuEvent::Mouse)
        cnr->RequestContextMenu(cnr->RecordAtRow(indexAt(e->pos()).row()));
    else
        cnr->RequestContextMenu(cnr->RecordAtRow(currentIndex().row()));
}

// Shift+F10 and the menu key ask for the context menu of the cursored row.
void View::keyPressEvent(QKeyEvent* e) {
    bool shiftF10 = e->key() == Qt::Key_F10 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    if (shiftF10 || e->key() == Qt::Key_Menu) {
        e->accept();
        cnr->RequestContextMenu(cnr->RecordAtRow(currentIndex().row()));
        return;
    }
    QTableView::keyPressEvent(e);
}

ContainerWindow::ContainerWindow(USHORT i, ULONG style, QWidget* parent) : Window(Kind::Container, i) {
    view = new View(this, parent);
    model = new Model(this);
    model->setParent(view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode((style & CCS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);  // Tab moves between the dialog's controls
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setShowGrid(false);
    view->setCornerButtonEnabled(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->hide();
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    widget = view;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& s, const QItemSelection& d) { SelectionChanged(s, d); });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& c, const QModelIndex& p) { CurrentChanged(c, p); });
}

QString ContainerWindow::CellText(int row, int column) const {
    RECORDCORE* record = RecordAtRow(row);
    if (record == nullptr || column < 0 || column >= int(columns.size())) return {};
    const FIELDINFO* field = columns[size_t(column)];
    if (!(field->flData & CFA_STRING)) return {};
    // The text pointer must lie inside the record the program was given.
    size_t offset = field->offStruct;
    if (offset > HeaderOf(record)->bytes || HeaderOf(record)->bytes - offset < sizeof(char*)) return {};
    const char* text = nullptr;
    std::memcpy(&text, reinterpret_cast<const char*>(record) + offset, sizeof text);
    return FromCp850(text);
}

QString ContainerWindow::Title(int column) const {
    if (column < 0 || column >= int(columns.size())) return {};
    return FromCp850(static_cast<const char*>(columns[size_t(column)]->pTitleData));
}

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
    case CM_ALLOCDETAILFIELDINFO:
        return AllocFieldInfo(LONGFROMMP(mp1));
    case CM_INSERTDETAILFIELDINFO:
        return InsertFieldInfo(static_cast<FIELDINFO*>(mp1), static_cast<const FIELDINFOINSERT*>(mp2));
    case CM_SETCNRINFO:
        return SetCnrInfo(static_cast<const CNRINFO*>(mp1), LONGFROMMP(mp2));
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
        header->bytes = bytes;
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

int ContainerWindow::RowOf(RECORDCORE* record) const {
    auto it = std::find(rows.begin(), rows.end(), record);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

// Inserts cRecordsInsert records of the chain that starts at `first`; answers
// the number of records in the container, or 0 (the records stay the
// caller's, to free with CM_FREERECORD).
MRESULT ContainerWindow::InsertRecord(RECORDCORE* first, const RECORDINSERT* insert) {
    if (SeamFails(SEAM_INSERTRECORD)) return 0;
    if (insert == nullptr || insert->cRecordsInsert == 0 || insert->cRecordsInsert > MaxCount) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<RECORDCORE*> chain;
    RECORDCORE* record = first;
    for (ULONG i = 0; i < insert->cRecordsInsert; i++) {
        if (record == nullptr || !Owns(record) || HeaderOf(record)->inserted ||
            std::find(chain.begin(), chain.end(), record) != chain.end()) {
            SetError(PMERR_INVALID_PARAMETER);
            return 0;
        }
        chain.push_back(record);
        record = record->preccNextRecord;
    }
    int position;
    PVOID order = insert->pRecordOrder;
    if (order == CMA_END) {
        position = int(rows.size());
    } else if (order == CMA_FIRST) {
        position = 0;
    } else {
        int after = Owns(static_cast<RECORDCORE*>(order)) ? RowOf(static_cast<RECORDCORE*>(order)) : -1;
        if (after < 0) {
            SetError(PMERR_INVALID_PARAMETER);
            return 0;
        }
        position = after + 1;
    }
    model->beginInsertRows(QModelIndex(), position, position + int(chain.size()) - 1);
    rows.insert(rows.begin() + position, chain.begin(), chain.end());
    for (RECORDCORE* r : chain) {
        HeaderOf(r)->inserted = true;
        r->flRecordAttr &= ~(CRA_SELECTED | CRA_CURSORED);
    }
    model->endInsertRows();
    ScheduleFit();
    return MRFROMLONG(rows.size());
}

// mp1 null with a count of 0 removes every record; otherwise mp1 lists
// `count` records. Answers the number of records left, or -1.
MRESULT ContainerWindow::RemoveRecord(RECORDCORE** list, ULONG count, ULONG flags) {
    std::vector<RECORDCORE*> gone;
    if (list == nullptr) {
        if (count != 0) {
            SetError(PMERR_INVALID_PARAMETER);
            return MRFROMLONG(-1);
        }
        gone = rows;
    } else {
        for (ULONG i = 0; i < count; i++) {
            RECORDCORE* r = list[i];
            if (!Owns(r) || !HeaderOf(r)->inserted) {
                SetError(PMERR_INVALID_PARAMETER);
                return MRFROMLONG(-1);
            }
            if (std::find(gone.begin(), gone.end(), r) == gone.end()) gone.push_back(r);
        }
    }
    silent = true;
    if (gone.size() == rows.size()) {
        model->beginResetModel();
        rows.clear();
        model->endResetModel();
    } else {
        for (RECORDCORE* r : gone) {
            int row = RowOf(r);
            model->beginRemoveRows(QModelIndex(), row, row);
            rows.erase(rows.begin() + row);
            model->endRemoveRows();
        }
    }
    silent = false;
    ScheduleFit();
    for (RECORDCORE* r : gone) {
        HeaderOf(r)->inserted = false;
        r->flRecordAttr &= ~(CRA_SELECTED | CRA_CURSORED);
        if (flags & CMA_FREE) FreeOne(r);
    }
    return MRFROMLONG(rows.size());
}

MRESULT ContainerWindow::FreeRecord(RECORDCORE** list, ULONG count) {
    if (list == nullptr || count == 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    for (ULONG i = 0; i < count; i++) {
        if (!Owns(list[i]) || HeaderOf(list[i])->inserted) {
            SetError(PMERR_INVALID_PARAMETER);
            return MRFROMLONG(FALSE);
        }
    }
    for (ULONG i = 0; i < count; i++)
        if (Owns(list[i])) FreeOne(list[i]);  // a record listed twice is freed once
    return MRFROMLONG(TRUE);
}

// The first record after `start` (CMA_FIRST: from the top) that has every
// emphasis of `mask`, or null.
MRESULT ContainerWindow::QueryRecordEmphasis(PVOID start, ULONG mask) {
    size_t from = 0;
    if (start != CMA_FIRST) {
        auto* after = static_cast<RECORDCORE*>(start);
        int row = Owns(after) ? RowOf(after) : -1;
        if (row < 0) {
            SetError(PMERR_INVALID_PARAMETER);
            return 0;
        }
        from = size_t(row) + 1;
    }
    if (mask == 0) return 0;
    for (size_t i = from; i < rows.size(); i++)
        if ((rows[i]->flRecordAttr & mask) == mask) return MRFROMP(rows[i]);
    return 0;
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
    FIELDINFO* field = first;
    for (ULONG i = 0; i < insert->cFieldInfoInsert; i++) {
        if (field == nullptr || fields.count(field) == 0 ||
            std::find(columns.begin(), columns.end(), field) != columns.end() ||
            std::find(chain.begin(), chain.end(), field) != chain.end()) {
            SetError(PMERR_INVALID_PARAMETER);
            return 0;
        }
        chain.push_back(field);
        field = field->pNextFieldInfo;
    }
    int position;
    PVOID order = insert->pFieldInfoOrder;
    if (order == CMA_FIRST) {
        position = 0;
    } else if (order == CMA_END) {
        position = int(columns.size());
    } else {
        auto it = std::find(columns.begin(), columns.end(), static_cast<FIELDINFO*>(order));
        if (it == columns.end()) {
            SetError(PMERR_INVALID_PARAMETER);
            return 0;
        }
        position = int(it - columns.begin()) + 1;
    }
    model->beginInsertColumns(QModelIndex(), position, position + int(chain.size()) - 1);
    columns.insert(columns.begin() + position, chain.begin(), chain.end());
    model->endInsertColumns();
    ColumnsChanged();
    return MRFROMLONG(columns.size());
}

// The first column takes the room that is left; the others fit their titles
// and texts (FitColumns) unless the program gave a width. A list is named
// after its column titles, so that a screen reader tells two lists apart.
void ContainerWindow::ColumnsChanged() {
    QHeaderView* header = view->horizontalHeader();
    bool separators = false;
    QStringList titles;
    for (size_t i = 0; i < columns.size(); i++) {
        const FIELDINFO* f = columns[i];
        header->setSectionResizeMode(int(i), i == 0 && f->cxWidth == 0 ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (f->cxWidth > 0) header->resizeSection(int(i), int(f->cxWidth));
        separators = separators || (f->flData & (CFA_SEPARATOR | CFA_HORZSEPARATOR));
        titles << Title(int(i));
    }
    view->setShowGrid(separators);
    view->setAccessibleName(titles.join(QStringLiteral(", ")));
    ScheduleFit();
}

// Rows come one at a time; the columns are fitted once the loop is idle
// again, not once per row.
void ContainerWindow::ScheduleFit() {
    if (fitPending) return;
    fitPending = true;
    QTimer::singleShot(0, this, [this] {
        fitPending = false;
        if (!destroyed) FitColumns();
    });
}

// A fitted column never takes more than a third of the list, so that the
// first one keeps room.
void ContainerWindow::FitColumns() {
    QHeaderView* header = view->horizontalHeader();
    int most = view->viewport()->width() / 3;
    for (size_t i = 1; i < columns.size(); i++) {
        if (columns[i]->cxWidth > 0) continue;
        int wanted = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(int(i)), header->sectionSizeHint(int(i)));
        header->resizeSection(int(i), most > 0 ? std::min(wanted, most) : wanted);
    }
}

MRESULT ContainerWindow::SetCnrInfo(const CNRINFO* info, ULONG flags) {
    if (info == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    // Only the detail view exists here; its titles show when asked for.
    if (flags & CMA_FLWINDOWATTR) view->horizontalHeader()->setVisible((info->flWindowAttr & CA_DETAILSVIEWTITLES) != 0);
    return MRFROMLONG(TRUE);
}

void ContainerWindow::Notify(USHORT code, PVOID mp2) {
    if (destroyed || dialog == nullptr || dialog->destroyed) return;
    WinSendMsg(dialog->handle, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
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
        if (!Owns(c.record) || HeaderOf(c.record)->serial != c.serial || !HeaderOf(c.record)->inserted) continue;
        if (c.gained) c.record->flRecordAttr |= CRA_SELECTED;
        else c.record->flRecordAttr &= ~CRA_SELECTED;
        NOTIFYRECORDEMPHASIS notify = {handle, c.record, CRA_SELECTED};
        Notify(CN_EMPHASIS, &notify);
    }
}

void ContainerWindow::CurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    RECORDCORE* before = RecordAtRow(previous.row());
    if (before != nullptr) before->flRecordAttr &= ~CRA_CURSORED;
    RECORDCORE* now = RecordAtRow(current.row());
    if (now != nullptr) now->flRecordAttr |= CRA_CURSORED;
}

void ContainerWindow::RequestContextMenu(RECORDCORE* record) { Notify(CN_CONTEXTMENU, record); }

void ContainerWindow::Release() {
    silent = true;
    model->beginResetModel();
    rows.clear();
    columns.clear();
    model->endResetModel();
    for (RECORDCORE* r : records) std::free(HeaderOf(r));
    records.clear();
    for (void* block : fieldBlocks) std::free(block);
    fieldBlocks.clear();
    fields.clear();
}

}  // namespace

Window* CreateContainer(USHORT id, ULONG style, QWidget* parent) { return new ContainerWindow(id, style, parent); }

}  // namespace pmqt
