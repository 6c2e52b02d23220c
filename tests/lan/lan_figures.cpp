// SPDX-License-Identifier: GPL-2.0-or-later
// Loss figures on the LAN in a box: five refreshes of brisvue (headless, in
// the client's namespace) over 20 hosts with decoyd on one port, at 10 %
// random loss of the datagrams to the client and at none, through the
// broadcast address and host by host. Prints a table and checks nothing.
// Run by hand (see the README):
//   tests/lan/lanbox.sh --hosts 20 --ports 27910 -- build/tests/lan/lan_figures
// LAN_FIGURES_RETRIES=n writes "Retries n" into brisvue.cfg; without it the
// file has no such line and the program's default holds.
#include "lanbox.h"

#include "ui/clientharness.h"

#include "resources/ids.h"
#include "ui/maindlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

using namespace uitest;

namespace {

const unsigned short GamePort = 27910;
const int Refreshes = 5;
// Longer than a refresh with up to five repeats 300 ms apart takes.
const int SettleMs = 2500;

struct LossRun {
    const char* name;
    bool broadcast;
    std::string rule;  // the loss, as lanbox::SetLoss takes it
};

struct Figures {
    std::string perRefresh;  // servers listed in each refresh
    int listed = 0;          // distinct servers, summed over the refreshes
    int duplicates = 0;      // rows beyond one per server
    int requests = 0;        // requests the decoyds received
    int repeatsToAnswered = 0;
    int rowsFromRepeats = 0;
};

TEST(LanFigures, FiveRefreshesAtLossAndWithout) {
    lanbox::Lan lan;
    if (!lanbox::Inside(lan)) GTEST_SKIP() << "not inside a LAN in a box: run through tests/lan/lanbox.sh";
    testsupport::TempDir folders;
    lanbox::OwnFolders(folders.Path());
    const char* retries = getenv("LAN_FIGURES_RETRIES");
    const std::string extra = retries ? "Retries " + std::string(retries) + "\n" : "";
    const int hosts = (int)lan.hosts.size();

    const LossRun runs[] = {
        {"broadcast, 10 % random loss", true, "numgen random mod 10 == 0 drop"},
        {"host by host, 10 % random loss", false, "numgen random mod 10 == 0 drop"},
        {"broadcast, no loss", true, ""},
        {"host by host, no loss", false, ""},
    };
    printf("\n%d hosts, port %u, %d refreshes per run, %s\n", hosts, GamePort, Refreshes,
           retries ? ("Retries " + std::string(retries)).c_str() : "no Retries line (the default)");
    printf("%-32s %-16s %8s %5s %9s %18s %17s\n", "run", "per refresh", "listed", "dup", "requests",
           "repeats->answered", "rows from repeats");
    for (const LossRun& run : runs) {
        std::string error;
        ASSERT_TRUE(lanbox::SetLoss(lan, run.rule, error)) << error;
        Client client;
        Figures f;
        std::vector<std::string> targets = run.broadcast ? std::vector<std::string>{lan.broadcast} : lan.hosts;
        for (int refresh = 0; refresh < Refreshes; refresh++) {
            std::vector<int> before = lanbox::Requests(lan, GamePort);
            if (refresh == 0)
                ASSERT_EQ(client.Start(lanbox::Config(targets, {GamePort}, extra)), 0);
            else  // a refresh that starts over: what is listed is what this refresh heard
                WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
            Pump(SettleMs);
            std::vector<int> after = lanbox::Requests(lan, GamePort);
            std::vector<std::string> listed = lanbox::Listed();
            int servers = (int)std::set<std::string>(listed.begin(), listed.end()).size();
            f.perRefresh += (refresh ? " " : "") + std::to_string(servers);
            f.listed += servers;
            f.duplicates += (int)listed.size() - servers;
            for (int h = 0; h < hosts; h++) {
                int got = after[h] - before[h];
                f.requests += got;
                // Without loss every host answered its first request, so
                // whatever else it was sent was asked again of a server that
                // had answered; and each row past one per host came from a
                // repeat's answer.
                if (run.rule.empty() && !run.broadcast && got > 1) f.repeatsToAnswered += got - 1;
            }
            if (run.rule.empty()) f.rowsFromRepeats += (int)listed.size() - hosts;
        }
        EXPECT_EQ(client.Close(), 0);
        std::string listedOf = std::to_string(f.listed) + "/" + std::to_string(hosts * Refreshes);
        std::string repeats = run.rule.empty() && !run.broadcast ? std::to_string(f.repeatsToAnswered) : "-";
        std::string fromRepeats = run.rule.empty() ? std::to_string(f.rowsFromRepeats) : "-";
        printf("%-32s %-16s %8s %5d %9d %18s %17s\n", run.name, f.perRefresh.c_str(), listedOf.c_str(),
               f.duplicates, f.requests, repeats.c_str(), fromRepeats.c_str());
    }
    std::string error;
    EXPECT_TRUE(lanbox::SetLoss(lan, "", error)) << error;
}

}  // namespace
