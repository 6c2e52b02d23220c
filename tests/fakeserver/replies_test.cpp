// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd over the wire: which datagrams it answers, the replies byte for
// byte, and the line it logs for each datagram.
#include "decoydprocess.h"

#include <gtest/gtest.h>

using namespace decoydtest;
using testsupport::Child;
using testsupport::Udp;

namespace {

struct Exchange {
    const char* name;
    std::string request;
    std::string logged;  // the text between the quotes of the log line
    const std::string* reply;  // null: no reply
};
void PrintTo(const Exchange& row, std::ostream* os) { *os << row.name; }

const std::string LongStatus = Marker + "status" + std::string(1490, 'x');  // 1500 bytes

const Exchange Exchanges[] = {
    {"ClientQuery", StatusQuery, Marker + "status", &StatusReply},
    {"StatusInCapitals", Marker + "STATUS", Marker + "STATUS", &StatusReply},
    {"StatusWithMoreText", Marker + "status 23 more", Marker + "status 23 more", &StatusReply},
    {"StatAlone", Marker + "stat", Marker + "stat", nullptr},
    {"Info34", Marker + "info 34", Marker + "info 34", &InfoReply},
    {"Info35", Marker + "info 35", Marker + "info 35", nullptr},
    {"InfoAlone", Marker + "info", Marker + "info", nullptr},
    {"InfoLineFeed34", Marker + "info\n34", Marker + "info 34", &InfoReply},
    {"StatusWithoutMarker", "status", "status", nullptr},
    {"Empty", "", "", nullptr},
    // Only 1023 bytes are received: the text ends inside the buffer.
    {"Datagram1500Bytes", LongStatus, LongStatus.substr(0, 1023), &StatusReply},
    // Only the first line feed becomes a blank: the log goes over two lines.
    {"SeveralLineFeeds", Marker + "status\nsecond\nthird", Marker + "status second\nthird", &StatusReply},
};

class Replies : public testing::TestWithParam<Exchange> {};

// After the datagram under test an info query follows: its reply being the
// next datagram to arrive shows that the first one got none.
TEST_P(Replies, AnswersAndLogsEachDatagram) {
    const Exchange& e = GetParam();
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {std::to_string(port)}));
    Udp client;

    ASSERT_TRUE(client.SendTo(port, e.request));
    std::string received;
    if (e.reply) {
        ASSERT_TRUE(client.Receive(received, 5000));
        EXPECT_EQ(received, *e.reply);
    }
    ASSERT_TRUE(client.SendTo(port, InfoQuery));
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, InfoReply);

    std::string sentinel = LogLine(client.Port(), InfoQuery);
    ASSERT_TRUE(decoyd.WaitForStdout(sentinel, 5000)) << decoyd.Stdout();
    std::string out = decoyd.Stdout();
    size_t logStart = SocketLineEnd(out);
    ASSERT_NE(logStart, std::string::npos) << out;
    EXPECT_EQ(out.substr(logStart), LogLine(client.Port(), e.logged) + sentinel);
    EXPECT_EQ(decoyd.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Datagrams, Replies, testing::ValuesIn(Exchanges), RowName());

TEST(Replies, WireSizes) {
    EXPECT_EQ(StatusQuery.size(), 11u);
    EXPECT_EQ(StatusReply.size(), 425u);
    EXPECT_EQ(InfoReply.size(), 44u);
}

}  // namespace
