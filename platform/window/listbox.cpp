// SPDX-License-Identifier: GPL-2.0-or-later
// The list box (WC_LISTBOX): a column of texts, one selected at most.
// Items are inserted at the end or in ascending order, read, replaced and
// deleted by index; a selection by the user or by LM_SELECTITEM sends
// WM_CONTROL with LN_SELECT to the dialog, Enter or a double-click on an
// item LN_ENTER. Several selections, owner-drawn items and handles per item
// are not provided.
#include "window/layer.h"

#include <QKeyEvent>
#include <QListWidget>

#include <cstring>

namespace pmqt {

namespace {

class ListBoxWidget : public QListWidget {
public:
    using QListWidget::QListWidget;
    Window* window = nullptr;

protected:
    // Enter on an item is the list's own (LN_ENTER); without one the
    // dialog's default button has it.
    void keyPressEvent(QKeyEvent* e) override {
        Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
            currentRow() >= 0 && window != nullptr) {
            e->accept();
            NotifyDialog(window, LN_ENTER, window->handle);
            return;
        }
        QListWidget::keyPressEvent(e);
    }
};

class ListBoxWindow : public Window {
public:
    ListBoxWindow(USHORT i, ListBoxWidget* l) : Window(Kind::ListBox, i), list(l) { widget = l; }
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        switch (msg) {
        case LM_QUERYITEMCOUNT:
            return MRFROMLONG(list->count());
        case LM_INSERTITEM:
            return Insert(static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<PCSZ>(PVOIDFROMMP(mp2)));
        case LM_DELETEITEM: {
            int index = static_cast<SHORT>(SHORT1FROMMP(mp1));
            if (index < 0 || index >= list->count()) return MRFROMLONG(list->count());
            delete list->takeItem(index);
            return MRFROMLONG(list->count());
        }
        case LM_DELETEALL:
            list->clear();
            return MRFROMLONG(TRUE);
        case LM_SELECTITEM: {
            int index = static_cast<SHORT>(SHORT1FROMMP(mp1));
            if (index < 0 || index >= list->count()) {
                if (index == LIT_NONE) list->setCurrentRow(-1);
                return MRFROMLONG(index == LIT_NONE);
            }
            list->setCurrentRow(SHORT1FROMMP(mp2) ? index : -1);
            return MRFROMLONG(TRUE);
        }
        case LM_QUERYSELECTION: {
            QList<QListWidgetItem*> selected = list->selectedItems();
            return MRFROMLONG(selected.isEmpty() ? LIT_NONE : list->row(selected.first()));
        }
        case LM_QUERYITEMTEXTLENGTH: {
            int index = static_cast<SHORT>(SHORT1FROMMP(mp1));
            if (index < 0 || index >= list->count()) return MRFROMLONG(LIT_ERROR);
            return MRFROMLONG(ToCp850(list->item(index)->text()).size());
        }
        case LM_QUERYITEMTEXT: {
            int index = static_cast<SHORT>(SHORT1FROMMP(mp1));
            int room = static_cast<SHORT>(SHORT2FROMMP(mp1));
            char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
            if (buffer == nullptr || room <= 0) return MRFROMLONG(0);
            buffer[0] = '\0';
            if (index < 0 || index >= list->count()) return MRFROMLONG(0);
            QByteArray text = ToCp850(list->item(index)->text());
            int length = text.size() < room - 1 ? static_cast<int>(text.size()) : room - 1;
            std::memcpy(buffer, text.constData(), static_cast<size_t>(length));
            buffer[length] = '\0';
            return MRFROMLONG(length);
        }
        case LM_SETITEMTEXT: {
            int index = static_cast<SHORT>(SHORT1FROMMP(mp1));
            PCSZ text = static_cast<PCSZ>(PVOIDFROMMP(mp2));
            if (index < 0 || index >= list->count() || text == nullptr) return MRFROMLONG(FALSE);
            list->item(index)->setText(FromCp850(text));
            return MRFROMLONG(TRUE);
        }
        default:
            return 0;
        }
    }

private:
    MRESULT Insert(int where, PCSZ text) {
        if (text == nullptr) return MRFROMLONG(LIT_ERROR);
        QString shown = FromCp850(text);
        int index = list->count();
        if (where == LIT_SORTASCENDING) {
            index = 0;
            while (index < list->count() && list->item(index)->text().compare(shown, Qt::CaseInsensitive) <= 0) index++;
        } else if (where >= 0 && where < list->count()) {
            index = where;
        }
        list->insertItem(index, shown);
        return MRFROMLONG(index);
    }

    ListBoxWidget* list;
};

}  // namespace

Window* CreateListBox(const DLGITEM& item, QWidget* parent) {
    auto* list = new ListBoxWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    if (item.text != nullptr) list->setAccessibleName(PlainLabel(item.text));
    auto* window = new ListBoxWindow(item.id, list);
    list->window = window;
    // The current row follows the selection, by the user or by LM_SELECTITEM.
    QObject::connect(list, &QListWidget::itemSelectionChanged, window, [window, list] {
        if (!list->selectedItems().isEmpty()) NotifyDialog(window, LN_SELECT, window->handle);
    });
    QObject::connect(list, &QListWidget::itemActivated, window, [window] { NotifyDialog(window, LN_ENTER, window->handle); });
    return window;
}

}  // namespace pmqt
