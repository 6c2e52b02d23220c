// SPDX-License-Identifier: GPL-2.0-or-later
// The entry field: one line of text, unreadable (ES_UNREADABLE) for a
// password, read-only with ES_READONLY, with a text limit (32 characters,
// the platform's default, or the ENTRYFDATA's, or EM_SETTEXTLIMIT's). Every
// change, typed or set, sends WM_CONTROL with EN_CHANGE to the dialog.
// Selection messages, EN_SETFOCUS and EN_KILLFOCUS are not provided.
#include "window/layer.h"

#include <QLineEdit>

#include <algorithm>

namespace pmqt {

namespace {

const int DefaultLimit = 32;
const int LargestLimit = 32767;  // QLineEdit's own ceiling

class EntryFieldWindow : public Window {
public:
    EntryFieldWindow(USHORT i, QLineEdit* e) : Window(Kind::EntryField, i), edit(e) { widget = e; }
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM) override {
        if (msg != EM_SETTEXTLIMIT) return 0;
        edit->setMaxLength(std::min<int>(SHORT1FROMMP(mp1), LargestLimit));
        return MRFROMLONG(TRUE);
    }

private:
    QLineEdit* edit;
};

}  // namespace

Window* CreateEntryField(const DLGITEM& item, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    int limit = DefaultLimit;
    if (item.ctlData != nullptr && item.ctlDataLength >= sizeof(ENTRYFDATA))
        limit = std::min<int>(static_cast<const ENTRYFDATA*>(item.ctlData)->cchEditLimit, LargestLimit);
    edit->setMaxLength(limit);
    edit->setFrame((item.style & ES_MARGIN) != 0);
    edit->setReadOnly((item.style & ES_READONLY) != 0);
    if (item.style & ES_UNREADABLE) edit->setEchoMode(QLineEdit::Password);
    edit->setText(FromCp850(item.text));
    auto* window = new EntryFieldWindow(item.id, edit);
    QObject::connect(edit, &QLineEdit::textChanged, window, [window] { NotifyDialog(window, EN_CHANGE, window->handle); });
    return window;
}

}  // namespace pmqt
