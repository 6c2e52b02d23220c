// SPDX-License-Identifier: GPL-2.0-or-later
// The main window with masters and server lists, end to end: real decoyd
// servers named by the tests' fake master and web server on 127.0.0.1, one
// row per server whoever names it, the servers of a source that failed kept,
// the timer's refresh that asks the sources only now and then, the status
// line's texts, and a window that answers and closes while a source hangs.
// The sources' deadlines (MasterTimeout, the hold's second more, the
// close's wait, the ten minutes between askings) come on the held clock.
#include "clientharness.h"

#include "core/servertable.h"
#include "core/sources.h"
#include "core/sourcesseam.h"
#include "http/httpseam.h"
#include "protocol/masterwire.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "support/httpserver.h"
#include "support/testclock.h"
#include "core/sourcecache.h"

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace uitest;
using testsupport::FakeMaster;
using testsupport::HeldClock;
using testsupport::HttpServer;

namespace {

std::string StatusText() {
    QLabel* label = qobject_cast<QLabel*>(Control(IDC_STATUS));
    if (!label) return "(no label)";
    // A screen reader reads the label by its accessible name: it says what the line says.
    EXPECT_EQ(label->accessibleName(), label->text());
    return label->text().toStdString();
}

std::string Entry(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

// The 6-byte entry of 127.0.0.1:port.
std::string EntryBytes(unsigned short port) {
    uint32_t ip = htonl(INADDR_LOOPBACK);
    std::string bytes(reinterpret_cast<const char*>(&ip), 4);
    bytes.push_back((char)(port >> 8));
    bytes.push_back((char)(port & 0xFF));
    return bytes;
}

// Name lookups of the sources that hang until EndHungLookups.
std::atomic<bool> LookupsReleased{false};

void HangLookups() {
    LookupsReleased = false;
    SockSetNameService([](const char*) -> const char* {
        while (!LookupsReleased) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return nullptr;
    });
}

void EndHungLookups() {
    LookupsReleased = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its worker's end shows nowhere
}

// Reports of the sources posted to the window so far: the hook passes each
// on as the worker would.
std::atomic<int> ReportsPosted{0};

void CountReports() {
    ReportsPosted = 0;
    SourcesSetPostHook([](HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
        ReportsPosted++;
        return WinPostMsg(window, message, mp1, mp2);
    });
}

// Whether every record has been heard in the refresh under way: no repeat
// is due for any of them, whatever the clock says.
bool AllHeard(size_t count) {
    if ((size_t)ServerTable.Count() != count) return false;
    for (int32_t i = 0; i < ServerTable.Count(); i++)
        if (!ServerTable.At(i)->heard) return false;
    return true;
}

// The Address cells of the server list.
std::multiset<std::string> Addresses() {
    std::multiset<std::string> addresses;
    for (const auto& row : ListRows(IDC_SERVERS)) addresses.insert(row.at(3));
    return addresses;
}

class SourcesWindowTest : public testing::Test {
protected:
    void StartDecoys(int count) {
        decoys.resize((size_t)count);
        for (auto& decoy : decoys) {
            decoy = std::make_unique<Decoy>();
            ASSERT_TRUE(decoy->Start());
        }
    }
    std::vector<std::string> DecoyEntries() const {
        std::vector<std::string> entries;
        for (const auto& decoy : decoys) entries.push_back(Entry(decoy->Port()));
        return entries;
    }
    std::multiset<std::string> DecoyAddresses() const {
        auto entries = DecoyEntries();
        return {entries.begin(), entries.end()};
    }
    // A configuration of sources only, with no timer.
    static std::string Sources(const std::string& lines, const std::string& interval = "0") {
        return "; written by the test\nIntervalBroadcast " + interval + "\nMasterTimeout 2\n" + lines;
    }
    bool AllListed() {
        return PumpUntil([&] { return Addresses() == DecoyAddresses(); }, 8000);
    }
    bool RefreshEnded() {
        return PumpUntil([&] { return StatusText().find("Querying") == std::string::npos; }, 8000);
    }
    void TearDown() override {
        SockSetNameService(nullptr);
        SourcesSetPostHook(nullptr);
        HttpTrustCaBundle(nullptr);
    }

    std::vector<std::unique_ptr<Decoy>> decoys;
    Client client;
};

TEST_F(SourcesWindowTest, AMasterAloneListsEveryServerItNamesOnceWithPing) {
    StartDecoys(3);
    FakeMaster master;
    auto entries = DecoyEntries();
    entries.push_back(entries[0]);  // named twice: still one row
    std::vector<std::string> arguments = {"--per-datagram", "2"};
    arguments.insert(arguments.end(), entries.begin(), entries.end());
    ASSERT_TRUE(master.Start(arguments));
    HeldClock clock;
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\n")), 0);
    ASSERT_TRUE(AllListed());
    for (const auto& row : ListRows(IDC_SERVERS)) {
        EXPECT_EQ(row.at(0), "OSP Tourney DM");
        EXPECT_FALSE(row.at(4).empty()) << row.at(3);  // a Ping of its own, from the request
    }
    EXPECT_EQ(StatusText(), "Querying 3 servers...");  // the master still holds the end
    clock.Advance(2000);                               // its MasterTimeout
    ASSERT_TRUE(RefreshEnded());
    EXPECT_EQ(StatusText(), "3 servers, 6 players");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Text and binary lists over http, and a text list in a file.
TEST_F(SourcesWindowTest, AServerListByHttpOrFileListsEveryServerItNames) {
    StartDecoys(2);
    HttpServer web;
    ASSERT_TRUE(web.Start());
    std::string text = "# servers\r\n" + Entry(decoys[0]->Port()) + "\r\n\n; and\n" + Entry(decoys[1]->Port()) + "\n";
    web.Put("list.txt", text);
    web.Put("list.bin", EntryBytes(decoys[0]->Port()) + EntryBytes(decoys[1]->Port()));
    testsupport::TempDir files;
    std::ofstream(files.File("list.txt")) << text;
    const std::string urls[] = {web.Url("/files/list.txt"), web.Url("/files/list.bin"),
                                "file://" + files.File("list.txt")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        Client one;
        ASSERT_EQ(one.Start(Sources("ServerList " + url + "\n")), 0);
        EXPECT_TRUE(AllListed());
        EXPECT_TRUE(RefreshEnded());
        EXPECT_EQ(StatusText(), "2 servers, 4 players");
        EXPECT_EQ(one.Close(), 0);
    }
}

// A master answers the first asking only: the next refresh still lists its
// servers, and the line says it did not answer.
TEST_F(SourcesWindowTest, AMasterGoneSilentLeavesItsLastServersListed) {
    StartDecoys(2);
    FakeMaster master;
    auto arguments = DecoyEntries();
    arguments.insert(arguments.begin(), {"--answer", "1"});
    ASSERT_TRUE(master.Start(arguments));
    HeldClock clock;
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\nMasterTimeout 1\n")), 0);
    ASSERT_TRUE(AllListed());
    clock.Advance(1000);
    ASSERT_TRUE(RefreshEnded());
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return master.Queries() >= 2; }));
    // No answer in its time: its last servers are asked, and the refresh
    // ends once their requests have had their wait.
    clock.Advance(1000);
    ASSERT_TRUE(PumpUntil([&] { return AllHeard(decoys.size()); }));
    clock.Advance(300);
    ASSERT_TRUE(RefreshEnded());
    EXPECT_EQ(Addresses(), DecoyAddresses());
    EXPECT_EQ(StatusText(), "2 servers, 4 players; " + Entry(master.port) + ": no answer");
    EXPECT_GE(master.Queries(), 2);
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(SourcesWindowTest, AServerNamedByAMasterAndByAddressAndPortIsOneRow) {
    StartDecoys(1);
    FakeMaster master;
    ASSERT_TRUE(master.Start({Entry(decoys[0]->Port())}));
    std::string sources = "Master " + Entry(master.port) + "\nMasterTimeout 1\n";
    CountReports();
    HeldClock clock;
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0", sources)), 0);
    // The master's answer came and is queued before its last report.
    ASSERT_TRUE(PumpUntil([&] { return ReportsPosted.load() >= 1 && AllHeard(1); }));
    clock.Advance(1000);
    ASSERT_TRUE(RefreshEnded());
    Pump(300);
    EXPECT_EQ(Addresses(), DecoyAddresses());
    EXPECT_EQ(StatusText(), "1 server, 2 players");
    EXPECT_EQ(client.Close(), 0);
}

// Between its askings the timer's refresh queries the servers a source
// named last, without asking the source.
TEST_F(SourcesWindowTest, TheTimersRefreshAsksTheServersAgainButNotTheMaster) {
    StartDecoys(1);
    FakeMaster master;
    ASSERT_TRUE(master.Start({Entry(decoys[0]->Port())}));
    HeldClock clock;
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\nMasterTimeout 1\n", "1")), 0);
    ASSERT_TRUE(AllListed());
    clock.Advance(1000);  // the master's run is over: the first refresh may end
    ASSERT_TRUE(PumpUntil([&] { return SourcesRunning() == 0; }));
    // The timer's refreshes every second (the window's timer: real time);
    // each is let end, once its last request's wait is over on the clock,
    // before the next tick starts the next.
    ASSERT_TRUE(PumpUntil([&] {
        clock.Advance(1);
        return decoys[0]->Received() >= 3;
    }, 6000));
    EXPECT_EQ(master.Queries(), 1);
    EXPECT_TRUE(AllListed());
    // Ten minutes after it was asked, the timer's refresh asks it again.
    clock.Advance(600 * 1000 - 1000);
    EXPECT_TRUE(PumpUntil([&] { return master.Queries() == 2; }, 3000));
    clock.Advance(1000);
    // Refresh asks it again, once its run is over (a run still going is
    // not started twice).
    ASSERT_TRUE(PumpUntil([&] { return SourcesRunning() == 0; }));
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return master.Queries() == 3; }));
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(SourcesWindowTest, HttpsListsWhenTrustedAndSaysWhyWhenNot) {
    StartDecoys(1);
    HttpServer web;
    ASSERT_TRUE(web.Start());
    web.Put("list.txt", Entry(decoys[0]->Port()) + "\n");
    HttpTrustCaBundle(web.ca.c_str());
    {
        Client trusted;
        ASSERT_EQ(trusted.Start(Sources("ServerList " + web.HttpsUrl("/files/list.txt") + "\n")), 0);
        EXPECT_TRUE(AllListed());
        EXPECT_EQ(trusted.Close(), 0);
    }
    std::string url = web.UntrustedUrl("/files/list.txt");
    ASSERT_EQ(client.Start(Sources("ServerList " + url + "\n")), 0);
    ASSERT_TRUE(RefreshEnded());
    EXPECT_TRUE(Addresses().empty());
    EXPECT_EQ(StatusText(), "No server answered; " + url + ": certificate not trusted");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// What a master or a list names that can be no game server is refused and
// counted in the line; the rest still counts. A list that is not one says so.
TEST_F(SourcesWindowTest, RefusedEntriesAndBadListsAreSaidInTheStatusLine) {
    StartDecoys(1);
    FakeMaster master;
    ASSERT_TRUE(master.Start({Entry(decoys[0]->Port()), "224.0.0.1:27910", "255.255.255.255:27910",
                              "127.0.0.1:0", "--tail", "0102"}));
    HttpServer web;
    ASSERT_TRUE(web.Start());
    web.Put("junk", std::string("\x01\x02\x03\x04\x05", 5));
    std::string junk = web.Url("/files/junk");
    std::string host = "127.0.0.1:" + std::to_string(web.http);
    std::string lists;
    for (const char* path : {"/files/junk", "/big", "/loop"}) lists += "ServerList " + web.Url(path) + "\n";
    lists += "ServerList http://player:secret@" + host + "/status/404\n";
    HeldClock clock;
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\n" + lists)), 0);
    ASSERT_TRUE(AllListed());
    clock.Advance(2000);  // the master's MasterTimeout; the lists end on their own
    ASSERT_TRUE(RefreshEnded());
    EXPECT_EQ(StatusText(), "1 server, 2 players; " + Entry(master.port) +
                                ": 3 refused (port 0 1, broadcast 1, multicast 1); " + junk +
                                ": not a server list; " + web.Url("/big") + ": larger than 1 MiB; " +
                                web.Url("/loop") + ": too many redirects; http://***:***@" + host +
                                "/status/404: HTTP 404");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

TEST_F(SourcesWindowTest, WhileARefreshRunsTheLineSaysHowManyServersAreQueried) {
    StartDecoys(2);
    HttpServer web;
    ASSERT_TRUE(web.Start());
    // The list never comes: its source holds the refresh's end.
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0",
                                  "Port " + std::to_string(decoys[1]->Port()) + "\nServerList " +
                                      web.Url("/never") + "\nMasterTimeout 60\n")),
              0);
    ASSERT_TRUE(AllListed());
    Pump(400);  // past the last request's wait: only the list holds the end
    EXPECT_EQ(StatusText(), "Querying 2 servers...");
    EXPECT_EQ(client.Close(), 0);
}

