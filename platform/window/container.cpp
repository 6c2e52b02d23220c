// SPDX-License-Identifier: GPL-2.0-or-later
// The container control in detail view: a read-only table over the records
// the program inserted. A cell is read through its column's FIELDINFO from the
// record itself on every paint, so the program's texts are never copied.
// Records and FIELDINFOs are allocated here and freed here: on CM_REMOVERECORD
// with CMA_FREE, CM_FREERECORD, and when the window goes. Only the detail
// view, text and icon columns (CFA_STRING, CFA_BITMAPORICON) and the
// messages below are provided. Where each record goes (insertion order, the
// filter, the sort, records held back for one insertion) is decided in
// recordorder.cpp; this file turns each step into the model's signals.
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
// The layer's own additions: column widths can be dragged, a title click
// sorts by the program's comparison function (CNRINFO's pSortRecord), a cell
// whose text does not fit shows it whole as a tooltip, records can be drawn
// disabled and cells can carry a description for screen readers, and the
// widths and the sort can be read and set for WinStoreWindowPos and
// WinRestoreWindowPos.
#include "window/layer.h"
#include "window/recordorder.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace pmqt {

namespace {

// Lies in front of every record this container hands out; 16 bytes, so
// that the record keeps the allocation's alignment.
struct alignas(16) RecordHeader {
    uint32_t bytes;      // the record with its extra bytes
    Standing standing;   // Out: allocated, in no list
    uint64_t serial;     // tells a live record from a freed one at the same address
};
static_assert(sizeof(RecordHeader) == 16);

RecordHeader* HeaderOf(RECORDCORE* record) { return reinterpret_cast<RecordHeader*>(record) - 1; }
Standing& StandingOf(RECORDCORE* record) { return HeaderOf(record)->standing; }
bool Inserted(RECORDCORE* record) { return HeaderOf(record)->standing != Standing::Out; }

// A pointer-sized field of the record at `offset`, or false when it would
// lie outside the record the program was given.
template <typename T>
bool ReadField(RECORDCORE* record, size_t offset, T& value) {
    static_assert(sizeof(T) == sizeof(void*));
    size_t bytes = HeaderOf(record)->bytes;
    if (offset > bytes || bytes - offset < sizeof(T)) return false;
    std::memcpy(&value, reinterpret_cast<const char*>(record) + offset, sizeof value);
    return true;
}

// Bounds of what CM_ALLOCRECORD and CM_ALLOCDETAILFIELDINFO accept.
constexpr ULONG MaxExtraBytes = 1u << 20;
constexpr ULONG MaxCount = 0xFFFF;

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

class ContainerWindow;

class Model : public QAbstractTableModel {
public:
    explicit Model(ContainerWindow* c) : cnr(c) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    using QAbstractTableModel::changePersistentIndexList;
    using QAbstractTableModel::persistentIndexList;
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginMoveRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endMoveRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    ContainerWindow* cnr;
};

class View : public QTableView {
public:
    View(ContainerWindow* c, QWidget* parent) : QTableView(parent), cnr(c) {}
    ContainerWindow* cnr;
    // The view sizes its scroll range for new rows only once the loop is
    // idle again; a scroll asked for before then must see every row.
    void UpdateScrollRange() { updateGeometries(); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

class ContainerWindow : public Window {
public:
    ContainerWindow(USHORT i, ULONG style, PCSZ text, QWidget* parent);
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2) override;
    void Release() override;

    QString CellText(int row, int column) const;
    QVariant CellIcon(int row, int column) const;
    QString CellDescription(int row, int column) const;
    bool Disabled(int row) const;
    QString Title(int column) const;
    RECORDCORE* RecordAtRow(int row) const { return order.At(row); }
    int RowCount() const { return int(order.Shown().size()); }
    // pointer: the right button asked, at `at` in the view's viewport;
    // otherwise the keyboard, for the cursored row.
    void RequestContextMenu(RECORDCORE* record, bool pointer, QPoint at);
    MRESULT Enter(RECORDCORE* record, bool key);
    void TitleClicked(int column);
    void ScheduleFit();
    void FitColumns();
    void Places(ContainerPlaces& places) const;
    void SetPlaces(const ContainerPlaces& places);

    std::vector<FIELDINFO*> columns;   // in display order
    bool headerPressed = false;        // the user is working a column title
    bool userWidths = false;           // set once widths were dragged or restored

private:
    MRESULT AllocRecord(ULONG extra, ULONG count);
    MRESULT InsertRecord(RECORDCORE* first, const RECORDINSERT* insert);
    MRESULT RemoveRecord(RECORDCORE** list, ULONG count, ULONG flags);
    MRESULT FreeRecord(RECORDCORE** list, ULONG count);
    MRESULT QueryRecordEmphasis(PVOID start, ULONG mask);
    MRESULT AllocFieldInfo(ULONG count);
    MRESULT InsertFieldInfo(FIELDINFO* first, const FIELDINFOINSERT* insert);
    MRESULT SetCnrInfo(const CNRINFO* info, ULONG flags);
    MRESULT SetRecordEmphasis(RECORDCORE* record, bool on, ULONG emphasis);
    MRESULT Filter(PFNCNRFILTER filter, PVOID argument);
    MRESULT QueryCnrInfo(CNRINFO* info, ULONG bytes);
    MRESULT InvalidateRecord(RECORDCORE** list, ULONG count);
    MRESULT QueryViewportRect(RECTL* rect, ULONG which);
    MRESULT ScrollWindow(ULONG direction, LONG pixels);
    MRESULT QueryRecordRect(RECTL* rect, const QUERYRECORDRECT* query);

    bool Owns(RECORDCORE* record) const { return records.count(record) != 0; }
    void FreeOne(RECORDCORE* record);
    int RowOf(RECORDCORE* record) const { return order.RowOf(record); }
    void ShowOne(RECORDCORE* record, size_t index, bool afterTies);
    void ShowHeld(const std::vector<RECORDCORE*>* among);
    void Replace(RECORDCORE* record);
    void ChangeLayout(std::vector<RECORDCORE*> next);
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void CurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    MRESULT Notify(USHORT code, PVOID mp2);
    void ColumnsChanged();
    void ApplyOrder();
    void ShowSortIndicator();
    void ResizeColumn(int column, int width);
    bool Sorted() const { return compare != nullptr && sortColumn >= 0 && sortColumn < int(columns.size()); }

    View* view;
    Model* model;
    RecordOrder order{StandingOf};
    std::unordered_set<RECORDCORE*> records;   // allocated here and not yet freed
    // Pointers live as long as the process: each one's icon is made once.
    mutable std::unordered_map<HPOINTER, QIcon> icons;
    QIcon noIcon;                              // the room of a missing icon
    std::unordered_set<FIELDINFO*> fields;     // allocated here
    std::vector<void*> fieldBlocks;
    uint64_t nextSerial = 1;
    bool silent = false;                       // set while rows are taken out
    bool fitPending = false;
    bool resizing = false;                     // set while the layer sizes columns
    bool named = false;                        // the template gave the list a name
    PFNCNRSORT compare = nullptr;              // the program's, from CNRINFO
    int sortColumn = -1;                       // -1: insertion order
    bool descending = false;
};

int Model::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cnr->RowCount(); }

int Model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cnr->columns.size()); }

