// SPDX-License-Identifier: GPL-2.0-or-later
// The transport tests' stand-in window and fixture (transportfixture.h).
#include "transportfixture.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "sockets/sockets.h"
#include "sockets/sockseam.h"
#include "window/pmtest.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <sys/ioctl.h>

namespace transporttest {

// Drives the transport against a dialog window whose procedure files what it receives in the
// globals below, where the tests read it. SetUp empties those globals before making the window;
// Configure then replaces the port and address lists, and OpenAndReceive opens the query socket
// before it starts the receiver. The window handles its messages while the test pumps them,
// through Pump or WaitForPosted. TearDown stops the receiver first and destroys the window only
// after a last pump.
std::vector<Posted> PostedAnswers;
std::atomic<size_t> PostedCount{0};
bool Listing = false;
std::vector<int32_t> Rows;
std::function<void()> OnRow;
std::vector<int64_t> RefreshDone;
std::vector<std::string> Boxes;
std::vector<ServerAddress> QueryEnds;

// The length is given because the string ends in a NUL that a plain literal would lose: 4 marker
// bytes + 6 letters + 1 NUL = 11.
const std::string StatusRequest("\xff\xff\xff\xffstatus\0", 11);
const std::string StatusReply = "\xff\xff\xff\xffprint\n\\hostname\\Arena\n1 2 \"p\"\n";

namespace {

void ListAsTheMainWindowDoes() {
    ListingTurn turn;
    BeginListing(&turn);
    Answer answer;
    while (NextAnswer(&turn, &answer)) {
        // INT_MAX stands for "no row": an answer flagged again never reaches AddServerAnswer and
        // is skipped below, like one for which that call itself gives INT_MAX.
        int32_t index = answer.again ? INT_MAX
                                     : AddServerAnswer(answer.bytes, answer.length, answer.source, answer.pingMs,
                                                       answer.outside);
        // Freed before the skip, so answers that add no row are released too.
        free(answer.bytes);
        if (index == INT_MAX) continue;
        Rows.push_back(index);
        if (OnRow) OnRow();
    }
    EndListing(&turn);
}

MRESULT ReceiverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    bool sendTimer = msg == WM_TIMER && SHORT1FROMMP(mp1) == ID_SEND_TIMER;
    if (msg == UM_REFRESHDONE) {
        RefreshDone.push_back(MonotonicNs());
        return 0;
    }
    if (msg == UM_QUERYDONE) {
        ServerAddress server;
        while (TakeQueryEnd(&server, nullptr)) QueryEnds.push_back(server);
        return 0;
    }
    // Tested before the plain UM_DATAGRAM branch: with Listing set, answers go to Rows and
    // PostedAnswers stays empty, so WaitForPosted would run to its time limit. The send timer also
    // starts a listing turn here.
    if (Listing && (msg == UM_DATAGRAM || sendTimer)) {
        ListAsTheMainWindowDoes();
        return 0;
    }
    if (msg == UM_DATAGRAM) {
        Answer answer;
        while (TakeAnswer(&answer)) {
            // Copied by length, so NUL bytes inside an answer are kept, and before the free below.
            PostedAnswers.push_back({std::string(answer.bytes, answer.length), answer.source, answer.pingMs});
            PostedCount = PostedAnswers.size();
            free(answer.bytes);
        }
        return 0;
    }
    if (sendTimer) return 0;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

bool HasPosted(void* wanted) { return PostedAnswers.size() >= *static_cast<size_t*>(wanted); }

}  // namespace

BOOL RecordBox(PCSZ title, PCSZ text, ULONG) {
    Boxes.push_back(std::string(title ? title : "") + ": " + (text ? text : ""));
    return TRUE;
}

unsigned short LocalPort(int s) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The structure starts zeroed, so a failed call gives port 0.
    getsockname(s, (sockaddr*)&local, &length);
    return ntohs(local.sin_port);
}

int Pending(int s) {
    int bytes = 0;
    ioctl(s, FIONREAD, &bytes);
    return bytes;
}

bool TableHolds(void* wanted) { return ServerTable.Count() >= *static_cast<int*>(wanted); }
bool SentReach(void* wanted) { return SockSentCount() >= *static_cast<int*>(wanted); }

HMQ Transport::Queue = NULLHANDLE;

void Transport::SetUpTestSuite() {
    AppAnchor = WinInitialize(0);
    Queue = WinCreateMsgQueue(AppAnchor, 0);
}

void Transport::TearDownTestSuite() {
    WinDestroyMsgQueue(Queue);
    WinTerminate(AppAnchor);
}

void Transport::SetUp() {
    Boxes.clear();
    PostedAnswers.clear();
    PostedCount = 0;
    Listing = false;
    Rows.clear();
    OnRow = nullptr;
    RefreshDone.clear();
    QueryEnds.clear();
    WinSetMessageBoxHook(RecordBox);
    window = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, ReceiverProc, 0, IDD_ABOUT, nullptr);
    ASSERT_NE(window, nullptr);
}

void Transport::TearDown() {
    // The receiver ends before the socket is closed, and the window outlives both so that the pump
    // can still deliver to it.
    if (receiving) StopReceiver();
    CloseTransport();
    Pump(50);  // hands every answer still queued to the window, which frees it
    if (window) WinDestroyWindow(window);
    WinSetMessageBoxHook(nullptr);
    SockResetSeams();
    SockRecordSends(false);
    ServerTable.Clear();
    ReleaseConfig();
    // Configure changes this global, 0 by default, so it is put back for tests that don't call
    // Configure.
    Retries = 2;
    OnRow = nullptr;
}

void Transport::Configure(const std::vector<unsigned short>& ports, const std::vector<const char*>& addresses,
                          int32_t retries) {
    ReleaseConfig();
    Retries = retries;
    PortList = new PtrVector<unsigned short>(5);
    for (unsigned short port : ports) PortList->Add(new unsigned short(port));
    AddressList = new PtrVector<AddressEntry>(5);
    for (const char* address : addresses) {
        AddressText parsed;
        ParseAddressText(address, strlen(address), 0, ADDRESS_TEXT_NO_PORT, &parsed);
        AddressList->Add(new AddressEntry{DupString(address), parsed.address});
    }
}

void Transport::OpenAndReceive() {
    ASSERT_EQ(OpenQuerySocket(), 1);
    ASSERT_EQ(StartReceiver(window), 1);
    // Set only after both asserts passed, so TearDown doesn't stop a receiver that never started.
    receiving = true;
    clientPort = LocalPort(QuerySocket);
}

void Transport::Pump(int milliseconds) { WinPumpUntil(nullptr, nullptr, milliseconds); }

bool Transport::WaitForPosted(size_t count) { return WinPumpUntil(HasPosted, &count, 10000) != FALSE; }

void Transport::ListenTo(std::vector<testsupport::Udp>& silent) {
    std::vector<unsigned short> ports;
    for (testsupport::Udp& server : silent) ports.push_back(server.Port());
    Configure(ports, {"127.0.0.1"});
    // Set before receiving starts, so that the first answer is already listed.
    Listing = true;
    OpenAndReceive();
}

}  // namespace transporttest
