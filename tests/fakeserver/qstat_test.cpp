// SPDX-License-Identifier: GPL-2.0-or-later
// qstat, a real query tool, reads decoyd as a Quake II server.
#include "decoydprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace decoydtest;
using testsupport::Child;

namespace {

// Empty parts between separators are kept, but a separator at the very end adds none: "a;b;" gives
// two parts, so the output's last line feed makes no extra line.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

TEST(Qstat, ReportsTheServerItsVariablesAndPlayers) {
    std::string quakestat = testsupport::FindOnPath("quakestat");
    if (quakestat.empty()) {
        // Where CI is set a missing tool fails the test, so that it can't go unnoticed there;
        // elsewhere the test is skipped. FAIL returns, so the skip is reached only without CI.
        if (getenv("CI")) FAIL() << "quakestat (Debian package qstat) is missing; scripts/setup.sh installs it";
        GTEST_SKIP() << "quakestat (Debian package qstat) is not installed";
    }
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {std::to_string(port)}));

    std::string address = "127.0.0.1:" + std::to_string(port);
    Child qstat;
    // qstat's own timeout of 10 seconds is shorter than the 30 waited for it, so an unanswered
    // query ends in qstat's report and not in a hung test.
    ASSERT_TRUE(qstat.Start({quakestat, "-nocfg", "-q2s", address, "-R", "-P", "-raw", ";", "-timeout", "10"}));
    ASSERT_EQ(qstat.Wait(30000), 0) << qstat.Stderr();

    // Raw output: the server, its variables, one line per player. qstat
    // shows hostname, mapname and maxclients in the server line only.
    std::vector<std::string> lines = Split(qstat.Stdout(), '\n');
    // Fatal, because lines[3] is read below; the same holds for server[5] and the next size check.
    ASSERT_GE(lines.size(), 4u) << qstat.Stdout();
    std::vector<std::string> server = Split(lines[0], ';');
    ASSERT_GE(server.size(), 6u) << lines[0];
    EXPECT_EQ(server[0], "Q2S");
    EXPECT_EQ(server[1], address);
    EXPECT_EQ(server[2], "OSP Tourney DM");
    EXPECT_EQ(server[3], "q4dm25");
    EXPECT_EQ(server[4], "255");  // maximum players
    // StatusReply states no player count: 2 matches its two player lines, whereas the text of
    // InfoReply says 232.
    EXPECT_EQ(server[5], "2");    // players
    EXPECT_EQ(lines[1],
              "ngWorldStats_Status=<<< Disabled >>>;Score_B=WARMUP;Score_A=WARMUP;match_info=None;"
              "match_type=TeamPlay;time_remaining=WARMUP;gamedate=Jul  1 1999;"
              "gamename=OSP Tourney DM v(2.5);port=27910;protocol=34;cheats=0;timelimit=20;"
              "fraglimit=0;dmflags=1072;deathmatch=1;version=3.20 x86 Oct 16 1998 OS/2 RELEASE;"
              "gamedir=tourney;game=tourney");
    // The reply's line is 10 22 "Tervo", score and ping first; qstat puts the name in front and
    // drops the quotes.
    EXPECT_EQ(lines[2], "Tervo;10;22");
    EXPECT_EQ(lines[3], "Lucky;-1;50");

    // decoyd logged qstat's query.
    EXPECT_NE(decoyd.Stdout().find("127.0.0.1 ("), std::string::npos);
}

}  // namespace
