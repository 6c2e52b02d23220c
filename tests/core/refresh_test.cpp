// SPDX-License-Identifier: GPL-2.0-or-later
// A refresh on real loopback sockets: its targets in order, one request each,
// the failed ones' boxes, the slices and slots, the repeats, one row per
// address and port, targets added late, and the end of the refresh.
#include "transportfixture.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "kernel/threadseam.h"
#include "resources/ids.h"
#include "sockets/sockets.h"
#include "sockets/sockseam.h"
#include "support/testclock.h"
#include "window/pmtest.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace transporttest;
using testsupport::Udp;

// Three ports, an address named twice: the targets are a set, asked port
// by port, each the same 11 bytes, each delivered once.
TEST_F(Transport, ARefreshAsksEveryAddressAndPortOncePortsFirst) {
    Udp first, second, third;
    Configure({first.Port(), second.Port(), third.Port()}, {"127.0.0.1", "127.0.0.1"});
    ASSERT_EQ(OpenQuerySocket(), 1);
    SockRecordSends(true);
    RefreshServers();

    const unsigned short expectedPorts[] = {first.Port(), second.Port(), third.Port()};
    ASSERT_EQ(SockSentCount(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("request " + std::to_string(i));
        SOCKSENT sent;
        ASSERT_TRUE(SockSentAt(i, &sent));
        EXPECT_EQ(sent.address, INADDR_LOOPBACK);
        EXPECT_EQ(sent.port, expectedPorts[i]);
        ASSERT_EQ(sent.length, 11);
        EXPECT_EQ(std::string((const char*)sent.bytes, 11), StatusRequest);
    }
    for (Udp* responder : {&first, &second, &third}) {
        std::string bytes;
        unsigned short from = 0;
        ASSERT_TRUE(responder->Receive(bytes, 5000, &from));
        EXPECT_EQ(bytes, StatusRequest);
        EXPECT_EQ(from, LocalPort(QuerySocket));
        EXPECT_FALSE(responder->Receive(bytes, 20)) << "asked once";
    }
    EXPECT_TRUE(Boxes.empty());
}

// A refresh keeps the records of the one before, none of them heard yet,
// and its end carries its own number.
TEST_F(Transport, ARefreshKeepsTheTableWithNoneHeardAndItsEndCarriesItsNumber) {
    Udp responder;
    Configure({responder.Port()}, {"127.0.0.1"});
    ASSERT_EQ(OpenQuerySocket(), 1);
    for (int i = 0; i < 3; i++)
        AddServer(StatusReply.data(), StatusReply.size(), ServerAddressV4(htonl(INADDR_LOOPBACK), htons((uint16_t)(1 + i))), -1);
    ASSERT_EQ(ServerTable.Count(), 3);
    SockRecordSends(true);
    ULONG before = CurrentRefresh();
    RefreshServers();
    EXPECT_EQ(CurrentRefresh(), before + 1);
    EXPECT_EQ(ServerTable.Count(), 3);
    for (int32_t i = 0; i < ServerTable.Count(); i++) EXPECT_EQ(ServerTable.At(i)->heard, 0) << i;
    EXPECT_EQ(SockSentCount(), 1);
}

TEST_F(Transport, EachFailedRequestShowsBadHostLookupAndTheOthersStillGoOut) {
    struct Case {
        const char* name;
        int skip;
        int count;
        std::vector<int> sentIndexes;  // of the six requests, one per port
    } cases[] = {
        {"the second request", 1, 1, {0, 2, 3, 4, 5}},
        {"the first two", 0, 2, {2, 3, 4, 5}},
        {"the last one", 5, 1, {0, 1, 2, 3, 4}},
        {"every request", 0, 6, {}},
    };
    std::vector<Udp> servers(6);
    std::vector<unsigned short> ports;
    for (Udp& server : servers) ports.push_back(server.Port());
    Configure(ports, {"127.0.0.1"});
    ASSERT_EQ(OpenQuerySocket(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        SockRecordSends(true);
        SockFailNext(SOCKSEAM_SENDTO, 22, c.count, c.skip);
        RefreshServers();
        SockResetSeams();

        EXPECT_EQ(Boxes, std::vector<std::string>((size_t)c.count, "Error: Bad host lookup."));
        ASSERT_EQ(SockSentCount(), (int)c.sentIndexes.size());
        std::vector<int> perPort(6, 0);
        for (size_t i = 0; i < c.sentIndexes.size(); i++) {
            SOCKSENT sent;
            ASSERT_TRUE(SockSentAt((int)i, &sent));
            EXPECT_EQ(sent.port, ports[c.sentIndexes[i]]) << "request " << c.sentIndexes[i];
            perPort[c.sentIndexes[i]]++;
        }
        for (int p = 0; p < 6; p++) {
            std::string bytes;
            for (int i = 0; i < perPort[p]; i++) EXPECT_TRUE(servers[p].Receive(bytes, 5000));
            EXPECT_FALSE(servers[p].Receive(bytes, 20)) << "no more than were sent";
        }
    }
}

// Every one of a few hundred servers is listed once, with its round trip,
// also with the receive buffer of a stock system.
TEST_F(Transport, ARefreshOfHundredsOfServersListsEveryOne) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(600));
    for (int cap : {0, 212992}) {
        SCOPED_TRACE(cap ? "receive buffer capped" : "receive buffer as granted");
        SockCapReceiveBuffer(cap);
        Configure(servers.ports, {"127.0.0.1"});
        Listing = true;
        OpenAndReceive();
        Rows.clear();
        RefreshServers();
        int wanted = 600;
        EXPECT_TRUE(WinPumpUntil(TableHolds, &wanted, 20000));
        Pump(100);
        ASSERT_EQ(ServerTable.Count(), 600);
        EXPECT_EQ(Rows.size(), 600u);
        EXPECT_EQ(DroppedDatagrams(), 0u);
        std::vector<bool> seen(65536, false);
        for (int32_t i = 0; i < ServerTable.Count(); i++) {
            const ServerRecord* record = ServerTable.At(i);
            EXPECT_FALSE(seen[ntohs(record->address.port)]) << "port " << ntohs(record->address.port) << " twice";
            seen[ntohs(record->address.port)] = true;
            EXPECT_GE(record->ping, 0) << "an answer to a request of this refresh";
            EXPECT_LT(record->ping, 5000);
        }
        EXPECT_EQ(StopReceiver(), 1);
        receiving = false;
        CloseTransport();
        ServerTable.Clear();
        SockCapReceiveBuffer(0);
    }
}

