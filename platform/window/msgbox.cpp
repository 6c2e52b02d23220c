// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes: a modal box with the program's text and title, an icon after
// the style and one OK button, whatever buttons the style names. Texts are
// shown as plain text. Tests see each open box through a hook and close it;
// an ending signal and the desktop's close of a frame they hold close them
// all.
#include "window/layer.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

PFNMBHOOK Hook = nullptr;
std::vector<QPointer<QMessageBox>> OpenBoxes;  // innermost last

QMessageBox::Icon IconFor(ULONG style) {
    switch (style & 0x00F0) {
    case MB_ERROR:
        return QMessageBox::Critical;
    case 0x0020:  // warning
        return QMessageBox::Warning;
    case 0x0030:  // information
        return QMessageBox::Information;
    case 0x0010:  // query
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

}  // namespace

using namespace pmqt;

// Works before WinInitialize too (the application is made on demand), since
// the program reports a failing start-up in a box. Where no box can be shown
// at all, the text goes to the standard error stream and MBID_ERROR comes back.
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG, ULONG style) {
    PCSZ shownTitle = title != nullptr ? title : "Error";
    if (!EnsureApp() || !OnMainThread()) {
        std::fprintf(stderr, "%s: %s\n", shownTitle, text != nullptr ? text : "");
        SetError(PMERR_NOT_INITIALIZED);
        return MBID_ERROR;
    }
    QWidget* over = nullptr;
    if (Window* w = Find(owner); w != nullptr && w->widget != nullptr) over = w->widget->window();
    else if (Window* p = Find(parent); p != nullptr && p->widget != nullptr) over = p->widget->window();

    QMessageBox box(IconFor(style), FromCp850(shownTitle), QString(), QMessageBox::Ok, over);
    box.setTextFormat(Qt::PlainText);
    box.setText(FromCp850(text));
    box.setAccessibleName(box.windowTitle());
    box.setWindowModality(over != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    OpenBoxes.push_back(&box);
    if (Hook != nullptr) {
        // Runs inside the box's own loop, once it is open.
        PFNMBHOOK hook = Hook;
        QTimer::singleShot(0, &box, [&box, hook, shownTitle, text, style] {
            if (hook(shownTitle, text != nullptr ? text : "", style)) box.done(QMessageBox::Ok);
        });
    }
    box.exec();
    OpenBoxes.erase(std::find(OpenBoxes.begin(), OpenBoxes.end(), &box));
    return MBID_OK;
}

void WinSetMessageBoxHook(PFNMBHOOK hook) { Hook = hook; }

namespace pmqt {

int DismissMessageBoxes() {
    int dismissed = 0;
    while (WinDismissMessageBox()) dismissed++;
    return dismissed;
}

}  // namespace pmqt

BOOL WinDismissMessageBox() {
    for (auto it = OpenBoxes.rbegin(); it != OpenBoxes.rend(); ++it) {
        if (*it != nullptr && (*it)->isVisible()) {
            (*it)->done(QMessageBox::Ok);
            return TRUE;
        }
    }
    return FALSE;
}