QVariant Model::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cnr->CellText(index.row(), index.column());
    case Qt::DecorationRole:
        return cnr->CellIcon(index.row(), index.column());
    case Qt::AccessibleDescriptionRole: {
        QString description = cnr->CellDescription(index.row(), index.column());
        return description.isEmpty() ? QVariant() : QVariant(description);
    }
    case Qt::ForegroundRole:
        if (cnr->widget != nullptr && cnr->Disabled(index.row()))
            return cnr->widget->palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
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

// A double-click on a row selects it (the first click did) and sends
// CN_ENTER for it.
void View::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton) return;
    RECORDCORE* record = cnr->RecordAtRow(indexAt(e->position().toPoint()).row());
    if (record != nullptr) cnr->Enter(record, false);
}

void View::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (e->reason() == QContextMenuEvent::Mouse)
        cnr->RequestContextMenu(cnr->RecordAtRow(indexAt(e->pos()).row()), true, e->pos());
    else
        cnr->RequestContextMenu(cnr->RecordAtRow(currentIndex().row()), false, QPoint());
}

// Shift+F10 and the menu key ask for the context menu of the cursored row.
// Enter goes to the procedure as CN_ENTER; unless it takes the key, the
// dialog's default button does.
void View::keyPressEvent(QKeyEvent* e) {
    Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
    bool shiftF10 = e->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (shiftF10 || e->key() == Qt::Key_Menu) {
        e->accept();
        cnr->RequestContextMenu(cnr->RecordAtRow(currentIndex().row()), false, QPoint());
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        if (LONGFROMMR(cnr->Enter(cnr->RecordAtRow(currentIndex().row()), true))) e->accept();
        else e->ignore();
        return;
    }
    QTableView::keyPressEvent(e);
}

