// SPDX-License-Identifier: GPL-2.0-or-later
// quake2:// links in the real window against real decoyd processes: a link
// asks its server, lists it selected (not a favourite) and asks whether to
// join it, Yes starting the game through Connect; a silent server is
// greyed and nothing is asked; a link that names no server is refused in a
// box. Links come as a later start hands them over (UM_INSTANCELINE), and
// from a real later brisvue through the hand-over socket, whose bad peers
// are dropped.
#include "clientharness.h"
#include "gamerecords.h"
#include "support/support.h"

#include "core/oneinstance.h"
#include "core/servertable.h"
#include "core/transport.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "ui/favourites.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace uitest;

namespace {

const std::string FakeGame = FAKEGAME_PATH;

// Hands a link to the window as a later start does.
void HandOver(const std::string& link) {
    INSTANCELINE* line = (INSTANCELINE*)calloc(1, sizeof *line);
    ASSERT_NE(line, nullptr);
    line->length = link.size() < sizeof line->link ? link.size() : sizeof line->link;
    memcpy(line->link, link.data(), line->length);
    ASSERT_TRUE(WinPostMsg(MainWindow, UM_INSTANCELINE, MPFROMP(line), MPVOID));
}

// The name service of these tests: linked.test is this machine.
const char* Names(const char* host) { return strcmp(host, "linked.test") == 0 ? "127.0.0.1" : nullptr; }

// The first box whose text holds part, or null.
const Box* BoxWith(const std::string& part) {
    for (const Box& box : Boxes())
        if (box.text.find(part) != std::string::npos) return &box;
    return nullptr;
}

std::string SelectedAddress() {
    const ServerRecord* selected = SelectedRecord();
    return selected ? selected->addressText : "";
}

class Links : public testing::Test {
protected:
    void SetUp() override {
        SockSetNameService(Names);
        WinSetMessageBoxChoice(MBID_YES);
        ASSERT_TRUE(listed.Start());
        ASSERT_TRUE(linked.Start());
        // The refresh asks one decoyd; the link names the other.
        ASSERT_EQ(client.Start(Config(listed.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n")), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1 && !RefreshUnderWay(); }, 10000));
        ClearBoxes();
    }
    void TearDown() override {
        SockSetNameService(nullptr);
        WinSetMessageBoxChoice(MBID_YES);
    }
    std::string Linked() const { return "127.0.0.1:" + std::to_string(linked.Port()); }

    GameRecords records;
    Decoy listed, linked;
    Client client;
};

// Yes joins the link's server: its row is listed and selected, it stays
// no favourite, and the game is told to connect to it.
TEST_F(Links, ALinkAsksItsServerSelectsItsRowAndYesJoinsIt) {
    std::string server = "linked.test:" + std::to_string(linked.Port());
    HandOver("quake2://" + server + "/");
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    EXPECT_EQ(BoxWith("Join ")->text, "Join " + server + "?");
    EXPECT_EQ(BoxWith("Join ")->title, "quake2:// link");
    EXPECT_GE(linked.Received(), 1);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 2u);
    EXPECT_EQ(SelectedAddress(), Linked());
    EXPECT_FALSE(IsFavourite(ServerTable.Find(SelectedRecord()->address)->address));
    fakegame::Run run = records.NextRun();
    EXPECT_EQ(Args(run), (std::vector<std::string>{"+connect", Linked()}));
    EXPECT_EQ(Boxes().size(), 1u);
}

// No starts nothing; the row stays, selected.
TEST_F(Links, NoStartsNoGame) {
    WinSetMessageBoxChoice(MBID_NO);
    HandOver("quake2://" + Linked());
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    EXPECT_EQ(SelectedAddress(), Linked());
}

// A link to a server that is listed already asks it again and selects it.
TEST_F(Links, ALinkToAListedServerSelectsItsRow) {
    WinSetMessageBoxChoice(MBID_NO);
    ClickRow(IDC_SERVERS, 0);
    HandOver("quake2://" + Linked());
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    ClearBoxes();
    std::string first = "127.0.0.1:" + std::to_string(listed.Port());
    int before = listed.Received();
    HandOver("quake2://" + first);
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    EXPECT_EQ(BoxWith("Join ")->text, "Join " + first + "?");
    EXPECT_GT(listed.Received(), before);
    EXPECT_EQ(SelectedAddress(), first);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 2u);
}

// An IPv6 link in brackets asks that server on IPv6 (decoyd listens on
// both families) and joins it as the game reads it, "[v6]:port".
TEST_F(Links, AnIPv6LinkAsksAndJoinsItsServer) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    std::string server = "[::1]:" + std::to_string(linked.Port());
    HandOver("quake2://" + server + "/");
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    EXPECT_EQ(BoxWith("Join ")->text, "Join " + server + "?");
    EXPECT_EQ(SelectedAddress(), server);
    fakegame::Run run = records.NextRun();
    EXPECT_EQ(Args(run), (std::vector<std::string>{"+connect", server}));
}

// A server that does not answer is listed greyed "no answer", selected,
// and nothing is asked.
TEST_F(Links, ASilentServerIsGreyedAndNothingIsAsked) {
    unsigned short silent = testsupport::FreeUdpPort();
    std::string address = "127.0.0.1:" + std::to_string(silent);
    HandOver("quake2://" + address);
    ASSERT_TRUE(PumpUntil([&] { return SelectedAddress() == address; }, 15000));
    Rows rows = ListRows(IDC_SERVERS);
    int row = rows[0][3] == address ? 0 : 1;
    EXPECT_EQ(rows[row][4], "no answer");
    EXPECT_TRUE(RowGreyed(row));
    Pump(300);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
}

// Every link that names no server: one box naming the link (cut to 100
// characters) and why; nothing is asked of any server.
TEST_F(Links, ALinkThatNamesNoServerIsRefusedInABoxSayingWhy) {
    const std::string longHost(300, 'a');
    struct Case {
        const char* name;
        std::string link;
        std::string shown;
        const char* why;
    } cases[] = {
        {"empty", "quake2://", "quake2://", "it names no server"},
        {"port 0", "quake2://host:0", "quake2://host:0", "the port must be a number from 1 to 65535"},
        {"port past 65535", "quake2://host:99999", "quake2://host:99999", "the port must be a number from 1 to 65535"},
        {"a blank", "quake2://a b", "quake2://a b", "it holds a blank"},
        {"a path", "quake2://host/../x", "quake2://host/../x", "nothing after the server but a /"},
        {"user and password", "quake2://user:pw@host", "quake2://user:pw@host", "names no user or password"},
        {"bracket left open", "quake2://[::1", "quake2://[::1", "neither a host name nor an address"},
        {"host of 300 characters", "quake2://" + longHost, "quake2://" + longHost.substr(0, 91) + "...",
         "at most 253 characters"},
        {"not UTF-8", "quake2://h\xff" "st", "quake2://h?st", "outside ASCII"},
        {"a NUL byte", std::string("quake2://ho\0st", 14), "quake2://ho?st", "a control character"},
        {"javascript", "javascript:alert(1)", "javascript:alert(1)", "it is not a quake2:// link"},
        {"another scheme", "http://example.org/", "http://example.org/", "it is not a quake2:// link"},
        {"a host not found", "quake2://nowhere.test", "quake2://nowhere.test", "the host can't be found"},
        {"a broadcast address", "quake2://255.255.255.255", "quake2://255.255.255.255", "can't be a game server"},
    };
    int listedBefore = listed.Received(), linkedBefore = linked.Received();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBoxes();
        HandOver(c.link);
        ASSERT_TRUE(PumpUntil([] { return !Boxes().empty(); }, 5000));
        Pump(50);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text.rfind("The link " + c.shown + " can't be opened: ", 0), 0u) << Boxes()[0].text;
        EXPECT_NE(Boxes()[0].text.find(c.why), std::string::npos) << Boxes()[0].text;
    }
    Pump(300);
    EXPECT_EQ(listed.Received(), listedBefore);
    EXPECT_EQ(linked.Received(), linkedBefore);
    EXPECT_EQ(ListRows(IDC_SERVERS).size(), 1u);
}

