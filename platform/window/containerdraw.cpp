// SPDX-License-Identifier: GPL-2.0-or-later
// The container's owner-drawn cells: the delegate that offers a CFA_OWNER
// cell to the owner (WM_DRAWITEM) once the style has drawn its background,
// selection, focus and icon; WinDrawText, which draws the owner's text into
// that cell with the desktop's colours; and the green that keeps its
// contrast with the row it is drawn on.
#include "window/container.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cmath>
#include <map>

struct HPS_s {
    QPainter* painter;
    const QWidget* widget;
    QPalette palette;
    QFont font;
    int height;            // the container's viewport: the platform's y grows upwards from its bottom
    bool selected;
    bool greyed;
};

namespace pmqt::cnr {

namespace {

// The space of the WM_DRAWITEM under way; WinDrawText refuses any other.
HPS_s* DrawingNow = nullptr;

// WCAG's relative luminance and contrast ratio.
double Channel(int value) {
    double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QColor c) { return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue()); }

}  // namespace

double ContrastRatio(QColor a, QColor b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QColor ContrastGreen(QColor background, QColor text) {
    static std::map<std::pair<QRgb, QRgb>, QColor> made;
    auto key = std::make_pair(background.rgb(), text.rgb());
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    double wanted = ContrastRatio(text, background) >= 4.5 ? 4.5 : 3.0;
    bool lighter = Luminance(text) > Luminance(background);
    // The most vivid green that reaches it: full saturation, from the pure
    // hue towards black or white, as the row's own text goes.
    QColor green;
    for (int step = 0; step <= 50; step++) {
        double lightness = lighter ? 0.5 + step / 100.0 : 0.5 - step / 100.0;
        green = QColor::fromHslF(1.0f / 3.0f, 1.0f, float(lightness));
        if (ContrastRatio(green, background) >= wanted) break;
    }
    made.emplace(key, green);
    return green;
}

namespace {

// The colour of an index, for the cell being drawn.
QColor ColourOf(const HPS_s* hps, LONG index, QColor background) {
    const QPalette& p = hps->palette;
    switch (index) {
    case SYSCLR_WINDOW: return p.color(QPalette::Active, QPalette::Base);
    case SYSCLR_WINDOWTEXT: return p.color(QPalette::Active, QPalette::Text);
    case SYSCLR_HILITEBACKGROUND: return p.color(QPalette::Active, QPalette::Highlight);
    case SYSCLR_HILITEFOREGROUND: return p.color(QPalette::Active, QPalette::HighlightedText);
    case SYSCLR_DISABLEDTEXT: return p.color(QPalette::Disabled, QPalette::Text);
    case CLR_WHITE: return Qt::white;
    case CLR_BLACK: return Qt::black;
    case CLR_RED: return QColor(255, 0, 0);
    case CLR_DARKRED: return QColor(128, 0, 0);
    case CLR_GREEN: {
        // Measured against the text the cell would have had.
        QColor text = hps->selected ? p.color(QPalette::Active, QPalette::HighlightedText)
                      : hps->greyed ? p.color(QPalette::Disabled, QPalette::Text)
                                    : p.color(QPalette::Active, QPalette::Text);
        return ContrastGreen(background, text);
    }
    default: return p.color(QPalette::Active, QPalette::Text);
    }
}

// Offers CFA_OWNER cells to the container's owner; the others, and those
// the owner leaves, are drawn by the style.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(ContainerWindow* c, QObject* parent) : QStyledItemDelegate(parent), cnr(c) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!OwnerDraws(painter, option, index)) QStyledItemDelegate::paint(painter, option, index);
    }

private:
    bool OwnerDraws(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        int column = index.column();
        if (DrawingNow != nullptr || column < 0 || column >= int(cnr->columns.size())) return false;
        FIELDINFO* field = cnr->columns[size_t(column)];
        RECORDCORE* record = cnr->RecordAtRow(index.row());
        if (!(field->flData & CFA_OWNER) || record == nullptr) return false;
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // Where the style would put the text, less its margins.
        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        textRect.adjust(margin, 0, -margin, 0);
        bool selected = (option.state & QStyle::State_Selected) != 0;
        bool greyed = cnr->Disabled(index.row()) || cnr->CellDisabled(index.row(), column);
        int height = widget ? widget->height() : textRect.bottom() + 1;
        if (auto* view = qobject_cast<const QAbstractItemView*>(widget)) height = view->viewport()->height();

        painter->save();
        QStyleOptionViewItem background = cell;
        background.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        HPS_s space{painter, widget, cell.palette, cell.font, height, selected, greyed};
        CNRDRAWITEMINFO info{record, field};
        OWNERITEM item = {};
        item.hwnd = cnr->handle;
        item.hps = &space;
        item.fsState = (selected ? CRA_SELECTED : 0) | ((option.state & QStyle::State_HasFocus) ? CRA_CURSORED : 0) |
                       (greyed ? CRA_DISABLED : 0);
        item.rclItem = RECTL{textRect.left(), height - 1 - textRect.bottom(), textRect.right() + 1,
                             height - textRect.top()};
        item.idItem = LONG(cnr->id);
        item.hItem = &info;
        DrawingNow = &space;
        bool drawn = cnr->OwnerDraw(&item);
        DrawingNow = nullptr;
        painter->restore();
        return drawn;
    }

    ContainerWindow* cnr;
};

}  // namespace

QStyledItemDelegate* NewCellDelegate(ContainerWindow* container, QObject* parent) {
    return new CellDelegate(container, parent);
}

// The owner's answer; FALSE when the container has no dialog to ask.
bool ContainerWindow::OwnerDraw(OWNERITEM* item) {
    if (destroyed || dialog == nullptr || dialog->destroyed) return false;
    return LONGFROMMR(WinSendMsg(dialog->handle, WM_DRAWITEM, MPFROMSHORT(id), MPFROMP(item))) != 0;
}

}  // namespace pmqt::cnr

LONG WinDrawText(HPS hps, LONG count, PCSZ text, PRECTL rect, LONG foreground, LONG background, ULONG flags) {
    using namespace pmqt;
    if (hps == nullptr || hps != cnr::DrawingNow || text == nullptr || rect == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = count < 0 ? std::strlen(text) : size_t(count);
    QString shown = FromCp850(text, length);
    QRect area(QPoint(rect->xLeft, hps->height - rect->yTop), QPoint(rect->xRight - 1, hps->height - 1 - rect->yBottom));
    QFontMetrics metrics(hps->font);
    if (flags & DT_QUERYEXTENT) {
        rect->xRight = rect->xLeft + metrics.horizontalAdvance(shown);
        return LONG(length);
    }
    QColor back = cnr::ColourOf(hps, background, QColor());
    if (flags & DT_ERASERECT) hps->painter->fillRect(area, back);
    hps->painter->save();
    hps->painter->setClipRect(area, Qt::IntersectClip);
    hps->painter->setFont(hps->font);
    hps->painter->setPen(cnr::ColourOf(hps, foreground, back));
    int align = Qt::AlignLeft | ((flags & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
    hps->painter->drawText(area, align | Qt::TextSingleLine, shown);
    hps->painter->restore();
    return LONG(length);
}
