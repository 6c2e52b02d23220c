// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes: a modal box with the program's text and title, an icon after
// the style and the buttons it names: OK, OK and Cancel, Yes and No, or Yes,
// No and Cancel. Texts are shown as plain text. Tests see each open box through a hook and close it;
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
ULONG HookChoice = MBID_YES;
std::vector<QPointer<QMessageBox>> OpenBoxes;  // innermost last

QMessageBox::Icon IconFor(ULONG style) {
    switch (style & 0x00F0) {
    case MB_ERROR:
        return QMessageBox::Critical;
    case MB_WARNING:
        return QMessageBox::Warning;
    case MB_INFORMATION:
        return QMessageBox::Information;
    case MB_QUERY:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsFor(ULONG style) {
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

// The answer of a box closed without a button: Cancel where it has one,
// else No, else OK.
int WayOut(const QMessageBox& box) {
    QMessageBox::StandardButtons buttons = box.standardButtons();
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    if (buttons & QMessageBox::No) return QMessageBox::No;
    return QMessageBox::Ok;
}

int ButtonOfChoice(const QMessageBox& box, ULONG choice) {
    QMessageBox::StandardButton wanted = choice == MBID_YES      ? QMessageBox::Yes
                                         : choice == MBID_NO     ? QMessageBox::No
                                         : choice == MBID_CANCEL ? QMessageBox::Cancel
                                                                 : QMessageBox::Ok;
    QMessageBox::StandardButtons buttons = box.standardButtons();
    if (buttons & wanted) return wanted;
    return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
}

ULONG AnswerOf(const QMessageBox& box, int result) {
    // A close that pressed no button (the window's own close) is the way out.
    if (!(box.standardButtons() & QMessageBox::StandardButton(result))) result = WayOut(box);
    switch (result) {
    case QMessageBox::Yes:
        return MBID_YES;
    case QMessageBox::No:
        return MBID_NO;
    case QMessageBox::Cancel:
        return MBID_CANCEL;
    default:
        return MBID_OK;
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

    QMessageBox box(IconFor(style), FromCp850(shownTitle), QString(), ButtonsFor(style), over);
    if (box.standardButtons() & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
    else if (box.standardButtons() & QMessageBox::No) box.setEscapeButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.setText(FromCp850(text));
    box.setAccessibleName(box.windowTitle());
    box.setWindowModality(over != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    OpenBoxes.push_back(&box);
    if (Hook != nullptr) {
        // Runs inside the box's own loop, once it is open.
        PFNMBHOOK hook = Hook;
        ULONG choice = HookChoice;
        QTimer::singleShot(0, &box, [&box, hook, choice, shownTitle, text, style] {
            if (hook(shownTitle, text != nullptr ? text : "", style)) box.done(ButtonOfChoice(box, choice));
        });
    }
    int result = box.exec();
    OpenBoxes.erase(std::find(OpenBoxes.begin(), OpenBoxes.end(), &box));
    return AnswerOf(box, result);
}

void WinSetMessageBoxHook(PFNMBHOOK hook) { Hook = hook; }

void WinSetMessageBoxChoice(ULONG choice) { HookChoice = choice; }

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
            (*it)->done(WayOut(**it));
            return TRUE;
        }
    }
    return FALSE;
}
