// SPDX-License-Identifier: GPL-2.0-or-later
// The sources worker against the tests' fake master and web server on
// 127.0.0.1, with no window: a hook takes the results in place of the
// window's queue. What a master names in one or several answers, what it
// does not (an answer from another port), a silent master and its repeats,
// the last good servers kept when a source fails, lists by http and file,
// reasons with masked URLs, a run not started twice, and a close that stops
// a fetch that waits and gives up on a lookup that hangs. Every deadline is
// driven by the held test clock: no test sleeps for one.
#include "core/sources.h"
#include "core/sourcesseam.h"

#include "http/httpseam.h"
#include "kernel/clockseam.h"
#include "protocol/masterwire.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "support/httpserver.h"
#include "support/testclock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testsupport::FakeMaster;
using testsupport::HttpServer;

namespace {

struct Report {
    SOURCEKIND kind;
    int index;
    unsigned generation;
    bool final, failed;
    std::string name, reason, detail;
    std::vector<std::string> servers;
    uint32_t dropped[DROP_COUNT];
};

std::mutex ReportsLock;
std::condition_variable ReportsCame;
std::vector<Report> Reports;

BOOL TakeReport(HWND, ULONG message, MPARAM mp1, MPARAM) {
    if (message != UM_SOURCES) return FALSE;
    SOURCERESULT* result = static_cast<SOURCERESULT*>(mp1);
    Report r{result->kind, result->index, result->generation, result->final, result->failed,
             result->name, result->reason, result->detail, {}, {}};
    for (int i = 0; i < result->count; i++) {
        char text[32];
        FormatServerAddress(result->servers[i], text, sizeof text);
        r.servers.push_back(text);
    }
    memcpy(r.dropped, result->dropped, sizeof r.dropped);
    FreeSourceResult(result);
    std::lock_guard<std::mutex> guard(ReportsLock);
    Reports.push_back(r);
    ReportsCame.notify_all();
    return TRUE;
}

std::vector<std::string> AllServers(const std::vector<Report>& reports) {
    std::vector<std::string> all;
    for (const Report& r : reports) all.insert(all.end(), r.servers.begin(), r.servers.end());
    return all;
}

// Waits until the reports so far satisfy done, or timeoutMs pass; every
// report so far.
std::vector<Report> WaitForReports(const std::function<bool(const std::vector<Report>&)>& done,
                                   int timeoutMs = 10000) {
    std::unique_lock<std::mutex> guard(ReportsLock);
    ReportsCame.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return done(Reports); });
    return Reports;
}

// Waits for `finals` last reports in all.
std::vector<Report> WaitForFinals(size_t finals, int timeoutMs = 10000) {
    return WaitForReports(
        [finals](const std::vector<Report>& reports) {
            size_t n = 0;
            for (const Report& r : reports) n += r.final;
            return n >= finals;
        },
        timeoutMs);
}

// Waits for the reports to name `count` servers in all.
std::vector<Report> WaitForServers(size_t count) {
    return WaitForReports([count](const std::vector<Report>& reports) { return AllServers(reports).size() >= count; });
}

void ClearReports() {
    std::lock_guard<std::mutex> guard(ReportsLock);
    Reports.clear();
}

// Waits until the fake master has taken `count` queries (Queries waits
// 20 ms for its output): whether it took that many.
bool WaitForQueries(FakeMaster& master, int count) {
    for (int i = 0; i < 500 && master.Queries() < count; i++) {
    }
    return master.Queries() == count;
}

const Report* FinalOf(const std::vector<Report>& reports) {
    for (const Report& r : reports)
        if (r.final) return &r;
    return nullptr;
}

std::atomic<bool> LookupsHeld{false};  // every lookup hangs until the test lets go
std::atomic<int> LookupTakesMs{0};     // the clock time each lookup takes
std::atomic<int> LookupsStarted{0};
std::atomic<int> LookupsEnded{0};

// Names of the tests' own: "lan-box" is 10.1.1.1, "loop-name" 127.0.0.1,
// "v6-only" ::1 alone. A lookup can't be interrupted: it hangs while
// LookupsHeld, and moves the held clock on by LookupTakesMs.
const char* TableNames(const char* host) {
    LookupsStarted++;
    while (LookupsHeld) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DosAdvanceTestClock((int64_t)LookupTakesMs.load() * 1000000);
    const char* numeric = strcmp(host, "lan-box") == 0     ? "10.1.1.1"
                          : strcmp(host, "loop-name") == 0 ? "127.0.0.1"
                          : strcmp(host, "v6-only") == 0   ? "::1"
                                                           : nullptr;
    LookupsEnded++;
    return numeric;
}