// The first rows are listed while only the first slice is out.
int SentAtFirstRow = -1;
TEST_F(Transport, TheFirstRowsComeBeforeTheSecondSlice) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(300));
    Configure(servers.ports, {"127.0.0.1"});
    Listing = true;
    OpenAndReceive();
    SentAtFirstRow = -1;
    OnRow = [] {
        if (SentAtFirstRow < 0) SentAtFirstRow = SockSentCount();
    };
    SockRecordSends(true);
    RefreshServers();
    int firstSlice = SockSentCount();
    int wanted = 300;
    EXPECT_TRUE(WinPumpUntil(TableHolds, &wanted, 20000));
    EXPECT_EQ(ServerTable.Count(), 300);
    EXPECT_GT(firstSlice, 0);
    EXPECT_EQ(SentAtFirstRow, firstSlice);
}

// Requests go out a slice at a time; a silent server's slot frees after its
// time-out, so every request still goes out; a new refresh cancels the
// requests the old one had not sent yet.
TEST_F(Transport, RequestsGoOutInSlicesAndANewRefreshCancelsTheRest) {
    std::vector<Udp> silent(400);
    ListenTo(silent);
    SockRecordSends(true);
    RefreshServers();
    int firstSlice = SockSentCount();
    EXPECT_GT(firstSlice, 0);
    EXPECT_LE(firstSlice, 64) << "the window gets its turn after a slice";
    int all = 400;
    EXPECT_TRUE(WinPumpUntil(SentReach, &all, 10000)) << "silent servers free their slots";
    EXPECT_EQ(SockSentCount(), 400);

    SockRecordSends(true);
    RefreshServers();
    firstSlice = SockSentCount();
    Configure({silent[0].Port()}, {"127.0.0.1"});
    RefreshServers();
    Pump(300);
    EXPECT_EQ(SockSentCount(), firstSlice + 1) << "nothing more of the cancelled refresh";
    EXPECT_TRUE(Boxes.empty());
}