void View::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    cnr->ScheduleFit();
}

// A cell whose text is cut shows it whole as a tooltip; one that fits shows
// none.
bool View::viewportEvent(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QTableView::viewportEvent(e);
    auto* help = static_cast<QHelpEvent*>(e);
    QModelIndex index = indexAt(help->pos());
    QString text = index.isValid() ? cnr->CellText(index.row(), index.column()) : QString();
    QRect cell = visualRect(index);
    // The delegate leaves a margin on either side of the text.
    int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) + 2 * margin > cell.width())
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

// Tells a width the user drags from one the layer sets.
bool View::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) cnr->headerPressed = true;
    else if (e->type() == QEvent::MouseButtonRelease) cnr->headerPressed = false;
    return QTableView::eventFilter(watched, e);
}

ContainerWindow::ContainerWindow(USHORT i, ULONG style, PCSZ text, QWidget* parent) : Window(Kind::Container, i) {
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
    // Icons fit the row; a record without one keeps the room empty.
    int iconSide = std::min(16, view->fontMetrics().height());
    view->setIconSize(QSize(iconSide, iconSide));
    QPixmap empty(iconSide, iconSide);
    empty.fill(Qt::transparent);
    noIcon = QIcon(empty);
    // A shown list fits its columns to the rows in view only (a hidden one
    // measures them all): the fit follows every turn that added rows, and
    // measuring a thousand rows each time halved the pace of a large refresh.
    view->horizontalHeader()->setResizeContentsPrecision(0);
    QHeaderView* header = view->horizontalHeader();
    header->hide();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->viewport()->installEventFilter(view);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A list named in its template is known by that name; otherwise by its
    // column titles (ColumnsChanged).
    if (text != nullptr && *text != '\0') {
        view->setAccessibleName(PlainLabel(text));
        named = true;
    }
    widget = view;
    QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int column) { TitleClicked(column); });
    QObject::connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) {
        if (!resizing && headerPressed) userWidths = true;
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& s, const QItemSelection& d) { SelectionChanged(s, d); });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& c, const QModelIndex& p) { CurrentChanged(c, p); });
}

QString ContainerWindow::CellText(int row, int column) const {
    RECORDCORE* record = RecordAtRow(row);
    if (record == nullptr || column < 0 || column >= int(columns.size())) return {};
    const FIELDINFO* field = columns[size_t(column)];
    const char* text = nullptr;
    if (!(field->flData & CFA_STRING) || !ReadField(record, field->offStruct, text)) return {};
    return FromCp850(text);
}

