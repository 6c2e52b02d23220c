// SPDX-License-Identifier: GPL-2.0-or-later
// The message catalogue and the error box: which ids load, that every entry
// takes the values its callers pass it, and the one box the user sees for
// every failure. The messages the callers compose are checked where they
// are shown (configuration, transport, launcher and list tests).
#include "core/messages.h"
#include "resources/ids.h"
#include "window/pmtest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the user saw of one box, read from the open box itself.
struct Box {
    std::string title, text;
    int buttons;
    bool errorIcon;
    bool ownWindow;  // modal to the application, tied to no window of it
};
std::vector<Box> Shown;

BOOL Record(PCSZ, PCSZ, ULONG) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        Shown.push_back({"(no box open)", "", 0, false, false});
        return TRUE;
    }
    Shown.push_back({box->windowTitle().toStdString(), box->text().toStdString(), (int)box->buttons().size(),
                     box->icon() == QMessageBox::Critical,
                     box->parentWidget() == nullptr && box->windowModality() == Qt::ApplicationModal});
    return TRUE;
}

// The printf conversions of a template in order, with their length
// modifiers: "lu s" for "Config Error(line %lu): %s".
std::string Conversions(const char* format) {
    std::string found;
    for (const char* p = format; *p; p++) {
        if (*p != '%') continue;
        if (*++p == '%') continue;
        while (*p && strchr("-+ #0123456789.*", *p)) p++;
        std::string conversion;
        while (*p && strchr("hlLqjzt", *p)) conversion += *p++;
        if (!*p) break;
        conversion += *p;
        found += (found.empty() ? "" : " ") + conversion;
    }
    return found;
}

class MessagesTest : public testing::Test {
protected:
    void SetUp() override {
        if (!AppAnchor) AppAnchor = WinInitialize(0);
        WinSetMessageBoxHook(Record);
        Shown.clear();
    }
    void TearDown() override { WinSetMessageBoxHook(nullptr); }
};

TEST_F(MessagesTest, IdsWithoutEntryLoadNothing) {
    char buffer[260];
    for (ULONG id : {0ul, 7ul, 19ul, 32ul, 65535ul}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadMessage(id, buffer), nullptr);
    }
}

// A template formatted with values of other types than its callers pass is
// undefined behaviour that no compiler sees, since the texts are data: each
// entry's conversions must be those of the values listed beside it, and
// every entry fits the smallest buffer a caller passes.
TEST_F(MessagesTest, EveryEntryTakesTheValuesItsCallersPass) {
#define ROW(id, conversions) {#id, id, conversions}
    struct Case {
        const char* name;
        ULONG id;
        const char* conversions;
    } cases[] = {
        ROW(MSG_INIT_FAILED, ""),
        ROW(MSG_QUEUE_FAILED, ""),
        ROW(MSG_NO_MAIN_WINDOW, ""),
        ROW(MSG_CONFIG_ERROR, "lu s"),     // unsigned long line number, the inner entry's text
        ROW(MSG_CONFIG_NOT_FOUND, "s"),    // the file's path
        ROW(MSG_CONFIG_ERROR_WHERE, "s s"),  // the line's word, the file's path
        ROW(MSG_MISSING_PARAMETER, ""),
        ROW(MSG_ILLEGAL_COMMAND, ""),
        ROW(MSG_MISSING_PORT, ""),
        ROW(MSG_MISSING_NETWORK, ""),
        ROW(MSG_THREAD_FAILED, "u"),       // (unsigned) return code
        ROW(MSG_KILL_FAILED, ""),
        ROW(MSG_EXEC_FAILED, "u"),         // (unsigned) return code
        ROW(MSG_SOCKET_FAILED, "d"),       // sock_errno()
        ROW(MSG_BIND_FAILED, "d"),
        ROW(MSG_BROADCAST_FAILED, "d"),
        ROW(MSG_BAD_HOST, ""),
        ROW(MSG_NO_ABOUT_WINDOW, ""),
        ROW(MSG_NO_INFO_WINDOW, ""),
        ROW(MSG_NO_RECORD_MEMORY, "d"),    // (int) WinGetLastError
    };
#undef ROW
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[260];
        ASSERT_EQ(LoadMessage(c.id, buffer), buffer);
        EXPECT_GT(strlen(buffer), 0u);
        EXPECT_LE(strlen(buffer), 254u);
        EXPECT_EQ(Conversions(buffer), c.conversions) << buffer;
    }
}

TEST_F(MessagesTest, EveryBoxIsTitledErrorWithOneOkButtonAndTheErrorIcon) {
    ShowMessage(MSG_BAD_HOST);
    ShowMessage(MSG_INIT_FAILED);
    ErrorBox("<b>x</b> 100%");
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown[0].text, "Bad host lookup.");
    EXPECT_EQ(Shown[1].text, "WinInitialize() failed!");
    EXPECT_EQ(Shown[2].text, "<b>x</b> 100%") << "shown as it stands, never formatted again";
    for (const Box& box : Shown) {
        SCOPED_TRACE(box.text);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.buttons, 1);
        EXPECT_TRUE(box.errorIcon);
        EXPECT_TRUE(box.ownWindow) << "shown before the main window exists, too";
    }
}

TEST_F(MessagesTest, ShowMessageOfAMissingEntryStillShowsABox) {
    ShowMessage(19);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].title, "Error");
    EXPECT_EQ(Shown[0].text, "");
}

}  // namespace