// While "Bad host lookup." is open no request goes out; once it is closed
// the rest follow, and each failed request has its box.
int SentWhenShown = -1, SentWhenClosed = -1;
BOOL PumpWhileShown(PCSZ title, PCSZ text, ULONG) {
    Boxes.push_back(std::string(title ? title : "") + ": " + (text ? text : ""));
    SentWhenShown = SockSentCount();
    WinPumpUntil(nullptr, nullptr, 150);
    SentWhenClosed = SockSentCount();
    return TRUE;
}

TEST_F(Transport, NoRequestGoesOutWhileTheBadHostBoxIsOpen) {
    std::vector<Udp> silent(200);
    ListenTo(silent);
    WinSetMessageBoxHook(PumpWhileShown);
    SockRecordSends(true);
    SockFailNext(SOCKSEAM_SENDTO, 22, 1, 9);
    RefreshServers();
    int rest = 199;
    EXPECT_TRUE(WinPumpUntil(SentReach, &rest, 10000));
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error: Bad host lookup."});
    EXPECT_EQ(SentWhenShown, 9);
    EXPECT_EQ(SentWhenClosed, 9) << "the slices paused";
    Pump(100);
    EXPECT_EQ(SockSentCount(), 199);
}

class Repeats : public Transport {};

// Every other server ignores its first request: with repeats each is
// listed once within one refresh, with the round trip from the repeat, and
// no repeat goes to one that answered; without them only the others are.
TEST_F(Repeats, AServerWhoseFirstAnswerIsLostIsAskedAgainAndListedOnce) {
    struct Case {
        const char* name;
        int32_t retries;
        int listed;
        long requests;
    } cases[] = {
        {"no repeats", 0, 20, 40},
        {"two repeats", 2, 40, 40 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Responder servers;
        ASSERT_TRUE(servers.Start(40, {"--ignore-first-every", "2"}));
        const std::vector<unsigned short>& ports = servers.ports;
        Configure(ports, {"127.0.0.1"}, c.retries);
        Listing = true;
        OpenAndReceive();
        RefreshServers();
        Pump(1200);  // past both repeats
        EXPECT_EQ(ServerTable.Count(), c.listed);
        std::vector<int> rows(65536, 0);
        for (int32_t i = 0; i < ServerTable.Count(); i++) {
            const ServerRecord* record = ServerTable.At(i);
            rows[ntohs(record->address.port)]++;
            EXPECT_GE(record->ping, 0);
            EXPECT_LT(record->ping, 250) << "counted from the repeat it answered";
        }
        for (size_t p = 0; p < ports.size(); p++)
            EXPECT_EQ(rows[ports[p]], c.retries ? 1 : (p % 2 ? 1 : 0)) << "server " << p;
        EXPECT_EQ(servers.Requests(), c.requests);
        EXPECT_EQ(StopReceiver(), 1);
        receiving = false;
        CloseTransport();
        ServerTable.Clear();
    }
}

// Servers farther than the repeat's wait: each answer is counted from the
// request it answered, not from a repeat that went out while it was on
// its way, alone, among near servers, and when a far server's first
// answer is lost; the near ones' lost answers are still asked for again
// soon and counted from their repeat.
TEST_F(Repeats, AFarServersPingCountsFromTheRequestItAnswered) {
    struct Far {
        int count;
        int delayMs;
        bool ignoreFirst;
    };
    struct Case {
        const char* name;
        std::vector<Far> servers;
    } cases[] = {
        {"400 and 900 ms", {{1, 400, false}, {1, 900, false}}},
        {"900 ms among near ones", {{8, 0, false}, {1, 900, false}}},
        {"first answers lost, near and 400 ms", {{1, 0, false}, {4, 0, true}, {1, 400, false}, {1, 400, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<testsupport::Responder> responders(c.servers.size());
        std::vector<unsigned short> ports;
        std::vector<int> delays(65536, -1);
        for (size_t r = 0; r < c.servers.size(); r++) {
            const Far& far = c.servers[r];
            std::vector<std::string> options = {"--delay", std::to_string(far.delayMs)};
            if (far.ignoreFirst) options.insert(options.end(), {"--ignore-first-every", "1"});
            ASSERT_TRUE(responders[r].Start(far.count, options));
            for (unsigned short port : responders[r].ports) {
                ports.push_back(port);
                delays[port] = far.delayMs;
            }
        }
        Configure(ports, {"127.0.0.1"}, 2);
        Listing = true;
        OpenAndReceive();
        RefreshServers();
        int wanted = (int)ports.size();
        EXPECT_TRUE(WinPumpUntil(TableHolds, &wanted, 3000));
        ASSERT_EQ(ServerTable.Count(), (int32_t)ports.size());
        for (int32_t i = 0; i < ServerTable.Count(); i++) {
            const ServerRecord* record = ServerTable.At(i);
            int delay = delays[ntohs(record->address.port)];
            EXPECT_NEAR(record->ping, delay, delay * 0.1 + 5) << "port " << ntohs(record->address.port);
        }
        EXPECT_EQ(StopReceiver(), 1);
        receiving = false;
        CloseTransport();
        ServerTable.Clear();
    }
}

// A silent server is asked once and then once per repeat, about 300 ms
// apart; a new refresh cancels the old one's repeats.
TEST_F(Repeats, ASilentServerGetsOneRequestAndEachRepeatUntilANewRefresh) {
    Udp silent, other;
    Configure({silent.Port()}, {"127.0.0.1"}, 2);
    Listing = true;
    OpenAndReceive();
    SockRecordSends(true);
    RefreshServers();
    Pump(1000);
    EXPECT_EQ(SockSentCount(), 3);
    std::string bytes;
    for (int i = 0; i < 3; i++) EXPECT_TRUE(silent.Receive(bytes, 1000)) << "request " << i;

    SockRecordSends(true);
    RefreshServers();
    Configure({other.Port()}, {"127.0.0.1"}, 2);
    Pump(100);
    RefreshServers();
    Pump(900);
    int toSilent = 0;
    for (int i = 0; i < SockSentCount(); i++) {
        SOCKSENT sent;
        ASSERT_TRUE(SockSentAt(i, &sent));
        if (sent.port == silent.Port()) toSilent++;
    }
    EXPECT_EQ(toSilent, 1) << "no repeat of the cancelled refresh";
    EXPECT_EQ(SockSentCount(), 1 + 3);
}

// Within one refresh the first answer from an address and port makes its
// row and later ones are passed over, before the first repeat as after it,
// while one from a new source still makes its own.
TEST_F(Repeats, AnAddressAndPortIsOneRowWithinARefresh) {
    Udp twice, silent, stranger;
    Configure({twice.Port(), silent.Port()}, {"127.0.0.1"}, 1);
    Listing = true;
    OpenAndReceive();
    RefreshServers();
    std::string bytes;
    ASSERT_TRUE(twice.Receive(bytes, 1000));
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    int wanted = 1;
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 5000));
    ASSERT_TRUE(silent.Receive(bytes, 1000));
    Pump(450);
    ASSERT_TRUE(silent.Receive(bytes, 100)) << "the repeat to the silent one";
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    ASSERT_TRUE(stranger.SendTo(clientPort, StatusReply));
    Pump(200);
    ASSERT_EQ(ServerTable.Count(), 2);
    EXPECT_EQ(ntohs(ServerTable.At(0)->address.port), twice.Port());
    EXPECT_EQ(ntohs(ServerTable.At(1)->address.port), stranger.Port());
    EXPECT_EQ(ServerTable.At(1)->ping, -1) << "no request went to it";
    EXPECT_EQ(Rows, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(twice.Receive(bytes, 50)) << "no repeat to the one that answered";

    // A new refresh lists it again.
    RefreshServers();
    ASSERT_TRUE(twice.Receive(bytes, 1000));
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 5000));
    EXPECT_EQ(ntohs(ServerTable.At(0)->address.port), twice.Port());
}

// A target added while the refresh runs is asked in its turn, repeated
// while silent and given its round trip, as a configured one; naming it
// again asks it no more.
TEST_F(Repeats, ATargetAddedLateGetsTheSameRequestsRepeatsAndPing) {
    Udp configured, late, lateSilent;
    Configure({configured.Port()}, {"127.0.0.1"}, 1);
    Listing = true;
    OpenAndReceive();
    EXPECT_EQ(AddRefreshTarget(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(late.Port()))), 0) << "no refresh runs";
    RefreshServers();
    std::string bytes;
    ASSERT_TRUE(configured.Receive(bytes, 1000));
    ASSERT_TRUE(configured.SendTo(clientPort, StatusReply));
    int wanted = 1;
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 5000));

    ServerAddress lateAddress = ServerAddressV4(htonl(INADDR_LOOPBACK), htons(late.Port()));
    EXPECT_EQ(AddRefreshTarget(lateAddress), 1);
    EXPECT_EQ(AddRefreshTarget(lateAddress), 1);
    EXPECT_EQ(AddRefreshTarget(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(lateSilent.Port()))), 1);
    Pump(50);  // their requests go out at the window's next turn
    ASSERT_TRUE(late.Receive(bytes, 1000));
    EXPECT_EQ(bytes, StatusRequest);
    ASSERT_TRUE(late.SendTo(clientPort, StatusReply));
    wanted = 2;
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 5000));
    EXPECT_EQ(ServerTable.At(1)->address, lateAddress);
    EXPECT_GE(ServerTable.At(1)->ping, 0) << "its round trip from its request";
    EXPECT_LT(ServerTable.At(1)->ping, 250);

    ASSERT_TRUE(lateSilent.Receive(bytes, 1000));
    Pump(450);
    ASSERT_TRUE(lateSilent.Receive(bytes, 100)) << "the repeat to the silent late target";
    Pump(100);
    EXPECT_FALSE(late.Receive(bytes, 20)) << "asked once, and no repeat once it answered";
    EXPECT_FALSE(lateSilent.Receive(bytes, 20)) << "one repeat, as configured";
}

