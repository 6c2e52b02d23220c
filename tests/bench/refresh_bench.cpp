// SPDX-License-Identifier: GPL-2.0-or-later
// A whole refresh of many loopback servers: the real transport, server table
// and server list of brisvue (headless), against the responder program, beside
// a minimal loop that does the same round trip on one socket (all requests,
// then all answers). Prints a table; every figure that matters is a ratio
// to something measured in the same run.
//
//   refresh_bench [N ...]        (default 1000 5000 10000)
#include "core/config.h"
#include "core/servertable.h"
#include "core/transport.h"
#include "resources/ids.h"
#include "sockets/sockseam.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const int StockReceiveBuffer = 212992;

// The responder program as a child, its ports read from its output.
struct Responder {
    pid_t pid = -1;
    int out = -1;
    std::vector<unsigned short> ports;

    bool Start(int count, const std::vector<std::string>& options = {}) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        int inFds[2];
        if (pipe(inFds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
        std::string program = std::string(BRISVUE_BENCH_DIR) + "/responder";
        std::string countText = std::to_string(count);
        std::vector<char*> argv = {program.data(), countText.data()};
        std::vector<std::string> copies = options;
        for (std::string& option : copies) argv.push_back(option.data());
        argv.push_back(nullptr);
        int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        close(inFds[0]);
        stdinFd = inFds[1];
        out = pipeFds[0];
        if (failed) return false;
        std::string text;
        char chunk[65536];
        while (text.find("ready\n") == std::string::npos) {
            ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0) return false;
            text.append(chunk, (size_t)n);
        }
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (line != "ready") ports.push_back((unsigned short)atoi(line.c_str()));
            at = end + 1;
        }
        return (int)ports.size() == count;
    }
    ~Responder() {
        if (stdinFd >= 0) close(stdinFd);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    int stdinFd = -1;
};

struct Round {
    double lastMs = 0, firstMs = 0, longestGapMs = 0;
    int rows = 0;
};

// One socket, every request, then every answer, with the receive buffer
// the system grants to one asking for plenty.
Round MinimalLoop(const std::vector<unsigned short>& ports, int expected) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int asked = 8 * 1024 * 1024;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    static const char query[] = "\xff\xff\xff\xffstatus";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Clock::time_point start = Clock::now();
    for (unsigned short port : ports) {
        to.sin_port = htons(port);
        sendto(s, query, sizeof query, 0, (sockaddr*)&to, sizeof to);
    }
    Round round;
    char buffer[2048];
    Clock::time_point last = start;
    pollfd waiting{s, POLLIN, 0};
    while (round.rows < expected && poll(&waiting, 1, 300) > 0) {
        if (recv(s, buffer, sizeof buffer, 0) < 0) break;
        last = Clock::now();
        if (round.rows++ == 0) round.firstMs = Ms(last - start);
    }
    round.lastMs = Ms(last - start);
    close(s);
    return round;
}

std::string TempFolder() {
    char pattern[] = "/tmp/refresh-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

QAbstractItemModel* ServerModel() {
    QWidget* widget = WinWidget(WinWindowFromID(MainWindow, IDC_SERVERS));
    if (!widget) return nullptr;
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view) view = widget->findChild<QAbstractItemView*>();
    return view ? view->model() : nullptr;
}

bool CountReached(void* wanted) { return ServerTable.Count() >= *static_cast<int*>(wanted); }

// Pumps until `expected` rows stand or no row has come for settleMs.
void Settle(int expected, int settleMs) {
    int seen = -1;
    while (ServerTable.Count() != seen) {
        seen = ServerTable.Count();
        if (WinPumpUntil(CountReached, &expected, settleMs)) return;
    }
}

bool StartClient(const std::string& folder, const std::vector<unsigned short>& ports) {
    std::string config = "Address 127.0.0.1\nIntervalBroadcast 0\n";
    for (unsigned short port : ports) config += "Port " + std::to_string(port) + "\n";
    std::string path = folder + "/brisvue.cfg";
    FILE* file = fopen(path.c_str(), "w");
    if (!file) return false;
    fputs(config.c_str(), file);
    fclose(file);
    if (StartBrisvue((folder + "/brisvue").c_str()) != 0) return false;
    // Shown, as its modal loop shows it: a hidden list measures all its rows
    // when it fits its columns, a shown one only those in view.
    if (QWidget* window = WinWidget(MainWindow)) window->show();
    return true;
}

// A refresh by the real program, timed from the first request to the last
// row, with the longest gap between two turns of the event loop meanwhile.
Round BrisvueRefresh(const std::vector<unsigned short>& ports, int expected, int receiveCap) {
    SockCapReceiveBuffer(receiveCap);
    std::string folder = TempFolder();
    Round round;
    if (!StartClient(folder, ports)) return round;
    Settle(expected, 500);  // the refresh of the start, answered and listed
    Retries = 0;            // one request each, so no repeat hides a loss

    Clock::time_point start, first, last, previousTurn;
    bool listing = false;
    int rows = 0;
    QAbstractItemModel* model = ServerModel();
    QMetaObject::Connection inserted;
    if (model)
        inserted = QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int from, int to) {
            if (!listing) return;
            Clock::time_point now = Clock::now();
            if (rows == 0) first = now;
            rows += to - from + 1;
            last = now;
        });
    // The refresh empties the list before its first request goes out: the
    // clock starts once the rows are gone.
    auto restart = [&] {
        if (listing && rows == 0) start = previousTurn = Clock::now();
    };
    if (model) {
        QObject::connect(model, &QAbstractItemModel::modelReset, restart);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, restart);
    }
    double longestGap = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        if (listing && rows < expected) longestGap = std::max(longestGap, Ms(now - previousTurn));
        previousTurn = now;
    });
    turns.start();

    listing = true;
    start = previousTurn = Clock::now();
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    Settle(expected, 500);
    listing = false;
    turns.stop();
    QObject::disconnect(inserted);
    if (model) QObject::disconnect(model, nullptr, nullptr, nullptr);

    round.rows = ServerTable.Count();
    round.firstMs = rows ? Ms(first - start) : 0;
    round.lastMs = rows ? Ms(last - start) : 0;
    round.longestGapMs = longestGap;
    WinPostMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
    RunBrisvue();
    SockCapReceiveBuffer(0);
    std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
    return round;
}

