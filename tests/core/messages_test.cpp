// The message catalogue: which ids load, the texts they give, and the one
// shape of the error box.
#include "core/messages.h"
#include "resources/ids.h"
#include "window/pmtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string title, text;
    ULONG style;
};
std::vector<Box> Shown;

BOOL Record(PCSZ title, PCSZ text, ULONG style) {
    Shown.push_back({title, text, style});
    return TRUE;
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

TEST_F(MessagesTest, TemplatesComposeInFourSteps) {
    char format[260], inner[260], text[1024];
    ASSERT_EQ(LoadMessage(MSG_CONFIG_ERROR, format), format);
    EXPECT_STREQ(format, "Config Error(line %lu): %s");
    EXPECT_EQ(strlen(format), 26u);
    ASSERT_NE(LoadMessage(MSG_ILLEGAL_COMMAND, inner), nullptr);
    snprintf(text, sizeof text, format, 7ul, inner);
    EXPECT_STREQ(text, "Config Error(line 7): Illegal command");

    ASSERT_NE(LoadMessage(MSG_EXEC_FAILED, format), nullptr);
    snprintf(text, sizeof text, format, 2u);
    EXPECT_STREQ(text, "DosExecPgm error: return code = 2");
}

TEST_F(MessagesTest, EveryBoxIsTitledErrorWithOneOkButton) {
    ShowMessage(MSG_BAD_HOST);
    ShowMessage(MSG_INIT_FAILED);
    ErrorBox("<b>x</b> 100%");
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown[0].text, "Bad host lookup.");
    EXPECT_EQ(Shown[1].text, "WinInitialize() failed!");
    EXPECT_EQ(Shown[2].text, "<b>x</b> 100%");
    for (const Box& box : Shown) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.style, MB_OK | MB_ERROR | MB_MOVEABLE);
        EXPECT_EQ(box.style, 16448ul);
    }
}

TEST_F(MessagesTest, ShowMessageOfAMissingEntryStillShowsABox) {
    ShowMessage(19);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].text, "");
}

}  // namespace
