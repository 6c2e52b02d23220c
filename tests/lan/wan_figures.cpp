// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the internet in a box (lanbox.sh --wan): five refreshes of
// brisvue (headless, in the client's namespace) over its 20 hosts with a
// decoyd on each of five ports, every server named by its address and port
// in brisvue.cfg (or, with WAN_FIGURES_MASTER, only by the master that
// line names), without loss and with every 20th datagram to the client
// dropped. Prints how many of the servers each refresh listed and how many
// rows stood twice, for each host its set round trip and the Pings brisvue
// showed, and how long after the longest round trip the last row came.
// Checks nothing. Run by hand (see the README):
//   tests/lan/lanbox.sh --wan --ports "27910 27911 27912 27913 27914" -- build/tests/lan/wan_figures
// WAN_FIGURES_CONFIG holds more lines for brisvue.cfg (e.g. "Retries 3"),
// one per line; without it the program's defaults hold. WAN_FIGURES_MASTER
// ("10.77.0.250:27900", a fake master that lists every server, started by
// lanbox.sh --master-cmd) makes "Master" that brisvue.cfg's only source,
// with no Address or Port line.
#include "lanbox.h"

#include "ui/clientharness.h"

#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/maindlg.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

using namespace uitest;

namespace {

const int Refreshes = 5;
// Long enough for the farthest host's answer to the last repeat, and the
// pacing of the requests before it.
const int SettleMs = 5000;

struct LossRun {
    const char* name;
    std::string rule;  // the loss, as lanbox::SetLoss takes it
};

// By count, as the LAN tests drop theirs, so a run is repeatable.
const LossRun Runs[] = {
    {"no loss", ""},
    {"5 % loss", "numgen inc mod 20 == 0 drop"},
};

struct Figures {
    std::string perRefresh;                  // servers listed in each refresh
    int listed = 0;                          // distinct servers, summed over the refreshes
    int twice = 0;                           // rows beyond one per server
    std::string lastRowAfter;                // per refresh: ms from the longest round trip to the last row
    std::map<std::string, std::vector<int>> pings;  // each host's Pings over every port and refresh
};

// Pings of one host: lowest, median and highest, and how many are within
// 10 % + 5 ms of the set round trip.
std::string PingFigures(std::vector<int> pings, int rtt) {
    if (pings.empty()) return "none";
    std::sort(pings.begin(), pings.end());
    int within = 0;
    for (int ping : pings) within += lanbox::Within(ping, rtt);
    char text[80];
    snprintf(text, sizeof text, "%d %d %d (%d/%zu)", pings.front(), pings[pings.size() / 2], pings.back(), within,
             pings.size());
    return text;
}

TEST(WanFigures, FiveRefreshesAtLossAndWithout) {
    lanbox::Lan lan;
    if (!lanbox::Inside(lan) || lan.rtts.empty())
        GTEST_SKIP() << "not inside an internet in a box: run through tests/lan/lanbox.sh --wan";
    testsupport::TempDir folders;
    lanbox::OwnFolders(folders.Path());
    const char* extra = getenv("WAN_FIGURES_CONFIG");
    const char* master = getenv("WAN_FIGURES_MASTER");
    const std::string more = extra ? extra + std::string("\n") : "";
    const std::string config = master ? "Master " + std::string(master) + "\n" + more
                                      : lanbox::Config(lan.hosts, lan.ports, more);
    const size_t servers = lan.hosts.size() * lan.ports.size();
    const int longest = *std::max_element(lan.rtts.begin(), lan.rtts.end());

    std::map<std::string, Figures> figures;
    for (const LossRun& run : Runs) {
        std::string error;
        ASSERT_TRUE(lanbox::SetLoss(lan, run.rule, error)) << error;
        Client client;
        Figures& f = figures[run.name];
        for (int refresh = 0; refresh < Refreshes; refresh++) {
            QElapsedTimer clock;
            clock.start();
            if (refresh == 0)
                ASSERT_EQ(client.Start(config), 0);
            else  // a refresh that starts over, so that what is listed is what this one heard
                WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
            // The table is emptied as a refresh starts; each new record is a
            // row come in.
            int32_t rows = 0;
            qint64 lastRow = -1;
            PumpUntil([&] {
                if (ServerTable.Count() > rows) {
                    rows = ServerTable.Count();
                    lastRow = clock.elapsed();
                }
                return false;
            }, SettleMs);
            std::vector<std::string> listed = lanbox::Listed();
            size_t distinct = std::set<std::string>(listed.begin(), listed.end()).size();
            f.perRefresh += (refresh ? " " : "") + std::to_string(distinct);
            f.listed += (int)distinct;
            f.twice += (int)(listed.size() - distinct);
            f.lastRowAfter += (refresh ? " " : "") + (lastRow < 0 ? "-" : std::to_string(lastRow - longest));
            for (int32_t i = 0; i < ServerTable.Count() && i < (int32_t)listed.size(); i++) {
                const ServerRecord* record = ServerTable.At(i);
                if (record && record->ping >= 0) f.pings[lanbox::HostOf(listed[i])].push_back(record->ping);
            }
        }
        EXPECT_EQ(client.Close(), 0);
    }
    std::string error;
    EXPECT_TRUE(lanbox::SetLoss(lan, "", error)) << error;

    printf("\n%zu hosts x %zu ports = %zu servers named by %s, %d refreshes per run, %s\n", lan.hosts.size(),
           lan.ports.size(), servers, master ? ("the master " + std::string(master)).c_str() : "Address x Port",
           Refreshes, extra ? ("brisvue.cfg adds: " + std::string(extra)).c_str() : "brisvue's defaults");
    printf("%-10s %-24s %9s %6s  %s\n", "run", "listed per refresh", "listed", "twice",
           ("last row after the longest round trip (" + std::to_string(longest) + " ms), ms").c_str());
    for (const LossRun& run : Runs) {
        const Figures& f = figures[run.name];
        std::string listedOf = std::to_string(f.listed) + "/" + std::to_string(servers * Refreshes);
        printf("%-10s %-24s %9s %6d  %s\n", run.name, f.perRefresh.c_str(), listedOf.c_str(), f.twice,
               f.lastRowAfter.c_str());
    }
    printf("\nPings per host, lowest median highest (within 10 %% + 5 ms of the set round trip / Pings)\n");
    printf("%-12s %8s  %-26s %-26s\n", "host", "set, ms", Runs[0].name, Runs[1].name);
    for (size_t h = 0; h < lan.hosts.size(); h++) {
        const std::string& host = lan.hosts[h];
        printf("%-12s %8d  %-26s %-26s\n", host.c_str(), lan.rtts[h],
               PingFigures(figures[Runs[0].name].pings[host], lan.rtts[h]).c_str(),
               PingFigures(figures[Runs[1].name].pings[host], lan.rtts[h]).c_str());
    }
}

}  // namespace
