// SPDX-License-Identifier: GPL-2.0-or-later
// The query transport on real loopback sockets: the query socket and its
// failures, the requests of a refresh in order, each reply posted to a real
// window as its DatagramText and source port, receive errors, and a receive
// thread that is stopped while datagrams stream in.
#include "core/transport.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "kernel/threadseam.h"
#include "resources/ids.h"
#include "sockets/sockets.h"
#include "sockets/sockseam.h"
#include "support/listrecorder.h"
#include "support/support.h"
#include "window/pmtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

// What the table and the sends looked like as the lists were emptied.
static int TableCountAtClear = -1;
static int SentCountAtClear = -1;

namespace {

using testsupport::Udp;

struct Posted {
    std::string text;
    unsigned short port;
};
std::vector<Posted> PostedTexts;
std::atomic<size_t> PostedCount{0};  // PostedTexts.size(), for other threads

// A dialog of the program's own resources stands in for the main window:
// on each wake-up it takes the waiting DatagramTexts over and frees them.
// With Listing set it lists them as the main window does instead.
bool Listing = false;
std::vector<int32_t> Pings;
MRESULT ReceiverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    bool sendTimer = msg == WM_TIMER && SHORT1FROMMP(mp1) == ID_SEND_TIMER;
    if (Listing && ((msg == UM_DATAGRAM && !mp1) || sendTimer)) {
        HandleDatagrams();
        return 0;
    }
    if (msg == UM_DATAGRAM && !mp1) {
        char* text = nullptr;
        unsigned short port = 0;
        int32_t ping = -1;
        while (TakeDatagram(&text, &port, &ping)) {
            PostedTexts.push_back({text, port});
            Pings.push_back(ping);
            PostedCount = PostedTexts.size();
            free(text);
        }
        return 0;
    }
    if (sendTimer) return 0;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

std::vector<std::string> Boxes;
BOOL RecordBox(PCSZ title, PCSZ text, ULONG) {
    Boxes.push_back(std::string(title ? title : "") + ": " + (text ? text : ""));
    return TRUE;
}

unsigned short LocalPort(int s) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(s, (sockaddr*)&local, &length);
    return ntohs(local.sin_port);
}

// Bytes waiting in a socket's receive queue.
int Pending(int s) {
    int bytes = 0;
    ioctl(s, FIONREAD, &bytes);
    return bytes;
}

const std::string Request("\xff\xff\xff\xffstatus\0", 11);
const std::string StatusReply = "\xff\xff\xff\xffprint\n\\hostname\\Arena\n1 2 \"p\"\n";

class Transport : public testing::Test {
protected:
    static void SetUpTestSuite() {
        AppAnchor = WinInitialize(0);
        Queue = WinCreateMsgQueue(AppAnchor, 0);
    }
    static void TearDownTestSuite() {
        WinDestroyMsgQueue(Queue);
        WinTerminate(AppAnchor);
    }