// An icon column without text holds its pointer at offStruct; one with text
// at offIcon. Null: no icon column.
QVariant ContainerWindow::CellIcon(int row, int column) const {
    RECORDCORE* record = RecordAtRow(row);
    if (record == nullptr || column < 0 || column >= int(columns.size())) return {};
    const FIELDINFO* field = columns[size_t(column)];
    if (!(field->flData & CFA_BITMAPORICON)) return {};
    size_t offset = (field->flData & CFA_STRING) ? field->offIcon : field->offStruct;
    HPOINTER pointer = nullptr;
    if (offset == 0 || !ReadField(record, offset, pointer) || pointer == nullptr) return noIcon;
    auto known = icons.find(pointer);
    if (known == icons.end()) {
        QIcon icon;
        if (!PointerIcon(pointer, icon)) return noIcon;  // not one of WinLoadPointer's
        known = icons.emplace(pointer, icon).first;
    }
    return known->second;
}

QString ContainerWindow::CellDescription(int row, int column) const {
    RECORDCORE* record = RecordAtRow(row);
    if (record == nullptr || column < 0 || column >= int(columns.size())) return {};
    const FIELDINFO* field = columns[size_t(column)];
    const char* text = nullptr;
    if (field->offDescription == 0 || !ReadField(record, field->offDescription, text)) return {};
    return FromCp850(text);
}

bool ContainerWindow::Disabled(int row) const {
    RECORDCORE* record = RecordAtRow(row);
    return record != nullptr && (record->flRecordAttr & CRA_DISABLED) != 0;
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
}