class Sources : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) unsetenv(name);
        SourcesSetPostHook(TakeReport);
        SockSetNameService(TableNames);
        LookupsHeld = false;
        LookupTakesMs = 0;
        LookupsStarted = 0;
        LookupsEnded = 0;
        ClearReports();
    }
    void TearDown() override {
        LookupsHeld = false;
        testsupport::AdvanceWhile(StopSources);
        SourcesSetPostHook(nullptr);
        SockSetNameService(nullptr);
        HttpTrustCaBundle(nullptr);
    }
    // Starts one run of the given sources; how many started.
    int Run(std::vector<MASTERSOURCE> masters, std::vector<std::string> urls, int timeout = 2, int retries = 2) {
        std::vector<const char*> lists;
        for (const std::string& u : urls) lists.push_back(u.c_str());
        SOURCESREQUEST request{masters.data(), (int)masters.size(), lists.data(), (int)lists.size(), timeout,
                               retries};
        int started = -1;
        StartSources(nullptr, &request, &started);
        return started;
    }

    testsupport::HeldClock clock;
};

// StopSources with the clock held, so that it can only return once every
// worker has ended (its wait can't run out): whether it did within 10 s.
bool StopsWithTheClockHeld() {
    std::future<void> stopped = std::async(std::launch::async, StopSources);
    if (stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    DosAdvanceTestClock(1000000000);  // lets it give up, so the test can end
    stopped.wait();
    return false;
}

TEST_F(Sources, MasterNamesItsServersInSeveralAnswers) {
    FakeMaster master;
    // The refused entries go first, so that the datagram naming the last
    // server is the last the master sends.
    ASSERT_TRUE(master.Start({"--per-datagram", "2", "--decoy", "10.6.6.6:27910", "224.0.0.1:27910", "10.0.0.2:0",
                              "127.0.0.1:27910", "10.0.0.1:27910", "10.0.0.2:27911"}));
    ASSERT_EQ(Run({{"127.0.0.1", master.port}}, {}, 1), 1);
    EXPECT_EQ(FinalOf(WaitForServers(3)), nullptr);  // the master is listened to until its time is up
    clock.Advance(1000);
    std::vector<Report> reports = WaitForFinals(1);
    // Loopback is taken from a master that is itself on loopback; the
    // decoy from another port of its host is not read.
    EXPECT_EQ(AllServers(reports), (std::vector<std::string>{"127.0.0.1:27910", "10.0.0.1:27910", "10.0.0.2:27911"}));
    ASSERT_GE(reports.size(), 3u);  // the first answer's servers came before the end
    EXPECT_FALSE(reports[0].final);
    const Report* end = FinalOf(reports);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->failed);
    EXPECT_EQ(end->kind, SOURCE_MASTER);
    std::string name = "127.0.0.1:" + std::to_string(master.port);
    EXPECT_EQ(end->name, name);
    EXPECT_EQ(end->reason, name + ": 2 refused (port 0 1, multicast 1)");
    EXPECT_EQ(master.Queries(), 1);  // answered: not asked again
}

TEST_F(Sources, SilentMasterIsAskedAgainAndKeepsItsLastServers) {
    FakeMaster master;
    ASSERT_TRUE(master.Start({"--answer", "1", "10.0.0.1:27910"}));
    ASSERT_EQ(Run({{"127.0.0.1", master.port}}, {}, 1, 2), 1);
    WaitForServers(1);
    clock.Advance(1000);
    std::vector<Report> first = WaitForFinals(1);
    EXPECT_EQ(AllServers(first), std::vector<std::string>{"10.0.0.1:27910"});

    // The second run goes unanswered: asked again 300 ms apart on the
    // clock, twice, then its last servers when its time is up.
    ClearReports();
    ASSERT_EQ(Run({{"127.0.0.1", master.port}}, {}, 1, 2), 1);
    for (int query = 2; query <= 4; query++) {
        SCOPED_TRACE(query);
        ASSERT_TRUE(WaitForQueries(master, query));
        clock.Advance(query < 4 ? 300 : 400);
    }
    std::vector<Report> second = WaitForFinals(1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].failed);
    // What it named last is kept once, by the window's source cache, which
    // asks those servers again.
    EXPECT_TRUE(second[0].servers.empty());
    EXPECT_EQ(second[0].reason, "127.0.0.1:" + std::to_string(master.port) + ": no answer");
    EXPECT_EQ(master.Queries(), 1 + 3);
}

