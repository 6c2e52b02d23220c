// SPDX-License-Identifier: GPL-2.0-or-later
// The static text: one line, or lines broken between words (DT_WORDBREAK),
// left or centred (DT_CENTER), top-aligned, always plain text, never markup;
// with SS_ENDELLIPSIS a one-line text too long for the control is drawn cut
// with "...".
#include "window/layer.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace pmqt {

namespace {

// Draws its text cut to its width; the text itself (text(), the accessible
// name) stays whole, and it asks for no width of its own, so that a long
// text never pushes a neighbour.
class CutLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect room = contentsRect();
        QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

}  // namespace

Window* CreateStaticText(const DLGITEM& item, QWidget* parent) {
    auto* window = new Window(Kind::Static, item.id);
    auto* label = (item.style & SS_ENDELLIPSIS) ? new CutLabel(parent) : new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(FromCp850(item.text));
    label->setWordWrap((item.style & DT_WORDBREAK) != 0);
    label->setAlignment(((item.style & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setAccessibleName(label->text());
    window->widget = label;
    return window;
}

}  // namespace pmqt
