// SPDX-License-Identifier: GPL-2.0-or-later
// The rcon request as both programs read and write it: the password one
// argument (quoted or not), the command the rest.
#include "protocol/rcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ReadCase {
    const char* name;
    std::string text;
    bool rcon;
    std::string password, command;
};

const std::string M = "\xff\xff\xff\xff";

const ReadCase ReadCases[] = {
    {"quoted", M + "rcon \"pass word\" status", true, "pass word", "status"},
    {"unquoted", M + "rcon pw echo a  b", true, "pw", "echo a  b"},
    {"blanks around", M + "rcon   \"pw\"   status  \n", true, "pw", "status"},
    {"no password", M + "rcon", true, "", ""},
    {"quote never closes", M + "rcon \"pw status", true, "pw status", ""},
    {"empty quotes", M + "rcon \"\" status", true, "", "status"},
    {"ends at a NUL", M + "rcon pw status" + std::string(1, '\0') + "more", true, "pw", "status"},
    {"line feed after the word", M + "rcon\npw status", true, "pw", "status"},
    {"another word", M + "rconx pw status", false, "", ""},
    {"no marker", "rcon pw status", false, "", ""},
    {"short", M + "rco", false, "", ""},
};

TEST(RconRequest, ReadsAsTheServerTokenizes) {
    for (const ReadCase& c : ReadCases) {
        SCOPED_TRACE(c.name);
        RconRequest request{};
        ASSERT_EQ(ReadRconRequest(c.text.data(), c.text.size(), &request), c.rcon);
        if (!c.rcon) continue;
        EXPECT_EQ(std::string(request.password, request.passwordLength), c.password);
        EXPECT_EQ(std::string(request.command, request.commandLength), c.command);
    }
}

// What the console writes, the server reads back whole; a buffer too small
// gives 0, never a cut request.
TEST(RconRequest, WrittenAndReadBack) {
    char out[64];
    size_t length = FormatRconRequest("a b;c", "status", out, sizeof out);
    ASSERT_EQ(length, std::string(M + "rcon \"a b;c\" status").size() + 1);
    EXPECT_EQ(out[length - 1], '\0');
    RconRequest request{};
    ASSERT_TRUE(ReadRconRequest(out, length, &request));
    EXPECT_EQ(std::string(request.password, request.passwordLength), "a b;c");
    EXPECT_EQ(std::string(request.command, request.commandLength), "status");
    std::vector<char> tiny(12);  // of a size known only as it runs
    EXPECT_EQ(FormatRconRequest("pw", "status", tiny.data(), tiny.size()), 0u);
}

}  // namespace