// The end of a refresh comes once, after the last repeat's wait, and not
// while a source holds it; every refresh has its own.
TEST_F(Repeats, TheEndOfARefreshIsToldOnceAfterTheLastRepeatsWait) {
    Udp silent;
    Configure({silent.Port()}, {"127.0.0.1"}, 1);
    Listing = true;
    OpenAndReceive();
    SockRecordSends(true);
    int64_t started = MonotonicNs();
    RefreshServers();
    HoldRefreshEnd();
    auto told = [](void* count) { return RefreshDone.size() >= *static_cast<size_t*>(count); };
    size_t one = 1;
    EXPECT_FALSE(WinPumpUntil(told, &one, 1000)) << "held by a source";
    ASSERT_EQ(SockSentCount(), 2) << "the request and its repeat went out meanwhile";
    int64_t released = MonotonicNs();
    ReleaseRefreshEnd();
    ASSERT_TRUE(WinPumpUntil(told, &one, 2000));
    EXPECT_GE(RefreshDone[0] - released, 0);
    EXPECT_LT(RefreshDone[0] - released, 200 * 1000000LL) << "told soon once let go";

    RefreshDone.clear();
    started = MonotonicNs();
    RefreshServers();
    ASSERT_TRUE(WinPumpUntil(told, &one, 2000));
    // The repeat goes 300 ms after the request, and its wait is as long.
    EXPECT_GE(RefreshDone[0] - started, 600 * 1000000LL) << "after the last repeat's wait";
    EXPECT_EQ(SockSentCount(), 4);
    Pump(400);
    EXPECT_EQ(RefreshDone.size(), 1u) << "once per refresh";
}

