// SPDX-License-Identifier: GPL-2.0-or-later
// brisvue on a LAN in a box: the whole program headless in the client's
// namespace, real decoyds on every host, the LAN's own broadcast address,
// and datagrams to the client dropped by nftables where a test says so.
// Run through lanbox.sh (ctest does); outside a box every test skips.
#include "lanbox.h"

#include "ui/clientharness.h"
#include "ui/fakegame.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace uitest;

namespace {

const std::string FakeGame = FAKEGAME_PATH;
const unsigned short GamePort = 27910;
const unsigned short SecondPort = 27911;

// Longer than the repeats of a refresh take (up to three rounds, 300 ms
// apart), so that whatever their answers would add has arrived.
const int RepeatsSettleMs = 1500;

// What the tests of this file share: the box, a client with folders of its
// own, and a check of the decoyds' logs.
class LanTest : public testing::Test {
protected:
    void SetUp() override {
        if (!lanbox::Inside(lan)) GTEST_SKIP() << "not inside a LAN in a box: run through tests/lan/lanbox.sh";
        lanbox::OwnFolders(folders.Path());
    }
    void TearDown() override {
        std::string error;
        if (!lan.hosts.empty()) {
            EXPECT_TRUE(lanbox::SetLoss(lan, "", error)) << error;
        }
    }

    // Starts brisvue with config; the first refresh goes out at once.
    bool Start(const std::string& config) {
        int result = client.Start(config);
        EXPECT_EQ(result, 0) << "brisvue did not start: " << (Boxes().empty() ? "" : Boxes().front().text);
        return result == 0;
    }

    // Waits for rows rows, then as long as the repeats take, and gives what
    // ServerTable then holds; a failure names what was listed.
    std::vector<std::string> ListedAfterRepeats(size_t rows) {
        PumpUntil([&] { return ListRows(IDC_SERVERS).size() >= rows; }, 10000);
        Pump(RepeatsSettleMs);
        EXPECT_EQ(ListRows(IDC_SERVERS).size(), (size_t)ServerTable.Count()) << "a server without its row";
        return lanbox::Listed();
    }

    void Loss(const std::string& rule) {
        std::string error;
        ASSERT_TRUE(lanbox::SetLoss(lan, rule, error)) << error;
    }

    // Requests each decoyd on port got, counted since Mark.
    void Mark(unsigned short port) { before = lanbox::Requests(lan, port); }
    std::vector<int> RequestsSinceMark(unsigned short port) {
        std::vector<int> now = lanbox::Requests(lan, port);
        for (size_t i = 0; i < now.size() && i < before.size(); i++) now[i] -= before[i];
        return now;
    }

    lanbox::Lan lan;
    testsupport::TempDir folders;
    Client client;
    std::vector<int> before;
};

std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// How often each entry stands in list.
std::map<std::string, int> Counts(const std::vector<std::string>& list) {
    std::map<std::string, int> counts;
    for (const std::string& entry : list) counts[entry]++;
    return counts;
}

class LanListing : public LanTest {};

// Through the broadcast address or host by host, 20 hosts with a server on
// each of two ports give 40 rows, each server once; what the repeats bring
// back adds nothing.
TEST_F(LanListing, EveryServerOfEveryHostOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {"broadcast", {lan.broadcast}},
        {"host by host", lan.hosts},
    };
    const std::vector<unsigned short> ports = {GamePort, SecondPort};
    const std::vector<std::string> everyone = Sorted(lanbox::Everyone(lan, ports));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mark(GamePort);
        ASSERT_TRUE(Start(lanbox::Config(c.addresses, ports)));
        EXPECT_EQ(Sorted(ListedAfterRepeats(everyone.size())), everyone);
        for (const std::vector<std::string>& row : ListRows(IDC_SERVERS)) EXPECT_EQ(row.at(0), "OSP Tourney DM");
        if (c.addresses.size() > 1) {
            // Every server answered: none was asked again.
            EXPECT_EQ(RequestsSinceMark(GamePort), std::vector<int>(lan.hosts.size(), 1));
        }
        EXPECT_EQ(client.Close(), 0);
    }
}

// A server reached through the broadcast address and its own address
// answers twice and stands once, as every other server does.
TEST_F(LanListing, BroadcastAndAHostsOwnAddressListItOnce) {
    const std::string twice = lan.hosts.at(6) + ":" + std::to_string(GamePort);
    Mark(GamePort);
    ASSERT_TRUE(Start(lanbox::Config({lan.broadcast, lan.hosts.at(6)}, {GamePort})));
    std::map<std::string, int> counts = Counts(ListedAfterRepeats(lan.hosts.size()));
    EXPECT_GE(RequestsSinceMark(GamePort).at(6), 2) << "asked through both";
    for (const std::string& server : lanbox::Everyone(lan, {GamePort})) EXPECT_EQ(counts[server], 1) << server;
    EXPECT_EQ(counts.size(), lan.hosts.size());
    EXPECT_EQ(client.Close(), 0);
}

class LanConnect : public LanTest {};

