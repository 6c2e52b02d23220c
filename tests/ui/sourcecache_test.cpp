// SPDX-License-Identifier: GPL-2.0-or-later
// The main window with masters and server lists, end to end: real decoyd
// servers named by the tests' fake master and web server on 127.0.0.1, one
// row per server whoever names it, the servers of a source that failed kept,
// the timer's refresh that asks the sources only now and then, the status
// line's texts, and a window that answers and closes at once while a source
// hangs.
#include "clientharness.h"

#include "core/sources.h"
#include "core/sourcesseam.h"
#include "http/httpseam.h"
#include "protocol/masterwire.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "support/httpserver.h"

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace uitest;
using testsupport::FakeMaster;
using testsupport::HttpServer;

namespace {

using Clock = std::chrono::steady_clock;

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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\n")), 0);
    ASSERT_TRUE(AllListed());
    for (const auto& row : ListRows(IDC_SERVERS)) {
        EXPECT_EQ(row.at(0), "OSP Tourney DM");
        EXPECT_FALSE(row.at(4).empty()) << row.at(3);  // a Ping of its own, from the request
    }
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
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\nMasterTimeout 1\n")), 0);
    ASSERT_TRUE(AllListed());
    ASSERT_TRUE(RefreshEnded());
    int received = decoys[0]->Received();
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return decoys[0]->Received() > received; }));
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
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0", sources)), 0);
    ASSERT_TRUE(PumpUntil([&] { return master.Queries() >= 1; }));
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
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\nMasterTimeout 1\n", "1")), 0);
    ASSERT_TRUE(AllListed());
    ASSERT_TRUE(PumpUntil([&] { return decoys[0]->Received() >= 3; }, 6000));
    EXPECT_EQ(master.Queries(), 1);
    EXPECT_TRUE(AllListed());
    // Refresh asks it again, once its first run is over (a run still
    // going is not started twice).
    ASSERT_TRUE(PumpUntil([&] { return SourcesRunning() == 0; }));
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return master.Queries() == 2; }));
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
    ASSERT_EQ(client.Start(Sources("Master " + Entry(master.port) + "\n" + lists)), 0);
    ASSERT_TRUE(AllListed());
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
    Pump(400);
    EXPECT_EQ(StatusText(), "Querying 2 servers...");
    auto start = Clock::now();
    EXPECT_EQ(client.Close(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

// A master's name that takes for ever to look up, and a list that comes a
// byte a second: the window answers a click at once all the same, and a
// close ends within a second.
TEST_F(SourcesWindowTest, TheWindowAnswersAndClosesAtOnceWhileSourcesHang) {
    StartDecoys(1);
    HangLookups();
    HttpServer web;
    ASSERT_TRUE(web.Start());
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0",
                                  "Master master.invalid\nServerList " + web.Url("/trickle") +
                                      "\nMasterTimeout 60\n")),
              0);
    ASSERT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 1; }));
    int received = decoys[0]->Received();
    auto clicked = Clock::now();
    QTest::mouseClick(Control(IDC_REFRESH), Qt::LeftButton);
    EXPECT_LT(Clock::now() - clicked, std::chrono::milliseconds(500));
    EXPECT_TRUE(PumpUntil([&] { return decoys[0]->Received() > received; }, 2000));
    EXPECT_TRUE(PumpUntil([&] { return ListRows(IDC_SERVERS).size() == 1; }, 2000));
    EXPECT_EQ(StatusText(), "Querying 1 server...");
    auto start = Clock::now();
    EXPECT_EQ(client.Close(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EndHungLookups();  // the lookup left behind ends on its own, touching nothing freed
}

// A refresh waits for a source no longer than MasterTimeout, also while its
// name lookup goes on.
TEST_F(SourcesWindowTest, ARefreshEndsAfterMasterTimeoutWhileALookupHangs) {
    StartDecoys(1);
    HangLookups();
    ASSERT_EQ(client.Start(Config(decoys[0]->Port(), 1, "0", "Master master.invalid\nMasterTimeout 1\n")), 0);
    ASSERT_TRUE(AllListed());
    EXPECT_TRUE(PumpUntil([&] { return StatusText() == "1 server, 2 players; master.invalid: no answer"; }, 6000))
        << StatusText();
    EXPECT_EQ(client.Close(), 0);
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
