// SPDX-License-Identifier: GPL-2.0-or-later
// A whole refresh of many loopback servers: the real transport, server table
// and server list of brisvue (headless), against the responder program, beside
// a minimal loop that does the same round trip on one socket (all requests,
// then all answers). Prints a table; every figure that matters is a ratio
// to something measured in the same run. Each figure is the median of
// R refreshes in each of a few turns (lost: the most lost in any of them).
//
//   refresh_bench [--repeats R] [N ...]     (default R 3, N 1000 5000 10000)
//   refresh_bench --close-only              (only the close under a flood)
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
#include <fcntl.h>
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
        // Only the child's own ends stay open in it: a responder ends when
        // its standard input does, also when the benchmark is killed.
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
        int inFds[2];
        if (pipe2(inFds, O_CLOEXEC) != 0) return false;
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

// The most requests that had gone out when the first row was listed, in the
// refreshes that counted them (counting costs a lock a send, so those are
// not timed).
int MostSentBeforeFirstRow = 0;

int Repeats = 3;

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of each time over the rounds, and the fewest rows.
Round Typical(const std::vector<Round>& rounds) {
    std::vector<double> last, first, gap;
    Round typical;
    typical.rows = rounds.empty() ? 0 : rounds.front().rows;
    for (const Round& round : rounds) {
        last.push_back(round.lastMs);
        first.push_back(round.firstMs);
        gap.push_back(round.longestGapMs);
        typical.rows = std::min(typical.rows, round.rows);
    }
    typical.lastMs = Median(last);
    typical.firstMs = Median(first);
    typical.longestGapMs = Median(gap);
    return typical;
}

// One socket, every request, then every answer. Uncapped: the buffer is
// forced past the system's limit where that is allowed (to root), so that
// nothing is lost and the round trip is the one to beat.
Round MinimalLoop(const std::vector<unsigned short>& ports, int expected) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int asked = 32 * 1024 * 1024;
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked) != 0)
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

// One request to each server, so that no repeat hides a loss.
bool StartClient(const std::string& folder, const std::vector<unsigned short>& ports) {
    std::string config = "Address 127.0.0.1\nIntervalBroadcast 0\nRetries 0\n";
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

// A refresh by the real program (started already), timed from the first
// request to the last row, with the longest gap between two turns of the
// event loop meanwhile, up to the turn after the last row.
Round TimedRefresh(int expected, bool countSends = false) {
    Round round;
    Clock::time_point start, first, last, previousTurn;
    bool listing = false;
    int rows = 0;
    QAbstractItemModel* model = ServerModel();
    if (!model) return round;
    QMetaObject::Connection inserted =
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int from, int to) {
            if (!listing) return;
            Clock::time_point now = Clock::now();
            if (rows == 0) first = now;
            if (rows == 0 && countSends) MostSentBeforeFirstRow = std::max(MostSentBeforeFirstRow, SockSentCount());
            rows += to - from + 1;
            last = now;
        });
    // The refresh empties the list before its first request goes out: the
    // clock starts once the rows are gone.
    auto restart = [&] {
        if (listing && rows == 0) start = previousTurn = Clock::now();
    };
    QMetaObject::Connection reset = QObject::connect(model, &QAbstractItemModel::modelReset, restart);
    QMetaObject::Connection removed = QObject::connect(model, &QAbstractItemModel::rowsRemoved, restart);
    double longestGap = 0;
    bool listedAll = false;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        if (listing && !listedAll) longestGap = std::max(longestGap, Ms(now - previousTurn));
        listedAll = rows >= expected;
        previousTurn = now;
    });
    turns.start();

    listing = true;
    if (countSends) SockRecordSends(true);
    start = previousTurn = Clock::now();
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    Settle(expected, 500);
    WinPumpUntil(nullptr, nullptr, 20);  // the turn after the last row
    listing = false;
    if (countSends) SockRecordSends(false);
    turns.stop();
    QObject::disconnect(inserted);
    QObject::disconnect(reset);
    QObject::disconnect(removed);

    round.rows = ServerTable.Count();
    round.firstMs = rows ? Ms(first - start) : 0;
    round.lastMs = rows ? Ms(last - start) : 0;
    round.longestGapMs = longestGap;
    return round;
}

// The real program started with its receive buffer capped (0: as the
// system grants), Repeats refreshes after the one of its start, and a close.
void BrisvueRefreshes(const std::vector<unsigned short>& ports, int expected, int receiveCap,
                      std::vector<Round>& rounds) {
    SockCapReceiveBuffer(receiveCap);
    std::string folder = TempFolder();
    // Nothing kept from an earlier start: the columns are fitted to the
    // rows, as for a new user.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    if (StartClient(folder, ports)) {
        Settle(expected, 500);  // the refresh of the start, answered and listed
        for (int r = 0; r < Repeats; r++) rounds.push_back(TimedRefresh(expected));
        TimedRefresh(expected, true);
        WinPostMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
        RunBrisvue();
    }
    SockCapReceiveBuffer(0);
    std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
}