TEST_F(Sources, MasterAnswersARepeat) {
    FakeMaster master;
    ASSERT_TRUE(master.Start({"--ignore", "1", "--no-marker", "10.0.0.1:27910"}));
    ASSERT_EQ(Run({{"127.0.0.1", master.port}}, {}, 2, 1), 1);
    ASSERT_TRUE(WaitForQueries(master, 1));
    clock.Advance(300);
    WaitForServers(1);
    clock.Advance(2000);
    std::vector<Report> reports = WaitForFinals(1);
    EXPECT_EQ(AllServers(reports), std::vector<std::string>{"10.0.0.1:27910"});
    EXPECT_EQ(master.Queries(), 2);
}

// An answer that comes at the last moment of the master's time still
// counts; the end comes when the time is up, not before and not in real
// time (30 s here, which the test never waits).
TEST_F(Sources, MasterIsHeardUntilItsTimeIsUp) {
    testsupport::Udp master;
    ASSERT_EQ(Run({{"127.0.0.1", master.Port()}}, {}, 30, 0), 1);
    std::string query;
    unsigned short worker = 0;
    ASSERT_TRUE(master.Receive(query, 10000, &worker));
    clock.Advance(30000 - 1);
    uint32_t ip = inet_addr("10.0.0.1");
    std::string entry(reinterpret_cast<const char*>(&ip), 4);
    entry += std::string("\x6d\x06", 2);
    ASSERT_TRUE(master.SendTo(worker, std::string(MASTER_ANSWER, MASTER_ANSWER_LENGTH) + entry));
    std::vector<Report> reports = WaitForServers(1);
    EXPECT_EQ(FinalOf(reports), nullptr);
    clock.Advance(1);
    reports = WaitForFinals(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].failed);
    EXPECT_EQ(AllServers(reports), std::vector<std::string>{"10.0.0.1:27910"});
    EXPECT_FALSE(master.Receive(query, 0));  // retries 0: asked once
}

// A master found only at an IPv6 address is not asked: the master socket
// is IPv4's, as the query socket is.
TEST_F(Sources, MasterNotFoundOrOnlyAtAnIPv6Address) {
    for (const char* host : {"nowhere", "v6-only", "[::1]"}) {
        SCOPED_TRACE(host);
        {
            std::lock_guard<std::mutex> guard(ReportsLock);
            Reports.clear();
        }
        ASSERT_EQ(Run({{host, 27900}}, {}), 1);
        std::vector<Report> reports = WaitForFinals(1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].failed);
        EXPECT_EQ(reports[0].reason, std::string(host) + (host[0] == 'n' ? ": host not found" : ": IPv6 address"));
    }
}

TEST_F(Sources, Lists) {
    HttpServer web;
    ASSERT_TRUE(web.Start());
    web.Put("text", "# servers\r\n10.0.0.1\r\nlan-box:27911\r\nloop-name:27912\r\n127.0.0.1:0\r\nbad line\r\n");
    web.Put("binary", std::string("\x0a\x00\x00\x05\x6d\x06\x7f\x00\x00\x01\x6d\x06", 12));
    web.Put("junk", std::string("\x00\x01\x02\x03\xfe\xff\x7f", 7));
    testsupport::TempDir dir;
    dir.Write("list", "127.0.0.1:27913\n");
    std::string userUrl = "http://me:secret@127.0.0.1:" + std::to_string(web.http) + "/status/404";
    std::string shownUserUrl = "http://***:***@127.0.0.1:" + std::to_string(web.http) + "/status/404";
    // A port bound and not listening refuses the connection.
    int closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t boundLength = sizeof bound;
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
    std::string closedUrl = "http://127.0.0.1:" + std::to_string(ntohs(bound.sin_port)) + "/list";
    struct {
        const char* name;
        std::string url;
        std::vector<std::string> servers;
        std::string shown;   // the source's name
        std::string reason;  // after the name and ": "
        bool failed;
        const char* detail = "";  // a part of libcurl's text beside the reason, or "" for none
    } cases[] = {
        {"text over http, names looked up", web.Url("/files/text"),
         {"10.0.0.1:27910", "10.1.1.1:27911", "127.0.0.1:27912"}, web.Url("/files/text"),
         "2 refused (bad line 1, port 0 1)", false},
        {"binary over https", web.HttpsUrl("/files/binary"), {"10.0.0.5:27910", "127.0.0.1:27910"},
         web.HttpsUrl("/files/binary"), "", false},
        {"a file", "file://" + dir.File("list"), {"127.0.0.1:27913"}, "file://" + dir.File("list"), "", false},
        {"missing, its secrets masked", userUrl, {}, shownUserUrl, "HTTP 404", true},
        {"not trusted", web.UntrustedUrl("/files/text"), {}, web.UntrustedUrl("/files/text"),
         "certificate not trusted", true, "certificate"},
        {"missing file", web.Url("/files/none"), {}, web.Url("/files/none"), "HTTP 404", true},
        {"binary junk", web.Url("/files/junk"), {}, web.Url("/files/junk"), "not a server list", true},
        {"too large", web.Url("/big"), {}, web.Url("/big"), "larger than 1 MiB", true, "exceeded"},
        {"a folder", "file://" + dir.Path(), {}, "file://" + dir.Path(), "a folder, not a file", true},
        {"a redirect to a file", web.Url("/to-file"), {}, web.Url("/to-file"),
         "refused a redirect to file:///etc/hostname", true, "not supported"},
        {"a header too large", web.Url("/big-header"), {}, web.Url("/big-header"), "a header too large",
         true, "memory"},
        {"nobody listening", closedUrl, {}, closedUrl, "can't connect", true, "onnect"},
    };
    HttpTrustCaBundle(web.ca.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearReports();
        ASSERT_EQ(Run({}, {c.url}), 1);
        std::vector<Report> reports = WaitForFinals(1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, SOURCE_LIST);
        EXPECT_EQ(reports[0].servers, c.servers);
        EXPECT_EQ(reports[0].name, c.shown);
        EXPECT_EQ(reports[0].reason, c.reason.empty() ? "" : c.shown + ": " + c.reason);
        EXPECT_EQ(reports[0].failed, c.failed);
        if (c.detail[0]) EXPECT_NE(reports[0].detail.find(c.detail), std::string::npos) << reports[0].detail;
        else EXPECT_EQ(reports[0].detail, "");
    }
    close(closed);
}