// A refresh begun while an answer to the one before is on its way: that
// answer is counted from the request it answers, never from the new
// refresh's, whether the table was kept or emptied (Ctrl+F5) and however
// soon the second refresh came.
TEST_F(Repeats, AnAnswerToTheRefreshBeforeKeepsItsOwnRoundTrip) {
    testsupport::Responder far;
    ASSERT_TRUE(far.Start(1, {"--delay", "400"}));
    struct Case {
        const char* name;
        int gapMs;
        bool startOver;
    } cases[] = {
        {"again after 100 ms", 100, false}, {"again after 200 ms", 200, false},
        {"again after 300 ms", 300, false}, {"again after 350 ms", 350, false},
        {"again after 500 ms", 500, false}, {"started over right after", 10, true},
    };
    Configure(far.ports, {"127.0.0.1"}, 2);
    Listing = true;
    OpenAndReceive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerTable.Clear();
        RefreshServers();
        Pump(c.gapMs);
        if (c.startOver) ServerTable.Clear();
        RefreshServers();
        int wanted = 1;
        ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 3000));
        Pump(600);  // every answer of both refreshes has come
        ASSERT_EQ(ServerTable.Count(), 1);
        EXPECT_NEAR(ServerTable.At(0)->ping, 400, 40);
    }
}

