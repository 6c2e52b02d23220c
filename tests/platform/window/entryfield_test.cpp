// SPDX-License-Identifier: GPL-2.0-or-later
// The entry field: EN_CHANGE for every change, typed or set; its text read
// and set in code page 850; its text limit; the unreadable kind.
#include "windowtest.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <string>

namespace {

class EntryFieldTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        dialog = Load(TD_FORM);
        ASSERT_NE(dialog, nullptr);
        name = WinWindowFromID(dialog, TC_NAME);
        secret = WinWindowFromID(dialog, TC_SECRET);
        nameEdit = qobject_cast<QLineEdit*>(WinWidget(name));
        secretEdit = qobject_cast<QLineEdit*>(WinWidget(secret));
        ASSERT_NE(nameEdit, nullptr);
        ASSERT_NE(secretEdit, nullptr);
        Log.clear();
    }
    std::string Text(HWND field) {
        char buffer[64];
        LONG length = WinQueryWindowText(field, sizeof buffer, buffer);
        EXPECT_EQ(length, LONG(std::strlen(buffer)));
        return buffer;
    }
    // The EN_CHANGE notifications so far, each checked to name its field.
    int Changes(USHORT id, HWND field) {
        int count = 0;
        for (const Received& r : Messages(WM_CONTROL)) {
            if (SHORT1FROMMP(r.mp1) != id) continue;
            EXPECT_EQ(SHORT2FROMMP(r.mp1), EN_CHANGE);
            EXPECT_EQ(r.mp2, MPARAM(field));
            EXPECT_EQ(r.hwnd, dialog);
            count++;
        }
        return count;
    }
    HWND dialog = nullptr, name = nullptr, secret = nullptr;
    QLineEdit *nameEdit = nullptr, *secretEdit = nullptr;
};

TEST_F(EntryFieldTest, EveryTypedChangeNotifiesTheDialogAndTheTextReadsBackInTheCodePage) {
    EXPECT_EQ(Text(name), "Caf\x82");  // the template's text
    EXPECT_EQ(Changes(TC_NAME, name), 0);
    std::string seen;
    OnMessage = [&](HWND, ULONG msg, MPARAM mp1, MPARAM) {
        if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == EN_CHANGE) seen = Text(name);  // already changed
    };
    nameEdit->setFocus();
    nameEdit->end(false);
    QTest::keyClicks(nameEdit, "s!");
    EXPECT_EQ(Changes(TC_NAME, name), 2);
    EXPECT_EQ(seen, "Caf\x82s!");
    // The control data's limit of 8: what is typed beyond it is refused.
    QTest::keyClicks(nameEdit, "12345");
    EXPECT_EQ(Text(name), "Caf\x82s!12");
    EXPECT_EQ(Changes(TC_NAME, name), 4);
    // A character the code page lacks reads back as '?'.
    nameEdit->setText(QString::fromUtf8("\xE2\x82\xAC 5"));
    EXPECT_EQ(Text(name), "? 5");
}

TEST_F(EntryFieldTest, SetTextNotifiesIsCutAtTheLimitAndReadsIntoSmallBuffers) {
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(4), MPVOID)));
    EXPECT_TRUE(WinSetWindowText(name, "abcdef"));
    EXPECT_EQ(Changes(TC_NAME, name), 1);  // at once, inside the call
    EXPECT_EQ(Text(name), "abcd");
    EXPECT_TRUE(WinSetWindowText(name, nullptr));
    EXPECT_EQ(Text(name), "");
    EXPECT_TRUE(WinSetWindowText(name, "wxyz"));
    struct Case {
        const char* name;
        LONG length;
        LONG answer;
        const char* text;
    };
    const Case cases[] = {
        {"room for all", 10, 4, "wxyz"},
        {"room for all but the NUL", 4, 3, "wxy"},
        {"room for the NUL alone", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[12];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(WinQueryWindowText(name, c.length, buffer), c.answer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.length], '#');  // nothing written past the length given
    }
    char buffer[4] = "xx";
    EXPECT_EQ(WinQueryWindowText(name, 0, buffer), 0);
    EXPECT_EQ(WinQueryWindowText(reinterpret_cast<HWND>(0x7777), sizeof buffer, buffer), 0);
    EXPECT_FALSE(WinSetWindowText(reinterpret_cast<HWND>(0x7777), "x"));
    EXPECT_FALSE(WinSetWindowText(WinWindowFromID(Load(TD_LISTS), TC_SERVERS), "x"));  // a list has no text
}

TEST_F(EntryFieldTest, UnreadableFieldHidesWhatIsTypedAndKeepsThePlatformsLimit) {
    secretEdit->setFocus();
    QTest::keyClicks(secretEdit, "hunter2");
    EXPECT_EQ(Text(secret), "hunter2");
    EXPECT_EQ(secretEdit->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(secretEdit->displayText().contains("hunter2"));
    EXPECT_EQ(Changes(TC_SECRET, secret), 7);
    QTest::keyClicks(secretEdit, std::string(40, 'x').c_str());
    EXPECT_EQ(Text(secret).size(), 32u);
    EXPECT_EQ(nameEdit->echoMode(), QLineEdit::Normal);
}

TEST_F(EntryFieldTest, AFieldIsNamedByTheLabelBeforeIt) {
    auto* label = qobject_cast<QLabel*>(WinWidget(WinWindowFromID(dialog, TC_NAMELABEL)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), nameEdit);
    EXPECT_EQ(nameEdit->accessibleName(), "Name:");
    EXPECT_EQ(secretEdit->accessibleName(), "Form");  // no label: its dialog's title
    char title[16];
    EXPECT_EQ(WinQueryWindowText(dialog, sizeof title, title), 4);
    EXPECT_STREQ(title, "Form");
}

}  // namespace