// The held records (all, or those of `among`) reach the view in one
// insertion: where they land side by side (appended in insertion order, the
// common case), as they are; otherwise appended, then moved to their places
// in one change of layout.
void ContainerWindow::ShowHeld(const std::vector<RECORDCORE*>* among) {
    std::vector<RECORDCORE*> coming = order.AdmitHeld(among);
    if (coming.empty()) return;
    if (order.ComingLast()) {
        int end = RowCount();
        model->beginInsertRows(QModelIndex(), end, end + int(coming.size()) - 1);
        order.AppendComing();
        model->endInsertRows();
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
    ScheduleFit();
}

// A record whose data changed: its cells are read again, and it goes
// through the filter and the sort again.
void ContainerWindow::Replace(RECORDCORE* record) {
    Standing standing = StandingOf(record);
    if (standing == Standing::Filtered) {
        auto it = std::find(order.Inserted().begin(), order.Inserted().end(), record);
        ShowOne(record, size_t(it - order.Inserted().begin()), true);
        return;
    }
    if (standing != Standing::Shown) return;
    int row = RowOf(record);
    if (!order.Passes(record)) {
        bool selected = (record->flRecordAttr & CRA_SELECTED) != 0;
        silent = true;
        model->beginRemoveRows(QModelIndex(), row, row);
        order.Hide(row);
        model->endRemoveRows();
        silent = false;
        record->flRecordAttr &= ~CRA_CURSORED;
        if (selected) {
            record->flRecordAttr &= ~CRA_SELECTED;
            NOTIFYRECORDEMPHASIS notify = {handle, record, CRA_SELECTED};
            Notify(CN_EMPHASIS, &notify);
        }
        return;
    }
    int to = order.SortedRowWithout(row);
    if (to != row) {
        // Qt counts the destination among the rows before the move.
        model->beginMoveRows(QModelIndex(), row, row, QModelIndex(), to > row ? to + 1 : to);
        order.Move(row, to);
        model->endMoveRows();
        row = to;
    }
    emit model->dataChanged(model->index(row, 0), model->index(row, std::max(0, int(columns.size()) - 1)));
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

// Puts the rows in the chosen order.
void ContainerWindow::ApplyOrder() {
    order.SetSort(compare, Sorted() ? columns[size_t(sortColumn)] : nullptr, descending);
    ChangeLayout(order.Arranged(false));
}

void ContainerWindow::ShowSortIndicator() {
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(compare != nullptr);
    header->setSortIndicatorShown(Sorted());
    header->setSortIndicator(Sorted() ? sortColumn : -1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Ascending, then descending, then insertion order again.
void ContainerWindow::TitleClicked(int column) {
    if (compare == nullptr || column < 0 || column >= int(columns.size())) return;
    if (sortColumn != column) {
        sortColumn = column;
        descending = false;
    } else if (!descending) {
        descending = true;
    } else {
        sortColumn = -1;
        descending = false;
    }
    ShowSortIndicator();
    ApplyOrder();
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
    silent = true;
    if (gone.size() == order.Inserted().size()) {
        model->beginResetModel();
        order.Clear();
        model->endResetModel();
    } else {
        for (RECORDCORE* r : gone) {
            int row = RowOf(r);
            if (row >= 0) model->beginRemoveRows(QModelIndex(), row, row);
            order.Forget(r);
            if (row >= 0) model->endRemoveRows();
        }
    }
    silent = false;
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

// Until the user drags a width, the first column takes the room that is
// left and the others fit their titles and texts (FitColumns), unless the
// program gave a width. A list without a name of its own is named after its
// column titles, so that a screen reader tells two lists apart.
void ContainerWindow::ColumnsChanged() {
    bool separators = false;
    QStringList titles;
    for (size_t i = 0; i < columns.size(); i++) {
        const FIELDINFO* f = columns[i];
        view->horizontalHeader()->setSectionResizeMode(int(i), QHeaderView::Interactive);
        if (f->cxWidth > 0) ResizeColumn(int(i), int(f->cxWidth));
        separators = separators || (f->flData & (CFA_SEPARATOR | CFA_HORZSEPARATOR));
        titles << Title(int(i));
    }
    view->setShowGrid(separators);
    if (!named) view->setAccessibleName(titles.join(QStringLiteral(", ")));
    if (sortColumn >= int(columns.size())) sortColumn = -1;
    ShowSortIndicator();
    ScheduleFit();
}

void ContainerWindow::ResizeColumn(int column, int width) {
    resizing = true;
    view->horizontalHeader()->resizeSection(column, width);
    resizing = false;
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
// first one keeps room; the first takes what is left. Widths the user chose
// stay as they are.
void ContainerWindow::FitColumns() {
    if (userWidths || columns.empty()) return;
    QHeaderView* header = view->horizontalHeader();
    int room = view->viewport()->width();
    int most = room / 3;
    int used = 0;
    for (size_t i = 1; i < columns.size(); i++) {
        if (columns[i]->cxWidth > 0) {
            used += header->sectionSize(int(i));
            continue;
        }
        int wanted = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(int(i)), header->sectionSizeHint(int(i)));
        int width = most > 0 ? std::min(wanted, most) : wanted;
        ResizeColumn(int(i), width);
        used += width;
    }
    if (columns[0]->cxWidth == 0) ResizeColumn(0, std::max(header->sectionSizeHint(0), room - used));
}

void ContainerWindow::Places(ContainerPlaces& places) const {
    places.widths.clear();
    for (size_t i = 0; i < columns.size(); i++) places.widths.push_back(view->horizontalHeader()->sectionSize(int(i)));
    places.sortColumn = Sorted() ? sortColumn : -1;
    places.descending = descending;
}

// Widths are taken only for the same number of columns; a sort only for a
// column there is, in a list that can sort.
void ContainerWindow::SetPlaces(const ContainerPlaces& places) {
    if (!places.widths.empty() && places.widths.size() == columns.size()) {
        for (size_t i = 0; i < columns.size(); i++) ResizeColumn(int(i), places.widths[i]);
        userWidths = true;
    }
    if (compare != nullptr && places.sortColumn >= -1 && places.sortColumn < int(columns.size())) {
        sortColumn = places.sortColumn;
        descending = sortColumn >= 0 && places.descending;
        ShowSortIndicator();
        ApplyOrder();
    }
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
        if (on) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else if (view->currentIndex().row() == row) selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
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
    for (const auto& [r, serial] : lost) {
        if (destroyed) break;
        // The procedure may free records while it handles one of these.
        if (!Owns(r) || HeaderOf(r)->serial != serial || !(r->flRecordAttr & CRA_SELECTED)) continue;
        r->flRecordAttr &= ~CRA_SELECTED;
        NOTIFYRECORDEMPHASIS notify = {handle, r, CRA_SELECTED};
        Notify(CN_EMPHASIS, &notify);
    }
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
    std::vector<std::pair<RECORDCORE*, uint64_t>> changed;
    for (RECORDCORE* r : listed)
        if (StandingOf(r) != Standing::Held) changed.push_back({r, HeaderOf(r)->serial});
    ShowHeld(&listed);
    for (const auto& [r, serial] : changed) {
        if (destroyed) break;
        // A notification of a hidden record may have let the procedure free others.
        if (Owns(r) && HeaderOf(r)->serial == serial && Inserted(r)) Replace(r);
    }
    ScheduleFit();
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::QueryViewportRect(RECTL* rect, ULONG which) {
    if (rect == nullptr || (which != CMA_WINDOW && which != CMA_WORKSPACE)) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    QWidget* port = view->viewport();
    if (which == CMA_WINDOW) {
        QPoint topLeft = port->mapTo(view, QPoint(0, 0));
        int bottom = view->height() - (topLeft.y() + port->height());
        *rect = {topLeft.x(), bottom, topLeft.x() + port->width(), bottom + port->height()};
    } else {
        int x = view->horizontalScrollBar()->value();
        int y = view->verticalScrollBar()->value();
        *rect = {x, -(y + port->height()), x + port->width(), -y};
    }
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::ScrollWindow(ULONG direction, LONG pixels) {
    QScrollBar* bar = direction == CMA_VERTICAL ? view->verticalScrollBar()
                      : direction == CMA_HORIZONTAL ? view->horizontalScrollBar() : nullptr;
    if (bar == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    view->UpdateScrollRange();
    long long target = (long long)bar->value() + pixels;
    bar->setValue(int(std::clamp<long long>(target, bar->minimum(), bar->maximum())));
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::QueryRecordRect(RECTL* rect, const QUERYRECORDRECT* query) {
    int row = query != nullptr && Owns(query->pRecord) ? RowOf(query->pRecord) : -1;
    if (rect == nullptr || row < 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    QWidget* port = view->viewport();
    int top = view->rowViewportPosition(row);
    int height = view->rowHeight(row);
    QPoint topLeft = port->mapTo(view, QPoint(0, top));
    int bottom = view->height() - (topLeft.y() + height);
    *rect = {topLeft.x(), bottom, topLeft.x() + port->width(), bottom + height};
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

void ContainerWindow::CurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    RECORDCORE* before = RecordAtRow(previous.row());
    if (before != nullptr) before->flRecordAttr &= ~CRA_CURSORED;
    RECORDCORE* now = RecordAtRow(current.row());
    if (now != nullptr) now->flRecordAttr |= CRA_CURSORED;
}

// WM_CONTEXTMENU carries the point in the dialog's coordinates: the
// pointer's, or for the keyboard the cursored row's lower left (the list's
// upper left when no row is cursored). The record may be freed by the time
// CN_CONTEXTMENU is due (the procedure may run a modal loop): it is checked.
void ContainerWindow::RequestContextMenu(RECORDCORE* record, bool pointer, QPoint at) {
    if (destroyed || dialog == nullptr || dialog->destroyed || dialog->widget == nullptr) return;
    if (!pointer) {
        int row = RecordAtRow(view->currentIndex().row()) != nullptr ? view->currentIndex().row() : -1;
        at = row >= 0 ? QPoint(0, view->rowViewportPosition(row) + view->rowHeight(row) - 1) : QPoint(0, 0);
        if (row < 0) at = view->viewport()->mapFrom(view, QPoint(0, 0));
    }
    QPoint inDialog = view->viewport()->mapTo(dialog->widget, at);
    uint64_t serial = record != nullptr ? HeaderOf(record)->serial : 0;
    SendContextMenu(dialog, inDialog, pointer);
    if (destroyed) return;
    if (record != nullptr && (!Owns(record) || HeaderOf(record)->serial != serial || !Inserted(record)))
        record = nullptr;
    Notify(CN_CONTEXTMENU, record);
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

}  // namespace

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