// Each lookup takes 600 ms of the list's 1 s: the third name is not
// looked up, as the time is up.
TEST_F(Sources, AListsNamesAreLookedUpUntilItsTimeIsUp) {
    HttpServer web;
    ASSERT_TRUE(web.Start());
    web.Put("names", "lan-box:27911\nloop-name:27912\nlan-box:27913\n");
    LookupTakesMs = 600;
    ASSERT_EQ(Run({}, {web.Url("/files/names")}, 1), 1);
    std::vector<Report> reports = WaitForFinals(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].servers, (std::vector<std::string>{"10.1.1.1:27911", "127.0.0.1:27912"}));
    EXPECT_EQ(reports[0].reason, web.Url("/files/names") + ": 1 refused (host not found 1)");
    EXPECT_EQ(LookupsEnded.load(), 2);
}

TEST_F(Sources, ListNamingNothingSaysSo) {
    HttpServer web;
    ASSERT_TRUE(web.Start());
    web.Put("comments", "# nothing yet\n");
    ASSERT_EQ(Run({}, {web.Url("/files/comments")}), 1);
    std::vector<Report> reports = WaitForFinals(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, web.Url("/files/comments") + ": no servers");
    EXPECT_FALSE(reports[0].failed);
}

TEST_F(Sources, ARunningFetchIsNotStartedTwiceAndCloseStopsIt) {
    HttpServer web;
    ASSERT_TRUE(web.Start());
    FakeMaster master;
    ASSERT_TRUE(master.Start({"--silent"}));
    std::vector<MASTERSOURCE> masters = {{"127.0.0.1", master.port}};
    ASSERT_EQ(Run(masters, {web.Url("/never"), web.Url("/trickle")}, 30), 3);
    // Nothing tells when a fetch has reached the server: a moment for the
    // stop to find them under way rather than connecting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Run(masters, {web.Url("/never"), web.Url("/trickle")}, 30), 0);
    EXPECT_EQ(SourcesRunning(), 3);

    // Each one sees its stop flag and ends: the close's wait never runs out.
    EXPECT_TRUE(StopsWithTheClockHeld());
    EXPECT_EQ(WaitForFinals(1, 0).size(), 0u);  // a stopped source reports nothing
}

// The close waits its 600 ms on the clock for a lookup that hangs, then
// gives up on it.
TEST_F(Sources, CloseDuringAHungLookupLeavesItToFinish) {
    LookupsHeld = true;
    ASSERT_EQ(Run({{"lan-box", 27900}}, {}, 5), 1);
    // The worker may be slow to start on a busy machine: up to 5 s.
    for (int i = 0; i < 5000 && LookupsStarted.load() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(LookupsStarted.load(), 1);
    int64_t before = clock.Moved();
    testsupport::AdvanceWhile(StopSources);
    EXPECT_GE(clock.Moved() - before, 600);
    EXPECT_EQ(LookupsEnded.load(), 0);
    // The lookup returns later, to a source that was stopped: it reports
    // nothing and frees its own (the sanitizers watch it).
    LookupsHeld = false;
    for (int i = 0; i < 1000 && LookupsEnded.load() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(LookupsEnded.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its last steps after the lookup show nowhere
    EXPECT_EQ(WaitForFinals(1, 0).size(), 0u);
}

}  // namespace
