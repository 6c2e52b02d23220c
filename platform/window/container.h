// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the container control: the record's header, the window with its
// records and messages (container.cpp), and the Qt model and view that show
// them (containerview.cpp). Only those two files include this header.
#pragma once

#include "window/layer.h"
#include "window/recordorder.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pmqt::cnr {

// Lies in front of every record this container hands out; 16 bytes, so
// that the record keeps the allocation's alignment.
struct alignas(16) RecordHeader {
    uint32_t bytes;      // the record with its extra bytes
    Standing standing;   // Out: allocated, in no list
    uint64_t serial;     // tells a live record from a freed one at the same address
};
static_assert(sizeof(RecordHeader) == 16);

inline RecordHeader* HeaderOf(RECORDCORE* record) { return reinterpret_cast<RecordHeader*>(record) - 1; }
inline Standing& StandingOf(RECORDCORE* record) { return HeaderOf(record)->standing; }
inline bool Inserted(RECORDCORE* record) { return HeaderOf(record)->standing != Standing::Out; }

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

class ContainerWindow;

// The contrast ratio of two colours as WCAG 2 measures it: 1 to 21.
double ContrastRatio(QColor a, QColor b);

// The green of CLR_GREEN on background, for a cell whose ordinary text has
// the colour text (containerdraw.cpp): of full saturation, darker or
// lighter as text is than background, until its contrast ratio with
// background is 4.5:1 where text has that much, else 3:1.
QColor ContrastGreen(QColor background, QColor text);

QStyledItemDelegate* NewCellDelegate(ContainerWindow* container, QObject* parent);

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
    // True when a row stands at the viewport's bottom edge: rows appended
    // after the last one would not be in sight.
    bool RowsFillSight() const { return rowAt(viewport()->height() - 1) >= 0; }
    // The width a cell's text and icon need, as sizeHintForColumn measures
    // a cell in sight.
    int CellWidth(const QModelIndex& index) const;
    // Set once rows were appended out of sight, and nothing else changed
    // since: the items' next layout only sizes the scroll range, as every
    // cell in sight is painted as it is.
    bool appendedOutOfSight = false;
    void doItemsLayout() override;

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
    bool CellDisabled(int row, int column) const;
    QString Title(int column) const;
    RECORDCORE* RecordAtRow(int row) const { return order.At(row); }
    int RowCount() const { return int(order.Shown().size()); }
    // pointer: the right button asked, at `at` in the view's viewport;
    // otherwise the keyboard, for the cursored row.
    void RequestContextMenu(RECORDCORE* record, bool pointer, QPoint at);
    MRESULT Enter(RECORDCORE* record, bool key);
    void TitleClicked(int column);
    // Offers a CFA_OWNER cell to the owner (WM_DRAWITEM); true when it drew it.
    bool OwnerDraw(OWNERITEM* item);
    void ScheduleFit();
    // The selected row's top in the viewport when it is in sight, else
    // INT_MIN; and the scroll that puts it back there after its rows moved.
    int SelectedPlace() const;
    void KeepSelectedAt(int place);
    void FitColumns();
    int TitleWidth(int column) const;
    void Places(ContainerPlaces& places) const;
    void SetPlaces(const ContainerPlaces& places);

    std::vector<FIELDINFO*> columns;   // in display order
    bool headerPressed = false;        // the user is working a column title
    bool userWidths = false;           // set once widths were dragged or restored
    bool contentsFitted = false;       // set once the list was emptied of rows (or CM_ENDCONTENTSFIT): widths stay
    // While the list is first filled: records shown or changed since the
    // last fit (with their serials, as one may be freed before it), and the
    // widest cell measured so far in each column, in sight or not.
    std::vector<std::pair<RECORDCORE*, uint64_t>> fitComing;
    std::vector<int> fitWidest;
    void NoteForFit(RECORDCORE* record);
    void MeasureComing();

private:
    MRESULT AllocRecord(ULONG extra, ULONG count);
    MRESULT InsertRecord(RECORDCORE* first, const RECORDINSERT* insert);
    MRESULT RemoveRecord(RECORDCORE** list, ULONG count, ULONG flags);
    MRESULT FreeRecord(RECORDCORE** list, ULONG count);
    MRESULT QueryRecordEmphasis(PVOID start, ULONG mask);
    MRESULT QueryRecord(RECORDCORE* record, ULONG which);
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
    void Reread(const std::vector<RECORDCORE*>& changed);
    void MoveRows(std::vector<RECORDCORE*> next);
    void PlaceRows(std::vector<RECORDCORE*> next, const std::vector<RECORDCORE*>& back, int leaving);
    void TakeRows(std::vector<RECORDCORE*> taken, Standing standing);
    void NotifyLost(const std::vector<std::pair<RECORDCORE*, uint64_t>>& lost);
    void ChangeLayout(std::vector<RECORDCORE*> next);
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void CurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    MRESULT Notify(USHORT code, PVOID mp2);
    void ColumnsChanged();
    void ApplyOrder();
    void FollowRecordEmphasis();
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

}  // namespace pmqt::cnr
