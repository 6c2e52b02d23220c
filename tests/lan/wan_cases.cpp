// SPDX-License-Identifier: GPL-2.0-or-later
// The internet in a box's table of cases: each box of the table is built
// by lanbox.sh --wan with its round trips and a fake master that lists its
// servers; there brisvue (headless, its servers named by that master
// alone) and qstat ask the master one after the other, three runs of each,
// without loss and with every 20th datagram to the client dropped. Prints
// one table, a row per box, loss and client: the servers listed, the Pings
// within 10 % + 5 ms of the set round trip, the farthest host's Pings, and
// how long after its start each run listed its last server. Checks nothing.
// In the IPv6 box the hosts answer on IPv6 alone: a master names no IPv6
// server, so brisvue's brisvue.cfg names every host in an Address line
// (without brackets) and every port in a Port line, and qstat, which asks
// IPv4 servers alone, has no rows there.
// Run by hand, as root (see the README):
//   build/tests/lan/wan_cases
// It runs lanbox.sh once per box with itself as the command; inside a box
// (WAN_CASES_BOX gives the box's place in the table) it runs that box's
// cases and prints their rows.
#include "lanbox.h"

#include "ui/clientharness.h"

#include "core/servertable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace uitest;

namespace {

using Clock = std::chrono::steady_clock;

const unsigned short MasterPort = 27900;
const int MasterRttMs = 50;
const int Runs = 3;
// The aim: the last server listed within the longest round trip and this
// much of the start.
const int AimBeyondLongestMs = 350;
// Longer than the master's repeats and a server's two repeats 300 ms apart
// take, beyond the farthest host's round trip.
const int SettleMs = 4000;
// After a run, until the answers to its last requests have come (or been
// refused by a closed socket): beyond the longest round trip, so that none
// of them is counted in the next run's loss.
const int QuietBeyondLongestMs = 300;

struct Box {
    const char* name;
    const char* rtts;   // lanbox.sh --rtts; empty: its own twenty hosts
    const char* ports;  // lanbox.sh --ports
    bool ipv6;          // lanbox.sh --ipv6: the hosts answer on IPv6 alone
};

const Box Boxes[] = {
    {"a far server alone among near ones: 8 hosts, 20-40 ms and 350 ms, 1 port", "20 23 26 29 32 35 40 350",
     "27910", false},
    {"20 hosts at 20-450 ms, 5 ports", "", "27910 27911 27912 27913 27914", false},
    {"IPv6: 20 hosts at 20-450 ms, 5 ports, Address lines", "", "27910 27911 27912 27913 27914", true},
};

struct Loss {
    const char* name;
    bool drops;
};

const Loss Losses[] = {
    {"none", false},
    {"5 %", true},
};

// Every 20th datagram to the client, counted afresh before each client's
// run, from a place of its own in each run (the first, the 8th, the 15th):
// both clients of a run lose the same datagrams by count, and the first
// run loses the master's answer.
const int DropFirst[Runs] = {0, 7, 14};

std::string LossRule(const Loss& loss, int run) {
    return loss.drops ? "numgen inc mod 20 == " + std::to_string(DropFirst[run]) + " drop" : "";
}

enum CLIENT { CLIENT_BRISVUE, CLIENT_QSTAT, CLIENT_COUNT };
const char* const ClientNames[CLIENT_COUNT] = {"brisvue", "qstat"};

// What one client heard in one run.
struct Heard {
    std::map<std::string, int> pings;  // "address:port" of each server listed, and its Ping
    int twice = 0;                     // rows beyond one per server
    double lastMs = -1;                // from the client's start to its last server listed
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// brisvue from its start, with config as its brisvue.cfg: the clock starts
// as StartBrisvue is called, which opens the window, whose refresh asks the
// master (or the Address lines); a row is seen as the table gains a
// record, at the loop's next look (5 ms at most). Runs until every server
// is listed (or SettleMs), then quietMs more, and reads the Pings the rows
// hold then.
Heard BrisvueRun(const std::string& config, size_t servers, int quietMs) {
    Heard heard;
    Client client;
    int32_t rows = 0;
    auto gained = [&](Clock::time_point start) {
        if (ServerTable.Count() > rows) {
            rows = ServerTable.Count();
            heard.lastMs = MsSince(start);
        }
    };
    Clock::time_point start = Clock::now();
    if (client.Start(config) != 0) {
        ADD_FAILURE() << "brisvue did not start";
        return heard;
    }
    PumpUntil([&] {
        gained(start);
        return (size_t)rows >= servers;
    }, SettleMs);
    PumpUntil([&] {
        gained(start);
        return false;
    }, quietMs);
    std::vector<std::string> listed = lanbox::Listed();
    for (int32_t i = 0; i < ServerTable.Count() && i < (int32_t)listed.size(); i++) {
        const ServerRecord* record = ServerTable.At(i);
        if (!record) continue;
        if (heard.pings.count(listed[i])) heard.twice++;
        else heard.pings[listed[i]] = record->ping;
    }
    EXPECT_EQ(client.Close(), 0);
    return heard;
}

// qstat from its start: the clock starts as its process is made; its
// output is made line-buffered (stdbuf -oL), so each server's line is read
// from the pipe as qstat writes it, and the last answered server's line
// ends its time. Its raw lines: "Q2S,address:port,name,map,max,players,
// ping,retries" for a server that answered, fewer fields for one that did
// not. Waits quietMs after it ends.
Heard QstatRun(const std::vector<std::string>& argv, int quietMs) {
    Heard heard;
    testsupport::Child qstat;
    Clock::time_point start = Clock::now();
    if (!qstat.Start(argv)) {
        ADD_FAILURE() << "qstat did not start";
        return heard;
    }
    size_t read = 0;
    for (bool ended = false; !ended;) {
        ended = qstat.Wait(0) != -1;
        std::string out = qstat.Stdout(ended ? 0 : 10);
        double now = MsSince(start);
        for (size_t end; (end = out.find('\n', read)) != std::string::npos; read = end + 1) {
            std::vector<std::string> fields;
            for (size_t at = read, comma;; at = comma + 1) {
                comma = out.find(',', at);
                if (comma == std::string::npos || comma > end) comma = end;
                fields.push_back(out.substr(at, comma - at));
                if (comma == end) break;
            }
            if (fields.size() < 8 || fields[0] != "Q2S") continue;
            if (heard.pings.count(fields[1])) heard.twice++;
            else heard.pings[fields[1]] = atoi(fields[fields.size() - 2].c_str());
            heard.lastMs = now;
        }
        if (!ended && now > 60000) {
            ADD_FAILURE() << "qstat ran for a minute";
            qstat.Kill();
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
    return heard;
}

// The Pings of one run's servers on host: "351", or "lowest-highest".
std::string PingSpan(const Heard& heard, const std::string& host) {
    std::vector<int> pings;
    for (const auto& [server, ping] : heard.pings)
        if (lanbox::HostOf(server) == host) pings.push_back(ping);
    if (pings.empty()) return "-";
    std::sort(pings.begin(), pings.end());
    if (pings.front() == pings.back()) return std::to_string(pings.front());
    return std::to_string(pings.front()) + "-" + std::to_string(pings.back());
}

// One row of the table: a box, a loss and a client over its runs.
void PrintRow(const Box& box, const lanbox::Lan& lan, const Loss& loss, CLIENT client,
              const std::vector<Heard>& runs) {
    const size_t servers = lan.hosts.size() * lan.ports.size();
    const size_t farthest = std::max_element(lan.rtts.begin(), lan.rtts.end()) - lan.rtts.begin();
    const int aim = lan.rtts[farthest] + AimBeyondLongestMs;
    std::string listed, far, last;
    int within = 0, pings = 0, met = 0, twice = 0;
    for (const Heard& heard : runs) {
        const char* gap = listed.empty() ? "" : " ";
        listed += gap + std::to_string(heard.pings.size());
        far += gap + PingSpan(heard, lan.hosts[farthest]);
        last += gap + (heard.lastMs < 0 ? std::string("-") : std::to_string((int)(heard.lastMs + 0.5)));
        twice += heard.twice;
        for (const auto& [server, ping] : heard.pings) {
            pings++;
            within += ping >= 0 && lanbox::Within(ping, lanbox::RttOf(lan, lanbox::HostOf(server)));
        }
        met += heard.pings.size() == servers && heard.lastMs >= 0 && heard.lastMs <= aim;
    }
    if (twice) listed += " (" + std::to_string(twice) + " twice)";
    printf("| %s | %s | %s | %s of %zu | %d/%d | %s (%d ms): %s | %s | %d | %d/%zu |\n", box.name, loss.name,
           ClientNames[client], listed.c_str(), servers, within, pings, lan.hosts[farthest].c_str(),
           lan.rtts[farthest], far.c_str(), last.c_str(), aim, met, runs.size());
    fflush(stdout);
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string OwnPath() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, (size_t)length) : "";
}

TEST(WanCases, RowsOfOneBox) {
    const char* place = getenv("WAN_CASES_BOX");
    if (!place) GTEST_SKIP() << "no box named: WanCases.Table runs each box's rows";
    size_t b = (size_t)atoi(place);
    ASSERT_LT(b, std::size(Boxes));
    lanbox::Lan lan;
    ASSERT_TRUE(lanbox::Inside(lan) && !lan.rtts.empty()) << "not inside an internet in a box";
    const std::string quakestat = testsupport::FindOnPath("quakestat");
    const std::string stdbuf = testsupport::FindOnPath("stdbuf");
    ASSERT_FALSE(quakestat.empty()) << "quakestat (Debian package qstat) is missing";
    ASSERT_FALSE(stdbuf.empty()) << "stdbuf (coreutils) is missing";
    testsupport::TempDir folders;
    lanbox::OwnFolders(folders.Path());
    const std::string master = lan.master + ":" + std::to_string(MasterPort);
    const std::vector<std::string> qstat = {stdbuf, "-oL", quakestat, "-nocfg", "-raw", ",", "-q2m", master};
    const size_t servers = lan.hosts.size() * lan.ports.size();
    const int quietMs = *std::max_element(lan.rtts.begin(), lan.rtts.end()) + QuietBeyondLongestMs;
    const bool ipv6 = !lan.client6.empty();
    ASSERT_EQ(ipv6, Boxes[b].ipv6);
    const std::string config = ipv6 ? lanbox::Config(lan.hosts, lan.ports) : "Master " + master + "\n";
    const int clients = ipv6 ? 1 : CLIENT_COUNT;

    for (const Loss& loss : Losses) {
        std::vector<Heard> heard[CLIENT_COUNT];
        for (int run = 0; run < Runs; run++) {
            for (int client = 0; client < clients; client++) {
                std::string error;
                ASSERT_TRUE(lanbox::SetLoss(lan, LossRule(loss, run), error)) << error;
                heard[client].push_back(client == CLIENT_BRISVUE ? BrisvueRun(config, servers, quietMs)
                                                                 : QstatRun(qstat, quietMs));
            }
        }
        for (int client = 0; client < clients; client++)
            PrintRow(Boxes[b], lan, loss, (CLIENT)client, heard[client]);
    }
    std::string error;
    EXPECT_TRUE(lanbox::SetLoss(lan, "", error)) << error;
}

TEST(WanCases, Table) {
    if (getenv("WAN_CASES_BOX")) GTEST_SKIP() << "inside a box: its rows only";
    const std::string self = OwnPath();
    ASSERT_FALSE(self.empty());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string masterCmd = "exec '" + testsupport::BuiltProgram("fakemaster") +
                                  "' --bind $LANBOX_MASTER --port " + std::to_string(MasterPort) + " $LANBOX_SERVERS";
    const std::string loadBefore = LoadAverage();
    std::vector<std::string> rows;
    for (size_t b = 0; b < std::size(Boxes); b++) {
        std::vector<std::string> argv = {LANBOX_SCRIPT, "--wan", "--master-rtt", std::to_string(MasterRttMs)};
        if (Boxes[b].ipv6) argv.push_back("--ipv6");
        if (*Boxes[b].rtts) argv.insert(argv.end(), {"--rtts", Boxes[b].rtts});
        argv.insert(argv.end(), {"--ports", Boxes[b].ports, "--decoyd", testsupport::BuiltProgram("decoyd")});
        if (!Boxes[b].ipv6) argv.insert(argv.end(), {"--master-cmd", masterCmd});  // its entries are IPv4's
        argv.insert(argv.end(), {"--", self, "--gtest_filter=WanCases.RowsOfOneBox"});
        testsupport::Child box;
        ASSERT_TRUE(box.Start(argv, {"WAN_CASES_BOX=" + std::to_string(b)}));
        int code = box.Wait(30 * 60 * 1000);
        std::string out = box.Stdout();
        if (code == 77) GTEST_SKIP() << out;
        ASSERT_EQ(code, 0) << Boxes[b].name << ":\n" << out << box.Stderr();
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            if (out.compare(at, 2, "| ") == 0) rows.push_back(out.substr(at, end - at));
    }
    printf("\nEach box's fake master on port %u of its master host, %d ms away, names every server; %d runs of "
           "each case, brisvue and then qstat in each run.\n"
           "brisvue: Master that master, brisvue.cfg's only line (Retries 2, the default), timed from the call "
           "that opens its window to its last new row.\n"
           "qstat: quakestat -nocfg -raw , -q2m that master, its output line-buffered (stdbuf -oL), timed from its "
           "start to its last answered server's line.\n"
           "5 %%: every 20th datagram to the client dropped, counted afresh before each client's run, from the 1st, "
           "8th and 15th in runs 1, 2 and 3. Aim: the longest round trip + %d ms.\n"
           "IPv6: the hosts at fd77::1 to fd77::20 answer on IPv6 alone; brisvue.cfg names each in an Address line "
           "and each port in a Port line (no master); qstat asks IPv4 servers alone and has no rows there.\n"
           "Machine: %u cores, load %s before, %s after.\n\n",
           MasterPort, MasterRttMs, Runs, AimBeyondLongestMs, std::thread::hardware_concurrency(), loadBefore.c_str(),
           LoadAverage().c_str());
    printf("| Case | Loss | Client | Listed, each run | Pings within 10 %% + 5 ms | Farthest host: Pings, each run "
           "| Last server after the start, ms, each run | Aim, ms | Aim met |\n");
    printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& row : rows) printf("%s\n", row.c_str());
}

}  // namespace
