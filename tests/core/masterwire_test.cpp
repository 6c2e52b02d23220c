// SPDX-License-Identifier: GPL-2.0-or-later
// The master's wire layout as a real peer reads it: qstat asks the tests'
// fake master and lists exactly the servers it names, with and without the
// 0xFF marker. Every server named is on 127.0.0.1, and none answers.
#include "support/httpserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using testsupport::Child;
using testsupport::FakeMaster;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at) lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST(MasterWire, QstatListsTheFakeMastersEntries) {
    std::string quakestat = testsupport::FindOnPath("quakestat");
    if (quakestat.empty()) {
        if (getenv("CI")) FAIL() << "quakestat (Debian package qstat) is missing; scripts/setup.sh installs it";
        GTEST_SKIP() << "quakestat (Debian package qstat) is not installed";
    }
    std::vector<std::string> entries;
    for (int i = 0; i < 3; i++) entries.push_back("127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()));
    for (const char* variant : {"", "--no-marker"}) {
        SCOPED_TRACE(*variant ? variant : "with the marker");
        std::vector<std::string> options = entries;
        if (*variant) options.insert(options.begin(), variant);
        FakeMaster master;
        ASSERT_TRUE(master.Start(options));

        std::string address = "127.0.0.1:" + std::to_string(master.port);
        Child qstat;
        ASSERT_TRUE(qstat.Start({quakestat, "-nocfg", "-q2m", address, "-raw", ";", "-timeout", "2"}));
        ASSERT_EQ(qstat.Wait(30000), 0) << qstat.Stderr();

        // The master's line, then one line per server it named, in its
        // order: a free port gives DOWN, or whatever may have taken it since.
        std::vector<std::string> wanted = {"Q2M;" + address + ";3"}, got;
        for (const std::string& e : entries) wanted.push_back("Q2S;" + e);
        for (const std::string& line : Lines(qstat.Stdout()))
            got.push_back(line.compare(0, 4, "Q2S;") == 0 ? line.substr(0, line.find(';', 4)) : line);
        EXPECT_EQ(got, wanted) << qstat.Stdout();
        EXPECT_EQ(master.Queries(), 1);
    }
}

}  // namespace
