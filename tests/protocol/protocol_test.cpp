// SPDX-License-Identifier: GPL-2.0-or-later
// The reply word a datagram begins with, as the main window dispatches on
// it: the marker and the word, ending at a line feed, a blank or the end.
#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReplyWord, IsTheMarkerAndAWholeWord) {
    struct Case {
        const char* name;
        std::string bytes;
        ReplyWord word;
    } cases[] = {
        {"a status reply", "\xff\xff\xff\xffprint\n\\hostname\\A\n", REPLY_STATUS},
        {"decoyd's info reply", std::string("\xff\xff\xff\xffinfo\nsummary\n\0", 18), REPLY_INFO},
        {"the word alone", "\xff\xff\xff\xffprint", REPLY_STATUS},
        {"a word ended by a blank", "\xff\xff\xff\xffinfo 34", REPLY_INFO},
        {"a longer word is another", "\xff\xff\xff\xffprinter\n", REPLY_UNKNOWN},
        {"a master's list", std::string("\xff\xff\xff\xffservers \x0a\x00\x00\x01\x6d\x26", 18), REPLY_SERVERS},
        {"a master's list without the marker", std::string("servers \x0a\x00\x00\x01\x6d\x26", 14), REPLY_SERVERS},
        {"a master's empty list without the marker", "servers ", REPLY_SERVERS},
        {"the bare word with no blank", "servers", REPLY_UNKNOWN},
        {"no marker", "print\n", REPLY_UNKNOWN},
        {"three marker bytes", "\xff\xff\xffprint\n", REPLY_UNKNOWN},
        {"a NUL inside the word", std::string("\xff\xff\xff\xffpr\0nt\n", 11), REPLY_UNKNOWN},
        {"empty", "", REPLY_UNKNOWN},
        {"upper case is another word", "\xff\xff\xff\xffPRINT\n", REPLY_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadReplyWord(c.bytes.data(), c.bytes.size()), c.word);
    }
}

}  // namespace
