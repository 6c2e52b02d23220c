// SPDX-License-Identifier: GPL-2.0-or-later
// A window's text, in the program's code page (or, asked for it, as it was
// typed, in UTF-8): a frame's title, a button's
// or check box's label (a tilde marking its mnemonic), a static text, an
// entry field's or a multi-line field's contents. Containers and menus have
// none.
#include "window/layer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstring>

namespace pmqt {

namespace {

// Qt's "&Connect" (and "&&" for a literal one) as the platform's "~Connect".
QString PlatformMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); i++) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            i++;
            if (text[i] != u'&') out += u'~';
        }
        out += text[i];
    }
    return out;
}

bool QueryText(Window* window, QString& text) {
    QWidget* widget = window->widget;
    if (widget == nullptr) return false;
    if (window->kind == Kind::Frame) text = widget->windowTitle();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = PlatformMnemonic(button->text());
    else if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) text = plain->toPlainText();
    else return false;
    return true;
}

// An entry field's text is cut at its limit; its EN_CHANGE goes out from
// inside the call, as a typed change's does.
bool SetText(Window* window, PCSZ text) {
    QWidget* widget = window->widget;
    if (widget == nullptr) return false;
    if (window->kind == Kind::Frame) {
        widget->setWindowTitle(FromCp850(text));
        widget->setAccessibleName(widget->windowTitle());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(FromCp850(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(MnemonicText(text));
        button->setAccessibleName(PlainLabel(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(FromCp850(text));
        label->setAccessibleName(label->text());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(FromCp850(text));
    } else {
        return false;
    }
    return true;
}

// The window's text into buffer (length bytes with the NUL), in code page
// 850 or, with utf8, as typed; never cut inside a UTF-8 character. The
// bytes copied, 0 on failure. Qt's copy is cleared, as it may be a password.
LONG CopyText(HWND hwnd, LONG length, PSZ buffer, bool utf8) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    QString text;
    if (window == nullptr || buffer == nullptr || length <= 0 || !QueryText(window, text)) {
        SetError(window == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        if (buffer != nullptr && length > 0) buffer[0] = '\0';
        return 0;
    }
    QByteArray bytes = utf8 ? text.toUtf8() : ToCp850(text);
    LONG copied = bytes.size() < length ? LONG(bytes.size()) : length - 1;
    while (utf8 && copied > 0 && copied < bytes.size() &&
           (static_cast<unsigned char>(bytes[qsizetype(copied)]) & 0xC0) == 0x80)
        copied--;
    std::memcpy(buffer, bytes.constData(), size_t(copied));
    buffer[copied] = '\0';
    bytes.fill('\0');
    return copied;
}

}  // namespace

}  // namespace pmqt

using namespace pmqt;

LONG WinQueryWindowText(HWND hwnd, LONG length, PSZ buffer) { return CopyText(hwnd, length, buffer, false); }

LONG WinQueryWindowTextUtf8(HWND hwnd, LONG length, PSZ buffer) { return CopyText(hwnd, length, buffer, true); }

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
    Window* window = OnMainThread() ? Find(hwnd) : nullptr;
    if (window == nullptr || !SetText(window, text != nullptr ? text : "")) {
        SetError(window == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