    void SetUp() override {
        Boxes.clear();
        PostedTexts.clear();
        PostedCount = 0;
        Pings.clear();
        Listing = false;
        listrecorder::Reset();
        listrecorder::OnClear = [] {
            TableCountAtClear = ServerTable.Count();
            SentCountAtClear = SockSentCount();
        };
        WinSetMessageBoxHook(RecordBox);
        window = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, ReceiverProc, 0, IDD_ABOUT, nullptr);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        if (receiving) StopReceiver();
        CloseQuerySocket();
        Pump(50);  // hands every text still queued to the window, which frees it
        if (window) WinDestroyWindow(window);
        WinSetMessageBoxHook(nullptr);
        SockResetSeams();
        SockRecordSends(false);
        ServerTable.Clear();
        ReleaseConfig();
        Retries = 2;
    }

    // Retries 0 unless asked: one request each, as the counts of most tests expect.
    void Configure(const std::vector<unsigned short>& ports, const std::vector<const char*>& addresses,
                   int32_t retries = 0) {
        ReleaseConfig();
        Retries = retries;
        PortList = new PtrVector<unsigned short>(5);
        for (unsigned short port : ports) PortList->Add(new unsigned short(port));
        AddressList = new PtrVector<AddressEntry>(5);
        for (const char* address : addresses) AddressList->Add(new AddressEntry{DupString(address)});
    }

    void OpenAndReceive() {
        ASSERT_EQ(OpenQuerySocket(), 1);
        ASSERT_EQ(StartReceiver(window), 1);
        receiving = true;
        clientPort = LocalPort(QuerySocket);
    }

    static void Pump(int milliseconds) { WinPumpUntil(nullptr, nullptr, milliseconds); }

    static bool HasPosted(void* wanted) { return PostedTexts.size() >= *static_cast<size_t*>(wanted); }
    bool WaitForPosted(size_t count) { return WinPumpUntil(HasPosted, &count, 10000) != FALSE; }

    // Configures one silent loopback server per port and receives, listing.
    void ListenTo(std::vector<Udp>& silent) {
        std::vector<unsigned short> ports;
        for (Udp& server : silent) ports.push_back(server.Port());
        Configure(ports, {"127.0.0.1"});
        Listing = true;
        OpenAndReceive();
    }

    static HMQ Queue;
    HWND window = NULLHANDLE;
    bool receiving = false;
    unsigned short clientPort = 0;
};
HMQ Transport::Queue = NULLHANDLE;