// Closes the real program while answers flood its socket: how long the
// close takes, and how many answers the hand-over dropped.
void CloseUnderFlood() {
    std::string folder = TempFolder();
    Responder one;
    if (!one.Start(1) || !StartClient(folder, one.ports)) return;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(QuerySocket, (sockaddr*)&local, &length);
    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::vector<std::thread> flooders;
    for (int t = 0; t < 3; t++)
        flooders.emplace_back([&] {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            std::string reply = "\xff\xff\xff\xffprint\n\\hostname\\flood\\mapname\\q2dm1\\maxclients\\8\n";
            sockaddr_in to = local;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            while (flooding.load())
                if (sendto(s, reply.data(), reply.size(), 0, (sockaddr*)&to, sizeof to) > 0) sent++;
            close(s);
        });
    WinPumpUntil(nullptr, nullptr, 1000);
    Clock::time_point asked = Clock::now();
    WinPostMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
    RunBrisvue();
    double closeMs = Ms(Clock::now() - asked);
    flooding = false;
    for (std::thread& flooder : flooders) flooder.join();
    printf("\nClose under a flood of %ld answers in %.1f s: window gone %.1f ms after WM_CLOSE; "
           "%u answers dropped by the hand-over\n",
           sent.load(), Ms(Clock::now() - asked + std::chrono::seconds(1)) / 1000, closeMs, DroppedDatagrams());
    std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string config = TempFolder();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    std::vector<int> counts;
    for (int i = 1; i < argc; i++) counts.push_back(atoi(argv[i]));
    if (counts.empty()) counts = {1000, 5000, 10000};

    printf("Refresh of N loopback servers, Retries 0. Times in ms from the first request;\n"
           "minimal = one socket, all requests, then all answers. capped = receive buffer %d bytes.\n\n",
           StockReceiveBuffer);
    printf("%6s | %8s %8s %5s %8s | %8s %8s %5s | %8s %5s | %7s %7s | %7s %7s\n", "N", "last", "first", "lost",
           "gap", "capped", "first", "lost", "minimal", "lost", "last/", "first/", "us/row", "capped");
    printf("%6s | %8s %8s %5s %8s | %8s %8s %5s | %8s %5s | %7s %7s | %7s %7s\n", "", "row", "row", "", "longest",
           "last", "row", "", "", "", "minimal", "minimal", "", "us/row");
    double perRowSmallest = 0, perRowLargest = 0;
    for (int n : counts) {
        Responder responder;
        if (!responder.Start(n)) {
            fprintf(stderr, "responder for %d servers did not start\n", n);
            return 1;
        }
        Round minimal = MinimalLoop(responder.ports, n);
        Round real = BrisvueRefresh(responder.ports, n, 0);
        Round capped = BrisvueRefresh(responder.ports, n, StockReceiveBuffer);
        double perRow = real.lastMs * 1000 / n;
        if (n == counts.front()) perRowSmallest = perRow;
        if (n == counts.back()) perRowLargest = perRow;
        printf("%6d | %8.1f %8.2f %5d %8.2f | %8.1f %8.2f %5d | %8.1f %5d | %7.2f %7.3f | %7.2f %7.2f\n", n,
               real.lastMs, real.firstMs, n - real.rows, real.longestGapMs, capped.lastMs, capped.firstMs,
               n - capped.rows, minimal.lastMs, n - minimal.rows, real.lastMs / minimal.lastMs,
               real.firstMs / minimal.lastMs, perRow, capped.lastMs * 1000 / n);
        fflush(stdout);
    }
    if (perRowSmallest > 0)
        printf("\ncost per row at N=%d / at N=%d: %.2f\n", counts.back(), counts.front(), perRowLargest / perRowSmallest);

    // 100 silent servers among 1,000 against the 900 that answer alone.
    Responder answering, mixed;
    if (answering.Start(900) && mixed.Start(1000, {"--silent-every", "10"})) {
        Round alone = BrisvueRefresh(answering.ports, 900, 0);
        Round withSilent = BrisvueRefresh(mixed.ports, 900, 0);
        Round cappedAlone = BrisvueRefresh(answering.ports, 900, StockReceiveBuffer);
        Round cappedSilent = BrisvueRefresh(mixed.ports, 900, StockReceiveBuffer);
        printf("\n900 answering: %.1f ms alone, %.1f ms with 100 silent among them (%.2fx), lost %d\n", alone.lastMs,
               withSilent.lastMs, withSilent.lastMs / alone.lastMs, 900 - withSilent.rows);
        printf("capped:        %.1f ms alone, %.1f ms with 100 silent among them (%.2fx), lost %d\n",
               cappedAlone.lastMs, cappedSilent.lastMs, cappedSilent.lastMs / cappedAlone.lastMs,
               900 - cappedSilent.rows);
    }
    CloseUnderFlood();
    std::string remove = "rm -rf '" + config + "'";
    return system(remove.c_str()) == 0 ? 0 : 1;
}
