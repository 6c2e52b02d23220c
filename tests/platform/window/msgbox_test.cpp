// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes: modal, plain text, seen and closed through the hook.
#include "windowtest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <string>

namespace {

// Runs modal message boxes without a user. WinMessageBox calls the hook while its box is open:
// TRUE lets the box close with the choice set beforehand, FALSE keeps it open until something else
// ends it. As the call returns only after the box has closed, a test that acts on an open box
// queues that action on a timer first. Hooks are plain functions without a context argument, so
// Inspect and Nested report through the Seen variables.
class MessageBoxTest : public WindowTest {};

std::string SeenTitle, SeenText;
ULONG SeenStyle;
// After WinMessageBox returns this is only compared with null, as the box may be gone by then.
QMessageBox* SeenBox;

BOOL Inspect(PCSZ title, PCSZ text, ULONG style) {
    SeenTitle = title;
    SeenText = text;
    SeenStyle = style;
    SeenBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The active modal widget may be none or no message box; then a visible one among the
    // top-level windows is taken.
    if (SeenBox == nullptr)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) SeenBox = box;
    if (SeenBox != nullptr) {
        // Checked while the box is open.
        EXPECT_EQ(SeenBox->textFormat(), Qt::PlainText);
        EXPECT_EQ(SeenBox->text(), "<b>x</b> failed");
        // Qt holds the title in Unicode, while the hook got it in code page 850, where é is the
        // byte 0x82.
        EXPECT_EQ(SeenBox->windowTitle(), QString::fromUtf8("Erreur \xC3\xA9"));
        EXPECT_EQ(SeenBox->icon(), QMessageBox::Critical);
        EXPECT_EQ(SeenBox->buttons().size(), 1);
    }
    return TRUE;
}

TEST_F(MessageBoxTest, HookSeesTitleAndTextOfTheOpenBox) {
    WinSetMessageBoxHook(Inspect);
    SeenBox = nullptr;
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "<b>x</b> failed", "Erreur \x82", 0, MB_OK | MB_ERROR),
              ULONG(MBID_OK));
    EXPECT_EQ(SeenTitle, "Erreur \x82");
    EXPECT_EQ(SeenText, "<b>x</b> failed");
    EXPECT_EQ(SeenStyle, ULONG(MB_OK | MB_ERROR));
    EXPECT_NE(SeenBox, nullptr);
    EXPECT_FALSE(WinDismissMessageBox());  // none open now
}

BOOL Nested(PCSZ, PCSZ text, ULONG) {
    // A box opened from inside another: the innermost closes first.
    if (std::string(text) == "outer") {
        // This call runs Nested again for "inner" and returns only once that box has closed. The
        // inner run assigns SeenText and the outer one appends, so "inner+outer" comes out only in
        // this order.
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "inner", nullptr, 0, MB_OK);
        SeenText += "+outer";
        return TRUE;
    }
    SeenText = "inner";
    return TRUE;
}

TEST_F(MessageBoxTest, NestedBoxesCloseInnermostFirst) {
    WinSetMessageBoxHook(Nested);
    SeenText.clear();
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "outer", "Error", 0, MB_OK), ULONG(MBID_OK));
    EXPECT_EQ(SeenText, "inner+outer");
}

BOOL Close(PCSZ, PCSZ, ULONG) { return TRUE; }
BOOL LeaveOpen(PCSZ, PCSZ, ULONG) { return FALSE; }

TEST_F(MessageBoxTest, ABoxWithAChoiceAnswersTheButtonPressedAndItsWayOutWhenClosed) {
    struct Case {
        ULONG style;
        ULONG choice;
        ULONG answer;
        int buttons;
    } const cases[] = {
        {MB_YESNO | MB_QUERY, MBID_YES, MBID_YES, 2},
        {MB_YESNO | MB_QUERY, MBID_NO, MBID_NO, 2},
        {MB_YESNO, MBID_CANCEL, MBID_YES, 2},  // a choice it lacks: its first button
        {MB_YESNOCANCEL, MBID_CANCEL, MBID_CANCEL, 3},
        {MB_OKCANCEL, MBID_CANCEL, MBID_CANCEL, 2},
        {MB_OK, MBID_NO, MBID_OK, 1},
    };
    WinSetMessageBoxHook(Close);
    for (const Case& c : cases) {
        WinSetMessageBoxChoice(c.choice);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Start another?", "brisvue", 0, c.style), c.answer)
            << std::hex << c.style << " " << c.choice;
    }
    // With Yes as the choice set, the boxes below show that dismissing one does not use it:
    // MB_YESNO still answers No.
    WinSetMessageBoxChoice(MBID_YES);

    // Closed from outside (as at the program's end): never Yes.
    struct Out {
        ULONG style;
        ULONG answer;
    } const outs[] = {{MB_YESNO, MBID_NO}, {MB_YESNOCANCEL, MBID_CANCEL}, {MB_OK, MBID_OK}};
    WinSetMessageBoxHook(LeaveOpen);
    for (const Out& o : outs) {
        QTimer::singleShot(0, [] { EXPECT_TRUE(WinDismissMessageBox()); });
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Start another?", "brisvue", 0, o.style), o.answer);
    }
}

TEST_F(MessageBoxTest, EscOnYesNoAnswersNo) {
    WinSetMessageBoxHook(LeaveOpen);
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible()) box = w;
        ASSERT_NE(box, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the box and handled before sendEvent returns, so the event can live on
        // the stack and no window needs the focus.
        QApplication::sendEvent(box, &press);
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Join?", "brisvue", 0, MB_YESNO), ULONG(MBID_NO));
}

}  // namespace