// One server asked alone, outside a refresh: its answer makes its record
// with its round trip; a silent one is asked again as a refresh would and
// its end is told once; while a refresh runs, or when one begins, it is
// one of that refresh's targets. Its repeats and its end come on the
// clock, which the test moves.
TEST_F(Repeats, AServerAskedAloneIsListedOrToldSilent) {
    Udp configured, answering, silent, takenOver;
    Configure({configured.Port()}, {"127.0.0.1"}, 1);
    Listing = true;
    OpenAndReceive();
    testsupport::HeldClock clock;
    std::string bytes;
    unsigned short from = 0;
    ServerAddress answeringAddress = ServerAddressV4(htonl(INADDR_LOOPBACK), htons(answering.Port()));
    ServerAddress silentAddress = ServerAddressV4(htonl(INADDR_LOOPBACK), htons(silent.Port()));
    ASSERT_EQ(QueryServer(answeringAddress), 1);
    ASSERT_EQ(QueryServer(silentAddress), 1);
    EXPECT_EQ(QueryServer(silentAddress), 1) << "asked already";
    ASSERT_TRUE(answering.Receive(bytes, 1000, &from));
    EXPECT_EQ(bytes, StatusRequest);
    ASSERT_TRUE(silent.Receive(bytes, 1000));
    clock.Advance(40);
    ASSERT_TRUE(answering.SendTo(from, StatusReply));
    int wanted = 1;
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 3000));
    EXPECT_EQ(ServerTable.At(0)->address, answeringAddress);
    EXPECT_EQ(ServerTable.At(0)->ping, 40) << "from its request, on the clock";

    Pump(100);
    EXPECT_FALSE(silent.Receive(bytes, 0)) << "no repeat before its time";
    clock.Advance(300);
    Pump(100);
    EXPECT_TRUE(silent.Receive(bytes, 0)) << "the repeat, 300 ms on";
    clock.Advance(299);
    Pump(100);
    EXPECT_TRUE(QueryEnds.empty()) << "its last request's wait is not over";
    clock.Advance(301);
    auto ended = [](void*) { return !QueryEnds.empty(); };
    ASSERT_TRUE(WinPumpUntil(ended, nullptr, 3000));
    ASSERT_EQ(QueryEnds.size(), 1u);
    EXPECT_EQ(QueryEnds[0], silentAddress);
    clock.Advance(1000);
    Pump(100);
    EXPECT_FALSE(silent.Receive(bytes, 0)) << "one repeat, as configured";
    EXPECT_FALSE(answering.Receive(bytes, 0)) << "no repeat once it answered";
    EXPECT_EQ(QueryEnds.size(), 1u) << "told once";

    // A refresh that begins takes over a lone query still unanswered.
    ASSERT_EQ(QueryServer(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(takenOver.Port()))), 1);
    ASSERT_TRUE(takenOver.Receive(bytes, 1000));
    RefreshServers();
    EXPECT_TRUE(configured.Receive(bytes, 1000));
    Pump(50);
    ASSERT_TRUE(takenOver.Receive(bytes, 1000, &from)) << "asked as the refresh's target";
    ASSERT_TRUE(takenOver.SendTo(from, StatusReply));
    wanted = 2;
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 3000));
    // While it runs, a query joins the refresh's targets.
    Udp joining;
    ASSERT_EQ(QueryServer(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(joining.Port()))), 1);
    EXPECT_EQ(RefreshTargetCount(), 3);
    Pump(100);  // its request goes out at the window's next turn
    EXPECT_TRUE(joining.Receive(bytes, 1000));
    clock.Advance(2000);
    Pump(100);
    EXPECT_EQ(QueryEnds.size(), 1u) << "the taken-over query ends with the refresh, not alone";
}