namespace {

// The focus moves where it is put and is read back; a colour set on the
// field shows, and goes when taken back; the tooltip says what it is told.
TEST_F(EntryFieldTest, FocusColourAndToolTipOfARunningField) {
    QWidget* frame = WinWidget(dialog);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, secret));
    EXPECT_TRUE(secretEdit->hasFocus());
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), secret);
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, name));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), name);
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, reinterpret_cast<HWND>(uintptr_t(0x7777))));

    QColor before = nameEdit->palette().color(QPalette::Text);
    LONG red = CLR_DARKRED;
    EXPECT_TRUE(WinSetPresParam(name, PP_FOREGROUNDCOLORINDEX, sizeof red, &red));
    EXPECT_EQ(nameEdit->palette().color(QPalette::Text), QColor(128, 0, 0));
    EXPECT_FALSE(WinSetPresParam(name, PP_FONTNAMESIZE, sizeof red, &red));
    EXPECT_TRUE(WinRemovePresParam(name, PP_FOREGROUNDCOLORINDEX));
    EXPECT_EQ(nameEdit->palette().color(QPalette::Text), before);

    EXPECT_TRUE(WinSetToolTip(name, "Not a number: caf\x82"));
    EXPECT_EQ(nameEdit->toolTip(), QString::fromUtf8("Not a number: café"));
    EXPECT_TRUE(WinSetToolTip(name, nullptr));
    EXPECT_TRUE(nameEdit->toolTip().isEmpty());
}

// A frame brought forward from a control of it is shown and no longer
// minimized; a handle that is no window, or no desktop, is refused.
TEST_F(EntryFieldTest, AFrameBroughtForwardIsShownAndNoLongerMinimized) {
    QWidget* frame = WinWidget(dialog);
    frame->showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(WinSetActiveWindow(HWND_DESKTOP, name));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_FALSE(WinSetActiveWindow(HWND_DESKTOP, reinterpret_cast<HWND>(uintptr_t(0x7777))));
    EXPECT_FALSE(WinSetActiveWindow(dialog, name));
}

}  // namespace

namespace {

// The text as typed, in UTF-8: a letter code page 850 lacks reads as
// itself, where the code page's reading gives '?'; a small buffer never
// ends inside a character.
TEST_F(EntryFieldTest, TextAsTypedReadsInUtf8) {
    secretEdit->setText(QString::fromUtf8("p\xC5\x9B\xC3\xA9"));  // p, s with acute, e with acute
    char buffer[16];
    EXPECT_EQ(WinQueryWindowTextUtf8(secret, sizeof buffer, buffer), 5);
    EXPECT_STREQ(buffer, "p\xC5\x9B\xC3\xA9");
    EXPECT_EQ(WinQueryWindowText(secret, sizeof buffer, buffer), 3);
    EXPECT_STREQ(buffer, "p?\x82");
    EXPECT_EQ(WinQueryWindowTextUtf8(secret, 3, buffer), 1);  // "p" and half of the next: the half goes
    EXPECT_STREQ(buffer, "p");
    EXPECT_EQ(WinQueryWindowTextUtf8(nullptr, sizeof buffer, buffer), 0);
}

// A subclassed entry sees its keys as WM_CHAR first: what it takes never
// reaches the field, what it passes on is typed; messages sent to the
// field go through it too.
std::vector<USHORT> SeenKeys;
PFNWP EntryBefore = nullptr;
MRESULT TakeUpAndEnter(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CHAR) {
        SeenKeys.push_back((CHARMSG_FS(mp1) & KC_VIRTUALKEY) ? CHARMSG_VKEY(mp2) : CHARMSG_CHR(mp2));
        USHORT vkey = CHARMSG_VKEY(mp2);
        if ((CHARMSG_FS(mp1) & KC_VIRTUALKEY) && (vkey == VK_UP || vkey == VK_NEWLINE || vkey == VK_ENTER))
            return MRFROMLONG(TRUE);
    }
    if (msg == EM_SETTEXTLIMIT) SeenKeys.push_back(0xFFFF);
    return EntryBefore(hwnd, msg, mp1, mp2);
}

TEST_F(EntryFieldTest, SubclassSeesKeysFirst) {
    SeenKeys.clear();
    EntryBefore = WinSubclassWindow(name, TakeUpAndEnter);
    ASSERT_NE(EntryBefore, nullptr);
    EXPECT_EQ(WinSubclassWindow(dialog, TakeUpAndEnter), nullptr);  // a frame is no control
    nameEdit->setFocus();
    QTest::keyClicks(nameEdit, "ab");
    QTest::keyClick(nameEdit, Qt::Key_Up);
    QTest::keyClick(nameEdit, Qt::Key_Return);
    QTest::keyClick(nameEdit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(nameEdit, Qt::Key_Left);
    QTest::keyClick(nameEdit, Qt::Key_Backspace);
    EXPECT_EQ(nameEdit->text().toStdString(), "b");
    EXPECT_EQ(SeenKeys, (std::vector<USHORT>{'a', 'b', VK_UP, VK_NEWLINE, VK_ENTER, VK_LEFT, VK_BACKSPACE}));
    EXPECT_TRUE(Messages(WM_COMMAND).empty());  // Enter pressed no default button
    WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(4), MPVOID);
    EXPECT_EQ(SeenKeys.back(), 0xFFFF);
    EXPECT_EQ(nameEdit->maxLength(), 4);
}

}  // namespace