// The hand-over socket in a folder of the test's own, with this process
// as the first brisvue.
class HandOverSocket : public Links {
protected:
    void SetUp() override {
        mkdir(runtime.File("run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.File("run").c_str(), 1);
        setenv("DISPLAY", ":71", 1);
        ASSERT_EQ(ClaimInstance(nullptr, 0), INSTANCE_FIRST);
        Links::SetUp();
        ASSERT_TRUE(StartInstanceListener(MainWindow));
    }
    void TearDown() override {
        StopInstanceListener();
        Links::TearDown();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("DISPLAY");
    }
    std::string SocketPath() const { return runtime.File("run/brisvue-:71"); }
    // A peer of the test's own on the socket.
    int Connect() const {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
        if (connect(s, (sockaddr*)&address, sizeof address) != 0) {
            close(s);
            return -1;
        }
        return s;
    }
    testsupport::TempDir runtime;
};

// The real brisvue, started with a link while this one runs, hands it over
// and ends with 0; the socket is its owner's alone.
TEST_F(HandOverSocket, ARealLaterStartHandsItsLinkOverAndEnds) {
    struct stat made{};
    ASSERT_EQ(stat(SocketPath().c_str(), &made), 0);
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    WinSetMessageBoxChoice(MBID_NO);
    testsupport::Child later;
    ASSERT_TRUE(later.Start({testsupport::BuiltProgram("brisvue"), "quake2://" + Linked()},
                            {"XDG_CONFIG_HOME=" + runtime.File("none"), "XDG_CONFIG_DIRS=" + runtime.File("none"),
                             "QT_QPA_PLATFORM=offscreen"}));
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    EXPECT_EQ(later.Wait(5000), 0) << later.Stderr();
    EXPECT_EQ(SelectedAddress(), Linked());
}

// Bad peers are dropped within the time limit, and the window is never
// held: a flood of slow writers, a line too long, a line with no link. A
// link sent after them still comes, within about a slow writer's second.
TEST_F(HandOverSocket, BadPeersAreDroppedAndTheWindowGoesOn) {
    WinSetMessageBoxChoice(MBID_NO);
    std::vector<int> flood;
    for (int i = 0; i < 20; i++) {
        flood.push_back(Connect());
        ASSERT_GE(flood.back(), 0);
    }
    int slow = flood[0];
    int tooLong = Connect();
    ASSERT_GE(tooLong, 0);
    std::string line = "open quake2://" + std::string(1100, 'a') + "\n";
    send(tooLong, line.data(), line.size(), MSG_NOSIGNAL);
    int noLink = Connect();
    ASSERT_GE(noLink, 0);
    send(noLink, "hello\n", 6, MSG_NOSIGNAL);
    // The window goes on while the slow writer holds the listener.
    auto start = std::chrono::steady_clock::now();
    Pump(300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    int good = Connect();
    ASSERT_GE(good, 0);
    std::string open = "open quake2://" + Linked() + "\n";
    send(good, open.data(), open.size(), MSG_NOSIGNAL);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return BoxWith("Join ") != nullptr; }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(3000));
    char answer[8] = {};
    EXPECT_EQ(recv(good, answer, sizeof answer, 0), 3);
    EXPECT_STREQ(answer, "ok\n");
    // The slow writer was dropped after its second: its end reads nothing.
    EXPECT_EQ(recv(slow, answer, sizeof answer, 0), 0);
    EXPECT_LE(recv(noLink, answer, sizeof answer, 0), 0);  // closed, or reset with its line unread
    EXPECT_EQ(Boxes().size(), 1u);  // the good link's question alone
    for (int s : {tooLong, noLink, good}) close(s);
    for (int s : flood) close(s);
}

// A peer of another user is dropped unread (as root: the peer turns into
// nobody before it connects).
TEST_F(HandOverSocket, APeerOfAnotherUserIsDropped) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(runtime.File("run").c_str(), 0755), 0);
    ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);  // so that the other user can connect at all
    int pair[2];
    ASSERT_EQ(pipe(pair), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int s = Connect();
        if (s < 0) _exit(3);
        std::string open = "open quake2://" + Linked() + "\n";
        send(s, open.data(), open.size(), MSG_NOSIGNAL);
        char answer[8] = {};
        ssize_t got = recv(s, answer, sizeof answer, 0);
        _exit(got <= 0 ? 0 : 4);  // dropped: closed (or reset, its line unread), no "ok"
    }
    int status = -1;
    bool ended = false;
    ASSERT_TRUE(PumpUntil([&] { return ended || (ended = waitpid(child, &status, WNOHANG) == child); }, 5000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Pump(500);
    EXPECT_EQ(BoxWith("Join "), nullptr);
}

}  // namespace