void MinimalLoops(const std::vector<unsigned short>& ports, int expected, std::vector<Round>& rounds) {
    for (int r = 0; r < Repeats; r++) {
        rounds.push_back(MinimalLoop(ports, expected));
        usleep(100 * 1000);  // late answers of a lossy round drained by the responder
    }
}

// Measurements are taken in turns, so that the machine's other work
// weighs on all of them alike.
const int Turns = 3;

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
    bool closeOnly = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            Repeats = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--close-only") == 0)
            closeOnly = true;
        else
            counts.push_back(atoi(argv[i]));
    }
    if (closeOnly) {
        CloseUnderFlood();
        return 0;
    }
    if (counts.empty()) counts = {1000, 5000, 10000};

    printf("Refresh of N loopback servers, Retries 0, median of %d refreshes. Times in ms from the first\n"
           "request; minimal = one socket, all requests, then all answers (buffer uncapped);\n"
           "capped = brisvue's receive buffer capped at %d bytes; gap = longest between two turns\n"
           "of the event loop while listing; lost = the most lost in any refresh.\n\n",
           Repeats * Turns, StockReceiveBuffer);
    printf("%6s | %8s %8s %8s | %8s %8s | %7s %7s %7s %7s | %7s %7s | %5s %5s %5s\n", "N", "minimal", "last",
           "first", "capped", "gap", "last/", "capped/", "first/", "gap/", "us/row", "capped", "lost", "lost",
           "lost");
    printf("%6s | %8s %8s %8s | %8s %8s | %7s %7s %7s %7s | %7s %7s | %5s %5s %5s\n", "", "", "row", "row",
           "last", "longest", "minimal", "minimal", "minimal", "minimal", "", "us/row", "", "cap", "min");
    double perRowSmallest = 0, perRowLargest = 0, cappedSmallest = 0, cappedLargest = 0;
    std::string firstRowSends;
    for (int n : counts) {
        Responder responder;
        if (!responder.Start(n)) {
            printf("%6d | the responder could not open its sockets (ports in use?)\n", n);
            continue;
        }
        std::vector<Round> minimals, reals, cappeds;
        MostSentBeforeFirstRow = 0;
        for (int turn = 0; turn < Turns; turn++) {
            MinimalLoops(responder.ports, n, minimals);
            BrisvueRefreshes(responder.ports, n, 0, reals);
            BrisvueRefreshes(responder.ports, n, StockReceiveBuffer, cappeds);
        }
        Round minimal = Typical(minimals), real = Typical(reals), capped = Typical(cappeds);
        double perRow = real.lastMs * 1000 / n, cappedPerRow = capped.lastMs * 1000 / n;
        if (n == counts.front()) perRowSmallest = perRow, cappedSmallest = cappedPerRow;
        if (n == counts.back()) perRowLargest = perRow, cappedLargest = cappedPerRow;
        printf("%6d | %8.1f %8.1f %8.2f | %8.1f %8.1f | %7.2f %7.2f %7.3f %7.2f | %7.2f %7.2f | %5d %5d %5d\n", n,
               minimal.lastMs, real.lastMs, real.firstMs, capped.lastMs, real.longestGapMs,
               real.lastMs / minimal.lastMs, capped.lastMs / minimal.lastMs, real.firstMs / minimal.lastMs,
               real.longestGapMs / minimal.lastMs, perRow, cappedPerRow, n - real.rows, n - capped.rows,
               n - minimal.rows);
        firstRowSends += " " + std::to_string(MostSentBeforeFirstRow);
        fflush(stdout);
    }
    printf("\nrequests out when the first row was listed, at most (per N, the first slice is 16):%s\n",
           firstRowSends.c_str());
    if (perRowSmallest > 0 && cappedSmallest > 0)
        printf("cost per row at N=%d / at N=%d: %.2f (capped %.2f)\n", counts.back(), counts.front(),
               perRowLargest / perRowSmallest, cappedLargest / cappedSmallest);

    // A tenth of the servers silent, against those that answer alone. The
    // refreshes are short: there are more of them, taken in turns, so that
    // the machine's other work weighs on both alike.
    printf("\n");
    for (int total : {1000, 10000}) {
        int answers = total - total / 10;
        Responder answering, mixed;
        if (!answering.Start(answers) || !mixed.Start(total, {"--silent-every", "10"})) continue;
        for (int cap : {0, StockReceiveBuffer}) {
            std::vector<Round> aloneRounds, silentRounds;
            for (int turn = 0; turn < 2 * Turns; turn++) {
                BrisvueRefreshes(answering.ports, answers, cap, aloneRounds);
                BrisvueRefreshes(mixed.ports, answers, cap, silentRounds);
            }
            Round alone = Typical(aloneRounds);
            Round withSilent = Typical(silentRounds);
            printf("%5d answering%s: %6.1f ms alone, %6.1f ms with %d silent among them (%.2fx), lost %d\n", answers,
                   cap ? ", capped" : "        ", alone.lastMs, withSilent.lastMs, total / 10,
                   withSilent.lastMs / alone.lastMs, answers - withSilent.rows);
        }
    }
    CloseUnderFlood();
    std::string remove = "rm -rf '" + config + "'";
    return system(remove.c_str()) == 0 ? 0 : 1;
}