// Connect joins a server found through the broadcast address at the address
// its answer came from, with its port unless that is the game's own.
TEST_F(LanConnect, JoinsTheServerAtItsOwnAddress) {
    testsupport::TempDir records;
    setenv("FAKEGAME_RECORD", records.Path().c_str(), 1);
    const std::vector<unsigned short> ports = {GamePort, SecondPort};
    ASSERT_TRUE(Start(lanbox::Config({lan.broadcast}, ports, "Quake2Fullpath " + FakeGame + "\n")));
    std::vector<std::string> listed = ListedAfterRepeats(lan.hosts.size() * ports.size());
    struct Case {
        std::string server;  // as Listed gives it
        std::string joined;  // what the game is told to join
    };
    const Case cases[] = {
        {lan.hosts.at(4) + ":27910", lan.hosts.at(4)},
        {lan.hosts.at(16) + ":27911", lan.hosts.at(16) + ":27911"},
    };
    size_t runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        auto at = std::find(listed.begin(), listed.end(), c.server);
        ASSERT_NE(at, listed.end());
        int32_t index = (int32_t)(at - listed.begin());
        // Rows stand in the order the answers came, as ServerTable does.
        ClickRow(IDC_SERVERS, index);
        ASSERT_EQ(SelectedIndex(), index);
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_CONNECT), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        std::vector<fakegame::Run> started = fakegame::WaitForRuns(records.Path(), ++runs);
        ASSERT_EQ(started.size(), runs);
        EXPECT_EQ(started.back().args, (std::vector<std::string>{FakeGame, "+connect", c.joined}));
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
    unsetenv("FAKEGAME_RECORD");
}

struct LossCase {
    const char* name;
    bool broadcast;    // the broadcast address, or every host's own
    std::string rule;  // which datagrams to the client are dropped
};

class LanLoss : public LanTest {
protected:
    std::vector<std::string> Targets(const LossCase& c) const {
        return c.broadcast ? std::vector<std::string>{lan.broadcast} : lan.hosts;
    }
};

// Dropping answers by count (numgen inc) keeps every run the same: with the
// hosts asked one by one, every tenth datagram to the client. Through the
// broadcast address every host answers every repeat, in whatever order the
// hosts run; so that no server can lose every round by where it stands,
// the two drops fall on the first round (the 1st and 11th of every 40).
const LossCase LossCases[] = {
    {"host by host, every tenth answer dropped", false, "numgen inc mod 10 == 0 drop"},
    {"broadcast, two answers of the first round dropped", true, "numgen inc mod 40 vmap { 0 : drop, 10 : drop }"},
};

// The repeats ask again for what did not answer: one refresh lists every
// server, once, and a server is asked at most 1 + Retries (2) times.
TEST_F(LanLoss, EveryServerListedOnceWithinOneRefresh) {
    const std::vector<std::string> everyone = Sorted(lanbox::Everyone(lan, {GamePort}));
    for (const LossCase& c : LossCases) {
        SCOPED_TRACE(c.name);
        Loss(c.rule);
        Mark(GamePort);
        ASSERT_TRUE(Start(lanbox::Config(Targets(c), {GamePort})));
        EXPECT_EQ(Sorted(ListedAfterRepeats(everyone.size())), everyone)
            << "requests per host: " << testing::PrintToString(RequestsSinceMark(GamePort));
        std::vector<int> requests = RequestsSinceMark(GamePort);
        for (size_t i = 0; i < requests.size(); i++) EXPECT_LE(requests[i], 3) << lan.hosts[i];
        EXPECT_EQ(client.Close(), 0);
    }
}

// With Retries 0 a refresh sends one request to each target and what is
// lost stays lost: two of the 20 servers are missing.
TEST_F(LanLoss, WithoutRepeatsLossesShow) {
    for (const LossCase& c : LossCases) {
        SCOPED_TRACE(c.name);
        Loss(c.rule);
        Mark(GamePort);
        ASSERT_TRUE(Start(lanbox::Config(Targets(c), {GamePort}, "Retries 0\n")));
        std::vector<std::string> listed = ListedAfterRepeats(lan.hosts.size() - 2);
        EXPECT_EQ(listed.size(), lan.hosts.size() - 2);
        EXPECT_EQ(Counts(listed).size(), listed.size()) << "a server listed twice";
        EXPECT_EQ(RequestsSinceMark(GamePort), std::vector<int>(lan.hosts.size(), 1));
        EXPECT_EQ(client.Close(), 0);
    }
}

// An internet in a box whose hosts answer on IPv6 alone (lanbox.sh --wan
// --ipv6): named by bare IPv6 Address lines, every server of every host is
// listed once, as "[v6]:port", with a Ping within 10 % + 5 ms of its host's
// round trip, the far ones beyond the 300 ms repeat too.
class LanIPv6 : public LanTest {};

TEST_F(LanIPv6, EveryHostIsListedOnceInItsRoundTrip) {
    if (lan.client6.empty()) GTEST_SKIP() << "not inside an IPv6 box: run through tests/lan/lanbox.sh --wan --ipv6";
    ASSERT_EQ(lan.rtts.size(), lan.hosts.size());
    const std::vector<std::string> everyone = Sorted(lanbox::Everyone(lan, lan.ports));
    int longest = *std::max_element(lan.rtts.begin(), lan.rtts.end());
    ASSERT_TRUE(Start(lanbox::Config(lan.hosts, lan.ports)));
    PumpUntil([&] { return (size_t)ServerTable.Count() >= everyone.size(); }, 10000);
    Pump(longest + RepeatsSettleMs);
    EXPECT_EQ(Sorted(lanbox::Listed()), everyone);
    std::vector<std::string> listed = lanbox::Listed();
    for (int32_t i = 0; i < ServerTable.Count() && i < (int32_t)listed.size(); i++) {
        int rtt = lanbox::RttOf(lan, lanbox::HostOf(listed[i]));
        EXPECT_TRUE(lanbox::Within(ServerTable.At(i)->ping, rtt)) << listed[i] << ": " << ServerTable.At(i)->ping
                                                                  << " ms, set " << rtt << " ms";
    }
    for (const std::vector<std::string>& row : ListRows(IDC_SERVERS)) EXPECT_EQ(row.at(0), "OSP Tourney DM");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