// A request to a server a source or the user named that can't be sent
// (no route) shows no box and holds nothing up: it is counted and known
// as unreachable, while the configured ones' failures still have theirs.
TEST_F(Transport, AServerThatCantBeSentToIsCountedWithoutABox) {
    Udp configured;
    Configure({configured.Port()}, {"127.0.0.1"});
    ASSERT_EQ(OpenQuerySocket(), 1);
    RefreshServers();
    std::string bytes;
    ASSERT_TRUE(configured.Receive(bytes, 1000));
    std::vector<Udp> named(3);
    for (Udp& server : named) ASSERT_EQ(AddRefreshTarget(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(server.Port()))), 1);
    SockFailNext(SOCKSEAM_SENDTO, 51 /* ENETUNREACH */, 2);
    Pump(50);  // the configured one's slot times out: the next slice may go
    ListingTurn turn;
    BeginListing(&turn);
    EndListing(&turn);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(RefreshUnreachableCount(), 2);
    EXPECT_TRUE(ServerUnreachable(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(named[0].Port()))));
    EXPECT_TRUE(ServerUnreachable(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(named[1].Port()))));
    EXPECT_FALSE(ServerUnreachable(ServerAddressV4(htonl(INADDR_LOOPBACK), htons(named[2].Port()))));
    EXPECT_TRUE(named[2].Receive(bytes, 1000)) << "the others still go out";

    SockFailNext(SOCKSEAM_SENDTO, 51, 1);
    RefreshServers();
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error: Bad host lookup."}) << "a configured address keeps its box";
    EXPECT_EQ(RefreshUnreachableCount(), 0);
}

}  // namespace

