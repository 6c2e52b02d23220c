// SPDX-License-Identifier: GPL-2.0-or-later
// Texts: the string table, code page 850, and every text shown as plain text.
#include "windowtest.h"

#include <QLabel>
#include <QPushButton>

#include <cstring>

namespace {

// Loads strings and dialogs through the window layer and checks what comes back. The string cases
// run from a table against one poisoned buffer, while the control case loads two dialogs and
// inspects the Qt widgets behind their window handles. Both rely on the base fixture, which sets
// up the anchor block before each test and destroys the loaded dialogs after it.
class TextTest : public WindowTest {};

TEST_F(TextTest, LoadStringCopiesWhatFits) {
    struct Case {
        const char* name;
        HAB anchor;
        ULONG id;
        LONG bufferLength;
        LONG length;
        const char* text;
    } cases[] = {
        {"whole entry", nullptr, TS_HELLO, 64, 12, "Hello, world"},
        {"exact fit", nullptr, TS_HELLO, 13, 12, "Hello, world"},
        {"cut at the buffer", nullptr, TS_HELLO, 6, 5, "Hello"},
        {"room for the NUL only", nullptr, TS_HELLO, 1, 0, ""},
        {"empty entry", nullptr, TS_EMPTY, 64, 0, ""},
        {"no such entry", nullptr, 4711, 64, 0, ""},
        {"bytes kept as they are", nullptr, TS_CP850, 64, 4, "Caf\x82"},
    };
    // A buffer length of 6 leaves five characters and the NUL, hence "Hello" and a result of 5; a
    // length of 1 gives the empty text and 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[80];
        // The filler makes a stray write visible. The largest length in the table is 64, so the
        // byte checked just behind it still lies inside the 80.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(WinLoadString(c.anchor, 0, c.id, c.bufferLength, buffer), c.length);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.bufferLength], '#');  // nothing written past the buffer
    }
    EXPECT_EQ(WinLoadString(hab, 0, TS_HELLO, 0, nullptr), 0);
}

// A static text with SS_ENDELLIPSIS draws a text too long for it cut with
// "..." (as a label of the cut text would look) and keeps it whole for
// WinQueryWindowText and screen readers; a short one is drawn as it is.
TEST_F(TextTest, ACutStaticTextKeepsItsWholeText) {
    HWND dialog = Load(TD_LISTS);
    HWND cut = WinWindowFromID(dialog, TC_CUT);
    auto* label = qobject_cast<QLabel*>(WinWidget(cut));
    ASSERT_NE(label, nullptr);
    const char* const texts[] = {"short", "152 servers, 211 players; http://lists.example/q2: can't connect"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(WinSetWindowText(cut, text));
        char back[128];
        EXPECT_EQ(WinQueryWindowText(cut, sizeof back, back), LONG(strlen(text)));
        EXPECT_STREQ(back, text);
        EXPECT_EQ(label->accessibleName(), QString(text));
        EXPECT_LE(label->sizeHint().width(), label->width()) << "a long text asks for no room of its own";
        QLabel drawn(label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width()),
                     label->parentWidget());
        drawn.setFont(label->font());
        drawn.setPalette(label->palette());
        drawn.setAlignment(label->alignment());
        drawn.setGeometry(label->geometry());
        EXPECT_EQ(label->grab().toImage(), drawn.grab().toImage());
    }
    EXPECT_NE(label->fontMetrics().elidedText(texts[1], Qt::ElideRight, label->contentsRect().width()),
              QString(texts[1])) << "the test's long text is cut";
}

// WM_SETTOOLTIP sets a control's tooltip and its description for screen
// readers, in the code page; null or "" takes it away; a frame has none.
TEST_F(TextTest, ToolTipsOfControls) {
    HWND dialog = Load(TD_LISTS);
    HWND cut = WinWindowFromID(dialog, TC_CUT);
    QWidget* widget = WinWidget(cut);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cut, WM_SETTOOLTIP, MPFROMP("Caf\x82: HTTP 404\nwhole"), MPVOID)), TRUE);
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8("Caf\xC3\xA9: HTTP 404\nwhole"));
    EXPECT_EQ(widget->accessibleDescription(), widget->toolTip());
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dialog, TC_REFRESH, WM_SETTOOLTIP, MPFROMP("F5"), MPVOID)), TRUE);
    EXPECT_EQ(WinWidget(WinWindowFromID(dialog, TC_REFRESH))->toolTip(), "F5");
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cut, WM_SETTOOLTIP, MPFROMP(""), MPVOID)), TRUE);
    EXPECT_TRUE(widget->toolTip().isEmpty());
    WinSendMsg(cut, WM_SETTOOLTIP, MPFROMP("again"), MPVOID);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cut, WM_SETTOOLTIP, MPVOID, MPVOID)), TRUE);
    EXPECT_TRUE(widget->accessibleDescription().isEmpty());
    EXPECT_EQ(LONGFROMMR(WinSendMsg(dialog, WM_SETTOOLTIP, MPFROMP("frame"), MPVOID)), FALSE);
}

TEST_F(TextTest, ControlsShowTextsLiterallyFromCodePage850) {
    HWND dialog = Load(TD_LISTS);
    auto* label = qobject_cast<QLabel*>(WinWidget(WinWindowFromID(dialog, TC_MARKUP)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>x</b> & y");
    EXPECT_EQ(label->accessibleName(), "<b>x</b> & y");

    HWND about = Load(TD_ABOUT, nullptr);
    QList<QLabel*> labels = WinWidget(about)->findChildren<QLabel*>();
    // This has to stop the test on a mismatch, because first(), last() and labels[2] below index
    // the list unchecked.
    ASSERT_EQ(labels.size(), 6);
    // The last literal is split because a hex escape takes every hex digit that follows, so the
    // final "e" would otherwise join \xA9.
    EXPECT_EQ(labels.last()->text(), QString::fromUtf8("Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"));
    EXPECT_TRUE(labels.first()->alignment() & Qt::AlignHCenter);
    // Presentation parameters: a bold serif title, small sans-serif notices.
    EXPECT_TRUE(labels.first()->font().bold());
    EXPECT_EQ(labels.first()->font().pointSize(), 13);
    EXPECT_EQ(labels.first()->fontInfo().styleHint() == QFont::Serif || labels.first()->font().family() == "serif", true);
    EXPECT_EQ(labels.last()->font().pointSize(), 8);
    EXPECT_FALSE(labels.last()->font().bold());
    EXPECT_EQ(labels[2]->font().pointSize(), WinWidget(about)->font().pointSize());  // the dialog's font
}

}  // namespace