// A master's name that takes for ever to look up, and a list that comes a
// byte a second: the window answers a click all the same, and a close
// gives up on the lookup after its wait. (How long the click and the close
// take: refresh_bench --close-only.)
TEST_F(SourcesWindowTest, TheWindowAnswersAndClosesAtOnceWhileSourcesHang) {
    StartDecoys(1);
    HangLookups();
    HttpServer web;
    ASSERT_TRUE(web.Start());
    HeldClock clock;
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0",
                                  "Master master.invalid\nServerList " + web.Url("/trickle") +
                                      "\nMasterTimeout 60\n")),
              0);
    ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 1; }));
    int received = decoys[0]->Received();
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return decoys[0]->Received() > received; }, 2000));
    EXPECT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 1; }, 2000));
    EXPECT_EQ(StatusText(), "Querying 1 server...");
    int64_t moved = clock.Moved();
    testsupport::AdvanceWhile([&] { EXPECT_EQ(client.Close(), 0); });
    EXPECT_GE(clock.Moved() - moved, 600);  // the close's wait, on the clock
    EndHungLookups();  // the lookup left behind ends on its own, touching nothing freed
}

// A refresh waits for a source no longer than MasterTimeout, also while its
// name lookup goes on.
TEST_F(SourcesWindowTest, ARefreshEndsAfterMasterTimeoutWhileALookupHangs) {
    StartDecoys(1);
    HangLookups();
    HeldClock clock;
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0", "Master master.invalid\nMasterTimeout 1\n")), 0);
    ASSERT_TRUE(AllListed());
    // Held a second more than the worker's own time, then let go.
    clock.Advance(2000 - 1);
    ExpireSourceHolds();
    EXPECT_EQ(std::string(SourceReason(0)), "");
    EXPECT_EQ(StatusText(), "Querying 1 server...");
    clock.Advance(1);
    EXPECT_TRUE(PumpUntil([&] { return StatusText() == "1 server, 2 players; master.invalid: no answer"; }))
        << StatusText();
    testsupport::AdvanceWhile([&] { EXPECT_EQ(client.Close(), 0); });
    EndHungLookups();
}

// A master's answer that reaches the query socket is no server.
TEST_F(SourcesWindowTest, AMastersAnswerOnTheQuerySocketIsNoRow) {
    StartDecoys(1);
    ASSERT_EQ(client.Start(Config(decoys[0]->Port())), 0);
    ASSERT_TRUE(AllListed());
    testsupport::Udp master;
    ASSERT_TRUE(master.SendTo(ClientPort(), std::string(MASTER_ANSWER, MASTER_ANSWER_LENGTH) + EntryBytes(1)));
    ASSERT_TRUE(master.SendTo(ClientPort(), "servers " + EntryBytes(2)));
    Pump(300);
    EXPECT_EQ(Addresses(), DecoyAddresses());
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
