// SPDX-License-Identifier: GPL-2.0-or-later
// The multi-line entry field: a plain-text editor, read-only when the style
// asks, without word wrap. Text comes in through the import buffer: the
// program names a buffer (MLM_SETIMPORTEXPORT), then has a number of its bytes
// inserted at an insertion point that advances (MLM_IMPORT), while the
// field's own cursor stays where it was (a text filled from the start shows
// its start). An insertion point counts characters from the start, a line
// end counting as one. At the end, text goes in as a console's output does
// (MLM_INSERTEND: the view follows it only when it was at the end), and the
// oldest lines go with MLM_DELETE. Export, undo, searching and the other MLE
// messages are not provided.
#include "window/layer.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pmqt {

namespace {

class MleWindow : public Window {
public:
    MleWindow(USHORT i, ULONG style, QWidget* parent);
    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2) override;

private:
    MRESULT Import(IPT* point, ULONG length);
    MRESULT InsertAtEnd(const char* text, ULONG length);
    MRESULT Delete(IPT from, LONG count);

    QPlainTextEdit* edit;
    const char* buffer = nullptr;
    ULONG bufferLength = 0;
    ULONG format = 0;
};

MleWindow::MleWindow(USHORT i, ULONG style, QWidget* parent) : Window(Kind::Mle, i) {
    edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setReadOnly((style & MLS_READONLY) != 0);
    if (style & MLS_READONLY)  // still readable by keyboard: move, select, scroll
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setTabChangesFocus((style & (MLS_IGNORETAB | MLS_READONLY)) != 0);
    edit->setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!(style & MLS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
    widget = edit;
}

MRESULT MleWindow::Handle(ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case MLM_FORMAT:
        format = LONGFROMMP(mp1);
        return MRFROMLONG(TRUE);
    case MLM_SETIMPORTEXPORT:
        buffer = static_cast<const char*>(PVOIDFROMMP(mp1));
        bufferLength = buffer != nullptr ? LONGFROMMP(mp2) : 0;
        return MRFROMLONG(buffer != nullptr);
    case MLM_IMPORT:
        return Import(static_cast<IPT*>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2));
    case MLM_SETREADONLY: {
        bool before = edit->isReadOnly();
        edit->setReadOnly(LONGFROMMP(mp1) != 0);
        return MRFROMLONG(before ? TRUE : FALSE);
    }
    case MLM_QUERYTEXTLENGTH:
        return MRFROMLONG(edit->document()->characterCount() - 1);
    case MLM_QUERYLINECOUNT:
        return MRFROMLONG(edit->document()->blockCount());
    case MLM_CHARFROMLINE: {
        QTextBlock block = edit->document()->findBlockByNumber(int(LONGFROMMP(mp1)));
        return MRFROMLONG(block.isValid() ? block.position() : -1);
    }
    case MLM_DELETE:
        return Delete(IPT(LONGFROMMP(mp1)), LONG(LONGFROMMP(mp2)));
    case MLM_INSERTEND:
        return InsertAtEnd(static_cast<const char*>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2));
    case MLM_DISABLEREFRESH:
        edit->setUpdatesEnabled(false);
        return MRFROMLONG(TRUE);
    case MLM_ENABLEREFRESH:
        edit->setUpdatesEnabled(true);
        edit->viewport()->update();
        return MRFROMLONG(TRUE);
    default:
        return 0;
    }
}

// Inserts up to `length` bytes of the import buffer (never more than the
// buffer holds) at *point, and moves *point past them. A carriage return is
// dropped: a line feed alone ends a line. Answers the bytes taken.
MRESULT MleWindow::Import(IPT* point, ULONG length) {
    if (point == nullptr || buffer == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    if (length > bufferLength) length = bufferLength;
    QString text = FromCp850(buffer, length);
    text.remove(QChar(u'\r'));
    text.remove(QChar(u'\0'));
    QTextDocument* document = edit->document();
    int end = document->characterCount() - 1;
    int at = *point < 0 ? 0 : (*point > end ? end : int(*point));
    // Qt moves a cursor that stands where text goes in along behind it; the
    // field's cursor is put back, past the text only when it stood after it.
    QTextCursor own = edit->textCursor();
    int position = own.position(), anchor = own.anchor();
    QTextCursor cursor(document);
    cursor.setPosition(at);
    cursor.insertText(text);
    int added = int(text.size());
    own.setPosition(anchor > at ? anchor + added : anchor);
    own.setPosition(position > at ? position + added : position, QTextCursor::KeepAnchor);
    edit->setTextCursor(own);
    *point = at + added;
    return MRFROMLONG(length);
}

// The text goes in with a cursor of its own, so the user's selection stays;
// the scroll bar follows only when it stood at its end.
MRESULT MleWindow::InsertAtEnd(const char* text, ULONG length) {
    if (text == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    QString plain = FromCp850(text, length);
    plain.remove(QChar(u'\r'));
    plain.remove(QChar(u'\0'));
    QScrollBar* bar = edit->verticalScrollBar();
    bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(plain);
    if (atEnd) bar->setValue(bar->maximum());
    return MRFROMLONG(plain.size());
}

// The view is kept on the text it showed: it moves up by what went above it.
MRESULT MleWindow::Delete(IPT from, LONG count) {
    QTextDocument* document = edit->document();
    int end = document->characterCount() - 1;
    int start = from < 0 ? 0 : (from > end ? end : int(from));
    int stop = count < 0 ? start : (count > end - start ? end : start + int(count));
    if (stop <= start) return MRFROMLONG(0);
    QScrollBar* bar = edit->verticalScrollBar();
    bool atEnd = bar->value() >= bar->maximum();
    int linesBefore = document->blockCount();
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(stop, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // A plain-text view scrolls by lines.
    if (atEnd) bar->setValue(bar->maximum());
    else bar->setValue(bar->value() - (linesBefore - document->blockCount()));
    return MRFROMLONG(stop - start);
}

}  // namespace

Window* CreateMle(USHORT id, ULONG style, QWidget* parent) { return new MleWindow(id, style, parent); }

}  // namespace pmqt
