// SPDX-License-Identifier: GPL-2.0-or-later
// The internet in a box (lanbox.sh --wan) as the client sees it: every
// host's decoyd answers a status request in the round trip set for that
// host, also while nftables drops every 20th datagram to the client.
// Run through lanbox.sh --wan (ctest does); outside such a box it skips.
// WAN_TEST_MASTER_PORT names the port of the fake master that --master-cmd
// started on the master's host; it must list every host on every port, in
// the master's round trip.
#include "lanbox.h"

#include "protocol/masterwire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

const unsigned short GamePort = 27910;
// Each host's round trip is the median of this many answered exchanges, so
// that one slow turn of a busy machine does not decide it.
const size_t Exchanges = 3;

struct LossCase {
    const char* name;
    std::string rule;  // which datagrams to the client are dropped, as lanbox::SetLoss takes it
};

// By count, as the LAN tests drop theirs, so a run is repeatable.
const LossCase LossCases[] = {
    {"no loss", ""},
    {"every 20th datagram to the client dropped", "numgen inc mod 20 == 0 drop"},
};

// One master query to host:port: the round trip of its first answer in
// milliseconds (-1 when none came within timeoutMs), its entries as
// "a.b.c.d:port" in entries.
double MasterRoundTrip(const std::string& host, unsigned short port, int timeoutMs, std::vector<std::string>& entries) {
    std::string answer;
    double ms = lanbox::Exchange(host, port, MASTER_QUERY, MASTER_QUERY_LENGTH, MASTER_ANSWER, timeoutMs, &answer);
    for (size_t at = MASTER_ANSWER_LENGTH; ms >= 0 && at + MASTER_ENTRY_LENGTH <= answer.size();
         at += MASTER_ENTRY_LENGTH) {
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, answer.data() + at, address, sizeof address);
        unsigned entryPort = (unsigned char)answer[at + 4] << 8 | (unsigned char)answer[at + 5];
        entries.push_back(std::string(address) + ":" + std::to_string(entryPort));
    }
    return ms;
}

TEST(WanRoundTrips, TheMasterListsEveryServerInItsRoundTrip) {
    lanbox::Lan lan;
    const char* masterPort = getenv("WAN_TEST_MASTER_PORT");
    if (!lanbox::Inside(lan) || lan.rtts.empty() || !masterPort)
        GTEST_SKIP() << "no master in an internet in a box: run through tests/lan/lanbox.sh --wan --master-cmd";
    std::vector<std::string> entries;
    double ms = MasterRoundTrip(lan.master, (unsigned short)atoi(masterPort), 2 * lan.masterRtt + 500, entries);
    ASSERT_GE(ms, 0) << "no answer from the master";
    EXPECT_NEAR(ms, lan.masterRtt, lanbox::Tolerance(lan.masterRtt));
    std::vector<std::string> everyone = lanbox::Everyone(lan, lan.ports);
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
              std::set<std::string>(everyone.begin(), everyone.end()));
    EXPECT_EQ(entries.size(), everyone.size()) << "each once";
}

TEST(WanRoundTrips, EveryHostAnswersInItsSetRoundTrip) {
    lanbox::Lan lan;
    if (!lanbox::Inside(lan) || lan.rtts.empty())
        GTEST_SKIP() << "not inside an internet in a box: run through tests/lan/lanbox.sh --wan";
    ASSERT_EQ(lan.rtts.size(), lan.hosts.size());
    ASSERT_FALSE(lan.master.empty());
    EXPECT_EQ(std::count(lan.hosts.begin(), lan.hosts.end(), lan.master), 0) << "the master's host among the hosts";
    struct Far {
        std::string host;
        unsigned short port;
        int rtt;
    };
    std::vector<Far> far;
    for (size_t h = 0; h < lan.hosts.size(); h++) far.push_back({lan.hosts[h], GamePort, lan.rtts[h]});
    for (const LossCase& c : LossCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(lanbox::SetLoss(lan, c.rule, error)) << error;
        int lost = 0;
        for (const Far& f : far) {
            std::vector<double> got;
            // An exchange whose request or reply was lost is tried again.
            for (size_t tries = 0; got.size() < Exchanges && tries < 2 * Exchanges; tries++) {
                double ms = lanbox::StatusRoundTrip(f.host, f.port, 2 * f.rtt + 500);
                if (ms < 0)
                    lost++;
                else
                    got.push_back(ms);
            }
            ASSERT_EQ(got.size(), Exchanges) << f.host << ":" << f.port << " did not answer";
            std::sort(got.begin(), got.end());
            EXPECT_NEAR(got[Exchanges / 2], f.rtt, lanbox::Tolerance(f.rtt)) << f.host << ":" << f.port;
        }
        if (c.rule.empty())
            EXPECT_EQ(lost, 0);
        else
            EXPECT_GT(lost, 0) << "nothing was dropped";
    }
    std::string error;
    EXPECT_TRUE(lanbox::SetLoss(lan, "", error)) << error;
}

}  // namespace