TEST_F(Transport, TheQuerySocketIsBoundToAnyPortWithBroadcastsAllowed) {
    ASSERT_EQ(OpenQuerySocket(), 1);
    ASSERT_GE(QuerySocket, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(QuerySocket, (sockaddr*)&local, &length);
    EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_NE(local.sin_port, 0);
    int broadcast = 0;
    length = sizeof broadcast;
    getsockopt(QuerySocket, SOL_SOCKET, SO_BROADCAST, &broadcast, &length);
    EXPECT_EQ(broadcast, 1);
    EXPECT_TRUE(fcntl(QuerySocket, F_GETFD) & FD_CLOEXEC) << "the game must not inherit it";
    int socketNumber = QuerySocket;
    EXPECT_EQ(CloseQuerySocket(), 1);
    EXPECT_EQ(fcntl(socketNumber, F_GETFD), -1);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, FailuresToOpenTheSocketAreShownWithTheErrorNumber) {
    struct Case {
        const char* name;
        SOCKSEAM call;
        int bsdErrno;
        const char* box;
        bool socketStaysOpen;
    } cases[] = {
        {"socket", SOCKSEAM_SOCKET, 24, "Error: socket() error: 10024", false},
        {"bind", SOCKSEAM_BIND, 48, "Error: bind() error: 10048", true},
        {"broadcast option", SOCKSEAM_SETSOCKOPT, 22, "Error: setsockopt(SO_BROADCAST) error: 10022", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        SockFailNext(c.call, c.bsdErrno);
        EXPECT_EQ(OpenQuerySocket(), 0);
        EXPECT_EQ(Boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(QuerySocket >= 0 && fcntl(QuerySocket, F_GETFD) != -1, c.socketStaysOpen);
        EXPECT_EQ(CloseQuerySocket(), 1);
        EXPECT_EQ(QuerySocket, -1);
    }
}

// Two ports, two addresses: every address on the first port, then every
// address on the second, each the same 11 bytes, each delivered.
TEST_F(Transport, ARefreshSendsTheRequestToEveryAddressOnEveryPortPortsFirst) {
    Udp first, second;
    Configure({first.Port(), second.Port()}, {"127.0.0.1", "127.0.0.1"});
    ASSERT_EQ(OpenQuerySocket(), 1);
    SockRecordSends(true);
    RefreshServers();

    const unsigned short expectedPorts[] = {first.Port(), first.Port(), second.Port(), second.Port()};
    ASSERT_EQ(SockSentCount(), 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE("request " + std::to_string(i));
        SOCKSENT sent;
        ASSERT_TRUE(SockSentAt(i, &sent));
        EXPECT_EQ(sent.address, INADDR_LOOPBACK);
        EXPECT_EQ(sent.port, expectedPorts[i]);
        ASSERT_EQ(sent.length, 11);
        EXPECT_EQ(std::string((const char*)sent.bytes, 11), Request);
    }
    for (Udp* responder : {&first, &second})
        for (int i = 0; i < 2; i++) {
            std::string bytes;
            unsigned short from = 0;
            ASSERT_TRUE(responder->Receive(bytes, 5000, &from));
            EXPECT_EQ(bytes, Request);
            EXPECT_EQ(from, LocalPort(QuerySocket));
        }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, ARefreshEmptiesTheTableAndTheListsBeforeItSends) {
    Udp responder;
    Configure({responder.Port()}, {"127.0.0.1"});
    ASSERT_EQ(OpenQuerySocket(), 1);
    for (int i = 0; i < 3; i++) {
        char text[] = "10.0.0.7\n\xff\xff\xff\xffprint\n\\hostname\\A\n";
        AddServer(text, 27910, -1);
    }
    ASSERT_EQ(ServerTable.Count(), 3);
    SockRecordSends(true);
    RefreshServers();
    EXPECT_EQ(listrecorder::ClearCalls, 1);
    EXPECT_EQ(TableCountAtClear, 0);
    EXPECT_EQ(SentCountAtClear, 0);
    EXPECT_EQ(ServerTable.Count(), 0);
    EXPECT_EQ(SockSentCount(), 1);
}

TEST_F(Transport, EachFailedRequestShowsBadHostLookupAndTheOthersStillGoOut) {
    struct Case {
        const char* name;
        int skip;
        int count;
        std::vector<int> sentIndexes;  // of the six requests, port-major
    } cases[] = {
        {"the second request", 1, 1, {0, 2, 3, 4, 5}},
        {"the first two", 0, 2, {2, 3, 4, 5}},
        {"the last one", 5, 1, {0, 1, 2, 3, 4}},
        {"every request", 0, 6, {}},
    };
    Udp first, second;
    Configure({first.Port(), second.Port()}, {"127.0.0.1", "127.0.0.1", "127.0.0.1"});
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
        int perPort[2] = {0, 0};
        for (size_t i = 0; i < c.sentIndexes.size(); i++) {
            SOCKSENT sent;
            ASSERT_TRUE(SockSentAt((int)i, &sent));
            unsigned short wanted = c.sentIndexes[i] < 3 ? first.Port() : second.Port();
            EXPECT_EQ(sent.port, wanted) << "request " << c.sentIndexes[i];
            perPort[c.sentIndexes[i] < 3 ? 0 : 1]++;
        }
        Udp* responders[2] = {&first, &second};
        for (int p = 0; p < 2; p++) {
            std::string bytes;
            for (int i = 0; i < perPort[p]; i++) EXPECT_TRUE(responders[p]->Receive(bytes, 5000));
            EXPECT_FALSE(responders[p]->Receive(bytes, 20)) << "no more than were sent";
        }
    }
}

// Each datagram becomes "address, line feed, text up to the first NUL",
// with at most 2048 bytes in all, and carries its source port along.
TEST_F(Transport, EveryReplyIsPostedAsItsDatagramTextWithItsSourcePort) {
    const std::string room(2048 - strlen("127.0.0.1") - 2, 'x');  // text that fits beside the address
    struct Case {
        const char* name;
        std::string datagram;
        std::string text;
    } cases[] = {
        {"a plain reply", "abc", "abc"},
        {"65,000 bytes are cut to fit", std::string(65000, 'x'), room},
        {"a NUL in the middle ends the text", std::string("ab\0cd", 5), "ab"},
        {"an empty datagram", "", ""},
        {"exactly what fits", room, room},
        {"one byte more than fits", room + "y", room},
        {"2048 bytes fill the receive buffer", std::string(2048, 'z'), std::string(room.size(), 'z')},
        {"a short one after long ones keeps nothing of them", "q", "q"},
        {"a whole status reply with its NUL", StatusReply + std::string(1, '\0'), StatusReply},
    };
    OpenAndReceive();
    Udp responder;
    // One at a time, so that the 65,000 bytes never crowd the others out of
    // the socket's receive queue.
    for (size_t i = 0; i < std::size(cases); i++) {
        ASSERT_TRUE(responder.SendTo(clientPort, cases[i].datagram)) << cases[i].name;
        ASSERT_TRUE(WaitForPosted(i + 1)) << cases[i].name;
    }
    Pump(50);
    ASSERT_EQ(PostedTexts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(PostedTexts[i].text, "127.0.0.1\n" + cases[i].text);
        EXPECT_LE(PostedTexts[i].text.size() + 1, 2048u);
        EXPECT_EQ(PostedTexts[i].port, responder.Port());
    }
    EXPECT_TRUE(Boxes.empty());
}

// After a failed receive there is nothing to hand on: the error goes to the
// standard error stream (would-block not even that) and the thread goes on.
TEST_F(Transport, AFailedReceiveIsReportedAndTheThreadReceivesAgain) {
    struct Case {
        const char* name;
        int bsdErrno;
        std::string report;
    } cases[] = {
        {"connection reset", 54, "recvmmsg(): Connection reset by peer\n"},
        {"would block", 35, ""},
    };
    OpenAndReceive();
    Udp responder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostedTexts.clear();
        testing::internal::CaptureStderr();
        // The receive after the one now waiting fails: before or after "A",
        // either way between "A" and "B".
        SockFailNext(SOCKSEAM_RECVMMSG, c.bsdErrno);
        ASSERT_TRUE(responder.SendTo(clientPort, "A"));
        ASSERT_TRUE(WaitForPosted(1));
        ASSERT_TRUE(responder.SendTo(clientPort, "B"));
        ASSERT_TRUE(WaitForPosted(2));
        std::string report = testing::internal::GetCapturedStderr();
        Pump(30);
        ASSERT_EQ(PostedTexts.size(), 2u);
        EXPECT_EQ(PostedTexts[0].text, "127.0.0.1\nA");
        EXPECT_EQ(PostedTexts[1].text, "127.0.0.1\nB");
        EXPECT_EQ(report, c.report);
    }
}

TEST_F(Transport, StopEndsTheThreadWaitingInItsReceive) {
    OpenAndReceive();
    usleep(20000);  // most likely waiting by now; the test holds either way
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    Udp responder;
    ASSERT_TRUE(responder.SendTo(clientPort, "late"));
    Pump(200);
    EXPECT_TRUE(PostedTexts.empty()) << "nobody receives once the thread has ended";
    EXPECT_EQ(Pending(QuerySocket), 4) << "the datagram still waits";
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, StartAndStopFailuresAreShown) {
    ASSERT_EQ(OpenQuerySocket(), 1);
    ThreadFailNext(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(StartReceiver(window), 0);
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error: DosCreateThread() error: return code = 8"});

    Boxes.clear();
    ASSERT_EQ(StartReceiver(window), 1);
    EXPECT_EQ(StopReceiver(), 1);
    EXPECT_EQ(StopReceiver(), 0) << "the thread has ended already";
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error: DosKillThread() error."});
}

// Datagrams keep arriving while the thread is stopped and started again:
// every text that reaches the window is whole, once and in order (the
// sanitizer builds check memory and races). The sender keeps at most a few
// datagrams ahead of the window, so the socket's own queue never overflows.
// A stop frees unread what waits for the window, as a close wants, so each
// restart may cost at most those few; the program stops the thread only as
// it closes the socket.
TEST_F(Transport, StoppingWhileDatagramsStreamInKeepsEveryTextWholeAndInOrder) {
    OpenAndReceive();
    const size_t Ahead = 32;
    std::atomic<bool> streaming{true};
    std::atomic<size_t> sent{0};
    std::atomic<bool> sendFailed{false};
    unsigned short port = clientPort;
    std::thread streamer([&] {
        Udp responder;
        while (streaming.load()) {
            if (sent.load() >= PostedCount.load() + Ahead) {
                usleep(100);
                continue;
            }
            if (!responder.SendTo(port, "\xff\xff\xff\xffprint\n\\seq\\" + std::to_string(sent.load()) + "\n")) {
                sendFailed = true;
                break;
            }
            sent++;
        }
    });
    const int Restarts = 20;
    bool restarted = true;
    for (int round = 0; round < Restarts && restarted; round++) {
        Pump(5);
        restarted = StopReceiver() == 1;
        receiving = false;
        Pump(2);
        restarted = restarted && StartReceiver(window) == 1;
        receiving = restarted;
    }
    streaming = false;
    streamer.join();
    ASSERT_TRUE(restarted);
    ASSERT_FALSE(sendFailed.load());
    size_t total = sent.load();
    // Sent last and taken by a thread nobody stops: once it is in, every
    // text before it is too.
    Udp closer;
    ASSERT_TRUE(closer.SendTo(port, "\xff\xff\xff\xffprint\n\\end\n"));
    auto ended = [](void*) { return !PostedTexts.empty() && PostedTexts.back().text.find("\\end") != std::string::npos; };
    ASSERT_TRUE(WinPumpUntil(ended, nullptr, 10000));
    PostedTexts.pop_back();
    EXPECT_GT(total, (size_t)Restarts) << "datagrams streamed across the restarts";
    EXPECT_GE(PostedTexts.size() + Restarts * Ahead, total) << "more lost than waited at a restart";
    const std::string head = "127.0.0.1\n\xff\xff\xff\xffprint\n\\seq\\";
    long previous = -1;
    for (const Posted& posted : PostedTexts) {
        ASSERT_EQ(posted.text.compare(0, head.size(), head), 0) << posted.text;
        ASSERT_EQ(posted.text.back(), '\n') << posted.text;
        long seq = std::stol(posted.text.substr(head.size()));
        ASSERT_GT(seq, previous) << "each text once, in the order sent";
        ASSERT_LT(seq, (long)total);
        previous = seq;
    }
    EXPECT_TRUE(Boxes.empty());
}

// A window that is gone can't take the text: the thread frees it (the
// address sanitizer build reports it otherwise) and goes on receiving.
TEST_F(Transport, TextsForAWindowThatIsGoneAreFreed) {
    OpenAndReceive();
    ASSERT_TRUE(WinDestroyWindow(window));
    window = NULLHANDLE;
    Udp responder;
    for (int i = 0; i < 5; i++) ASSERT_TRUE(responder.SendTo(clientPort, "orphan"));
    for (int i = 0; i < 1000 && Pending(QuerySocket) > 0; i++) usleep(1000);
    EXPECT_EQ(Pending(QuerySocket), 0) << "the thread received them all";
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    Pump(20);
    EXPECT_TRUE(PostedTexts.empty());
}

}  // namespace

namespace {

bool TableHolds(void* wanted) { return ServerTable.Count() >= *static_cast<int*>(wanted); }
bool SentReach(void* wanted) { return SockSentCount() >= *static_cast<int*>(wanted); }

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
        listrecorder::Reset();
        RefreshServers();
        int wanted = 600;
        EXPECT_TRUE(WinPumpUntil(TableHolds, &wanted, 20000));
        Pump(100);
        ASSERT_EQ(ServerTable.Count(), 600);
        EXPECT_EQ(listrecorder::Rows.size(), 600u);
        EXPECT_EQ(DroppedDatagrams(), 0u);
        std::vector<bool> seen(65536, false);
        for (int32_t i = 0; i < ServerTable.Count(); i++) {
            const ServerRecord* record = ServerTable.At(i);
            EXPECT_FALSE(seen[record->port]) << "port " << record->port << " twice";
            seen[record->port] = true;
            EXPECT_GE(record->ping, 0) << "an answer to a request of this refresh";
            EXPECT_LT(record->ping, 5000);
        }
        EXPECT_EQ(StopReceiver(), 1);
        receiving = false;
        CloseQuerySocket();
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
    listrecorder::OnRow = [] {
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

// A window that does not keep up: at most HANDOVER_LIMIT answers wait, the
// rest are dropped, counted, and the count is written at close.
TEST_F(Transport, AFullHandOverDropsAndCountsInsteadOfQueueing) {
    OpenAndReceive();
    Udp flood;
    const int sent = HANDOVER_LIMIT + 700;
    for (int i = 0; i < sent; i++) {
        ASSERT_TRUE(flood.SendTo(clientPort, "x"));
        // Never more in the socket than a stock receive buffer holds.
        if (i % 100 == 99)
            for (int wait = 0; wait < 5000 && Pending(QuerySocket) > 0; wait++) usleep(200);
    }
    for (int wait = 0; wait < 5000 && DroppedDatagrams() < 700; wait++) usleep(1000);
    EXPECT_EQ(DroppedDatagrams(), 700u);
    size_t posted = 0;
    char* text = nullptr;
    unsigned short port = 0;
    int32_t ping = 0;
    while (TakeDatagram(&text, &port, &ping)) {
        posted++;
        free(text);
        EXPECT_EQ(ping, -1) << "no request of a refresh was answered";
    }
    EXPECT_EQ(posted, (size_t)HANDOVER_LIMIT);
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    testing::internal::CaptureStderr();
    CloseQuerySocket();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brisvue: 700 answers dropped: they came faster than the window could list them\n");
}

// Stopped with a full hand-over: every waiting text is freed unread (the
// address sanitizer build reports a leak otherwise).
TEST_F(Transport, StoppingFreesWhatWaitsUnread) {
    OpenAndReceive();
    Udp flood;
    for (int i = 0; i < 3000; i++) {
        flood.SendTo(clientPort, "waiting");
        if (i % 100 == 99)
            for (int wait = 0; wait < 5000 && Pending(QuerySocket) > 0; wait++) usleep(200);
    }
    EXPECT_EQ(StopReceiver(), 1);
    receiving = false;
    char* text = nullptr;
    unsigned short port = 0;
    int32_t ping = 0;
    EXPECT_EQ(TakeDatagram(&text, &port, &ping), 0);
}

}  // namespace

namespace {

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
            rows[record->port]++;
            EXPECT_GE(record->ping, 0);
            EXPECT_LT(record->ping, 250) << "counted from the repeat it answered";
        }
        for (size_t p = 0; p < ports.size(); p++)
            EXPECT_EQ(rows[ports[p]], c.retries ? 1 : (p % 2 ? 1 : 0)) << "server " << p;
        EXPECT_EQ(servers.Requests(), c.requests);
        EXPECT_EQ(StopReceiver(), 1);
        receiving = false;
        CloseQuerySocket();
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

// Before the first repeat the same server answering twice stands twice;
// after it, an answer from an address and port that answered already adds
// no row, while one from a new source still does.
TEST_F(Repeats, AfterTheFirstRepeatAnAnswerFromASourceThatAnsweredAddsNoRow) {
    Udp twice, silent, stranger;
    Configure({twice.Port(), silent.Port()}, {"127.0.0.1"}, 1);
    Listing = true;
    OpenAndReceive();
    RefreshServers();
    std::string bytes;
    ASSERT_TRUE(twice.Receive(bytes, 1000));
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    int wanted = 2;
    ASSERT_TRUE(WinPumpUntil(TableHolds, &wanted, 5000));
    ASSERT_TRUE(silent.Receive(bytes, 1000));
    Pump(450);
    ASSERT_TRUE(silent.Receive(bytes, 100)) << "the repeat to the silent one";
    ASSERT_TRUE(twice.SendTo(clientPort, StatusReply));
    ASSERT_TRUE(stranger.SendTo(clientPort, StatusReply));
    Pump(200);
    ASSERT_EQ(ServerTable.Count(), 3);
    EXPECT_EQ(ServerTable.At(0)->port, twice.Port());
    EXPECT_EQ(ServerTable.At(1)->port, twice.Port());
    EXPECT_EQ(ServerTable.At(2)->port, stranger.Port());
    EXPECT_EQ(ServerTable.At(2)->ping, -1) << "no request went to it";
    EXPECT_FALSE(twice.Receive(bytes, 50)) << "no repeat to the one that answered";
}

}  // namespace
