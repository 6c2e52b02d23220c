// SPDX-License-Identifier: GPL-2.0-or-later
// The clipboard: a code page 850 text put on the desktop's clipboard, and
// the calls refused out of their order.
#include "windowtest.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdint>
#include <cstring>

namespace {

class ClipboardTest : public WindowTest {};

ULONG TextData(const char* text) { return ULONG(reinterpret_cast<uintptr_t>(text)); }

TEST_F(ClipboardTest, TextGoesOnTheDesktopsClipboardConverted) {
    QGuiApplication::clipboard()->setText("before");
    char text[] = "127.0.0.1:27910 Caf\x82";
    ASSERT_TRUE(WinOpenClipbrd(hab));
    EXPECT_TRUE(WinEmptyClipbrd(hab));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(WinSetClipbrdData(hab, TextData(text), CF_TEXT, CFI_POINTER));
    std::memset(text, 'x', sizeof text - 1);  // the caller's buffer stays the caller's
    EXPECT_TRUE(WinCloseClipbrd(hab));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("127.0.0.1:27910 Caf\xC3\xA9"));
}

TEST_F(ClipboardTest, CallsOutOfOrderAreRefused) {
    const char text[] = "x";
    EXPECT_FALSE(WinEmptyClipbrd(hab));  // not open
    EXPECT_FALSE(WinSetClipbrdData(hab, TextData(text), CF_TEXT, CFI_POINTER));
    EXPECT_FALSE(WinCloseClipbrd(hab));
    ASSERT_TRUE(WinOpenClipbrd(hab));
    EXPECT_FALSE(WinOpenClipbrd(hab));  // open already
    EXPECT_FALSE(WinSetClipbrdData(hab, TextData(text), CF_TEXT + 1, CFI_POINTER));
    EXPECT_FALSE(WinSetClipbrdData(hab, 0, CF_TEXT, CFI_POINTER));
    EXPECT_TRUE(WinCloseClipbrd(hab));
    EXPECT_TRUE(WinOpenClipbrd(hab));  // open again after the close
    EXPECT_TRUE(WinCloseClipbrd(hab));
}

}  // namespace
