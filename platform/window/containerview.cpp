// SPDX-License-Identifier: GPL-2.0-or-later
// The container's Qt side: the table model that reads each cell through its
// column's FIELDINFO from the record (text, icon, description, disabled
// colour), the view with the mouse, keys, tooltips and context menus of the
// list, the columns' widths and titles, and the scroll position. What the
// rows are and where they go is container.cpp's and recordorder.cpp's.
#include "window/container.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace pmqt::cnr {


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
        if (cnr->widget != nullptr && (cnr->Disabled(index.row()) || cnr->CellDisabled(index.row(), index.column())))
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
// dialog's default button does. Home and End go to the first and the last
// row, as the platform's list does (a table would go to the row's first
// and last cell, which in a list of whole rows moves nothing).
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
    if ((e->key() == Qt::Key_Home || e->key() == Qt::Key_End) && modifiers == Qt::NoModifier) {
        QKeyEvent rowKey(e->type(), e->key(), e->modifiers() | Qt::ControlModifier, e->text(), e->isAutoRepeat());
        QTableView::keyPressEvent(&rowKey);
        e->setAccepted(rowKey.isAccepted());
        return;
    }
    QTableView::keyPressEvent(e);
}

// Qt lays the items out again after every change of the rows and paints
// every cell in sight anew; rows appended below the last one in sight (a
// refresh's answers in a full list, turn after turn) change nothing there
// but the scroll range, and repainting a large list's cells for them took
// a tenth of a 10,000-server refresh.
void View::doItemsLayout() {
    if (appendedOutOfSight) {
        appendedOutOfSight = false;
        updateGeometries();
        return;
    }
    QTableView::doItemsLayout();
}

int View::CellWidth(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    if (delegate == nullptr) return 0;
    return delegate->sizeHint(option, index).width() + (showGrid() ? 1 : 0);
}

void View::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    cnr->ScheduleFit();
}

// A cell whose text is cut shows it whole as a tooltip; one that fits shows
// none.
bool View::viewportEvent(QEvent* e) {
    // A scroll bar that comes or goes changes the room of the first column.
    if (e->type() == QEvent::Resize) cnr->ScheduleFit();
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
    view->setItemDelegate(NewCellDelegate(this, view));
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
    // The header measures the rows in view only (a hidden one measures them
    // all): the fit follows every turn that added rows, and measuring a
    // thousand rows each time halved the pace of a large refresh. The rows
    // out of view are measured once each as they come (MeasureComing).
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
    // Any other change of the rows or columns lays the items out in full.
    auto laidOutInFull = [this] { view->appendedOutOfSight = false; };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, laidOutInFull);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, laidOutInFull);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, view, laidOutInFull);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, view, laidOutInFull);
    QObject::connect(model, &QAbstractItemModel::columnsRemoved, view, laidOutInFull);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, laidOutInFull);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, laidOutInFull);
    QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int column) { TitleClicked(column); });
    QObject::connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) {
        if (resizing || !headerPressed) return;
        userWidths = true;
        ScheduleFit();  // the first column gives or takes what the drag moved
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

bool ContainerWindow::CellDisabled(int row, int column) const {
    RECORDCORE* record = RecordAtRow(row);
    if (record == nullptr || column < 0 || column >= int(columns.size())) return false;
    const FIELDINFO* field = columns[size_t(column)];
    ULONG flag = 0;
    return field->offDisabled != 0 && ReadField(record, field->offDisabled, flag) && flag != 0;
}

QString ContainerWindow::Title(int column) const {
    if (column < 0 || column >= int(columns.size())) return {};
    return FromCp850(static_cast<const char*>(columns[size_t(column)]->pTitleData));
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

// The first column takes the room that is left and the others start as
// wide as their titles (FitColumns), unless the program gave a width; the
// first one's width follows the others', so it is not dragged itself. A
// list without a name of its own is named after its column titles, so that
// a screen reader tells two lists apart.
void ContainerWindow::ColumnsChanged() {
    bool separators = false;
    fitWidest.assign(columns.size(), 0);
    QStringList titles;
    for (size_t i = 0; i < columns.size(); i++) {
        const FIELDINFO* f = columns[i];
        bool filler = i == 0 && f->cxWidth == 0;
        view->horizontalHeader()->setSectionResizeMode(int(i), filler ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (f->cxWidth > 0) ResizeColumn(int(i), int(f->cxWidth));
        else if (i > 0) ResizeColumn(int(i), TitleWidth(int(i)));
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

// A title's width with the room of the sort arrow, as the header itself
// measures it when it shows arrows, so that sorting never cuts a title.
int ContainerWindow::TitleWidth(int column) const {
    QHeaderView* header = view->horizontalHeader();
    bool shown = header->isSortIndicatorShown();
    if (!shown) header->setSortIndicatorShown(true);
    int width = header->sectionSizeHint(column);
    if (!shown) header->setSortIndicatorShown(false);
    return width;
}

// Only the first filling is measured, and each record once per change, so
// that a list of thousands is not walked at every turn of the loop.
void ContainerWindow::NoteForFit(RECORDCORE* record) {
    if (!contentsFitted) fitComing.push_back({record, HeaderOf(record)->serial});
}

// The cells of the records noted since the last fit widen each column's
// widest; records gone or hidden since are passed over.
void ContainerWindow::MeasureComing() {
    if (contentsFitted || userWidths) {
        fitComing.clear();
        return;
    }
    fitWidest.resize(columns.size(), 0);
    for (const auto& [r, serial] : fitComing) {
        if (!Owns(r) || HeaderOf(r)->serial != serial || StandingOf(r) != Standing::Shown) continue;
        int row = RowOf(r);
        for (size_t i = 1; i < columns.size(); i++)
            fitWidest[i] = std::max(fitWidest[i], view->CellWidth(model->index(row, int(i))));
    }
    fitComing.clear();
}

// Every column but the first is at least as wide as its title (TitleWidth)
// and, until the list is first emptied of its rows (the first refresh),
// grows to fit its longest text, in view or not (MeasureComing), never
// beyond a third of the list and never narrower than it was; afterwards widths stay, and widths the user
// chose are kept. The first column takes what is left: it stretches with
// the list and gives up room first when it narrows, so that the others
// stay whole.
void ContainerWindow::FitColumns() {
    if (columns.empty()) return;
    QHeaderView* header = view->horizontalHeader();
    // The room of a vertical scroll bar is kept free, so that the bar coming
    // with more rows never pushes the last column out of view.
    int room = view->contentsRect().width() - view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    int most = room / 3;
    int used = 0;
    MeasureComing();
    for (size_t i = 1; i < columns.size(); i++) {
        int width = header->sectionSize(int(i));
        if (columns[i]->cxWidth == 0 && !userWidths) {
            width = std::max(width, TitleWidth(int(i)));
            if (!contentsFitted) {
                int wanted = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(int(i)),
                                      i < fitWidest.size() ? fitWidest[i] : 0);
                width = std::max(width, most > 0 ? std::min(wanted, most) : wanted);
            }
            if (width != header->sectionSize(int(i))) ResizeColumn(int(i), width);
        }
        used += width;
    }
    if (columns[0]->cxWidth == 0) ResizeColumn(0, std::max(header->minimumSectionSize(), room - used));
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

}  // namespace pmqt::cnr
