// SPDX-License-Identifier: GPL-2.0-or-later
// The static text: one line, or lines broken between words (DT_WORDBREAK),
// left or centred (DT_CENTER), top-aligned, always plain text, never markup.
#include "window/layer.h"

#include <QLabel>

namespace pmqt {

Window* CreateStaticText(const DLGITEM& item, QWidget* parent) {
    auto* window = new Window(Kind::Static, item.id);
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(FromCp850(item.text));
    label->setWordWrap((item.style & DT_WORDBREAK) != 0);
    label->setAlignment(((item.style & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setAccessibleName(label->text());
    window->widget = label;
    return window;
}

}  // namespace pmqt