namespace {

ServerAddress LoopbackIPv6(unsigned short port) {
    AddressText parsed;
    ParseAddressText("::1", 3, htons(port), ADDRESS_TEXT_NO_PORT, &parsed);
    return parsed.address;
}

// The same refresh over both families: an IPv6 server is asked from an
// IPv6 socket of its own (IPv6 only, so its answer never comes to an IPv4
// one), read by the same receive thread and tied to its request with its
// round trip, as the IPv4 server beside it on the same port.
TEST_F(Transport, ARefreshAsksIPv4AndIPv6ServersEachFromASocketOfItsFamily) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    Udp server4;
    Udp server6(server4.Port(), AF_INET6);
    ASSERT_EQ(server6.Port(), server4.Port());
    Configure({server4.Port()}, {"127.0.0.1", "::1"});
    OpenAndReceive();
    RefreshServers();
    std::string bytes;
    ASSERT_TRUE(server4.Receive(bytes, 1000));
    EXPECT_EQ(bytes, StatusRequest);
    ASSERT_TRUE(server6.Receive(bytes, 1000));
    EXPECT_EQ(bytes, StatusRequest);
    ASSERT_TRUE(server4.SendTo(server4.LastFrom(), StatusReply));
    ASSERT_TRUE(server6.SendTo(server6.LastFrom(), StatusReply));
    ASSERT_TRUE(WaitForPosted(2));
    std::vector<std::string> sources;
    for (const Posted& posted : PostedAnswers) {
        char text[SERVER_ADDRESS_TEXT_SIZE];
        FormatServerAddress(posted.source, text, sizeof text);
        sources.push_back(text);
        EXPECT_GE(posted.pingMs, 0) << text << " answers its request";
    }
    std::sort(sources.begin(), sources.end());
    const std::string port = std::to_string(server4.Port());
    EXPECT_EQ(sources, (std::vector<std::string>{"127.0.0.1:" + port, "[::1]:" + port}));
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(RefreshUnaskedIPv6Count(), 0);
}

// A machine without IPv6: no IPv6 socket can be made, or a send finds no
// route. The IPv4 servers are asked as ever; the IPv6 ones, configured or
// named, are counted for the status line and show no box.
TEST_F(Transport, IPv6ServersThatCantBeAskedAreCountedWithoutABox) {
    struct Case {
        const char* name;
        SOCKSEAM call;
        int bsdErrno;
        int skip;  // calls of that kind that go through first
    } cases[] = {
        {"no IPv6 socket can be made", SOCKSEAM_SOCKET, 47 /* EAFNOSUPPORT */, 0},
        {"the IPv6 socket can't be bound", SOCKSEAM_BIND, 99 /* EADDRNOTAVAIL, Linux's */, 0},
        {"no route for IPv6", SOCKSEAM_SENDTO, 51 /* ENETUNREACH */, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Udp server4;
        Configure({server4.Port()}, {"127.0.0.1", "::1"});
        ASSERT_EQ(OpenQuerySocket(), 1);
        Boxes.clear();
        // Sends go ports outer, addresses inner: the IPv4 one first.
        SockFailNext(c.call, c.bsdErrno, c.call == SOCKSEAM_SENDTO ? 1 : 100, c.skip);
        RefreshServers();
        EXPECT_EQ(AddRefreshTarget(LoopbackIPv6(27911)), 1);
        Pump(50);  // the first slice's slots time out: the named one may go
        ListingTurn turn;
        BeginListing(&turn);
        EndListing(&turn);
        std::string bytes;
        EXPECT_TRUE(server4.Receive(bytes, 1000)) << "the IPv4 server is asked";
        SockResetSeams();
        EXPECT_TRUE(Boxes.empty());
        EXPECT_EQ(RefreshUnaskedIPv6Count(), c.call == SOCKSEAM_SENDTO ? 1 : 2);
        EXPECT_EQ(RefreshUnreachableCount(), 0) << "counted once, as not asked";
        EXPECT_TRUE(ServerUnreachable(LoopbackIPv6(server4.Port())));
        CloseTransport();
    }
}

}  // namespace
