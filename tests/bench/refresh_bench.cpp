// SPDX-License-Identifier: GPL-2.0-or-later
// A whole refresh of many loopback servers: the real transport, server table
// and server list of brisvue (headless), against the responder program, beside
// a minimal loop that does the same round trip on one socket (all requests,
// then all answers). Prints a table; every figure that matters is a ratio
// to something measured in the same run. Each figure is the median of
// R refreshes in each of a few turns (lost: the most lost in any of them).
//
//   refresh_bench [--repeats R] [N ...]     (default R 3, N 1000 5000 10000)
//   refresh_bench --close-only              (only the close times)
// KB per row: the resident size the rows of the first start's refresh
// added, over them (only for the run's first N; 0 for the others).
#include "core/config.h"
#include "core/servertable.h"
#include "core/sourcesseam.h"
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
#include <sys/stat.h>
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
    // All the requests received so far (the responder's "count" line).
    long Requests() {
        if (write(stdinFd, "count\n", 6) != 6) return -1;
        std::string text;
        char chunk[256];
        while (text.find('\n') == std::string::npos) {
            ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0) return -1;
            text.append(chunk, (size_t)n);
        }
        return text.rfind("requests ", 0) == 0 ? atol(text.c_str() + 9) : -1;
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

// The resident size the rows of the process's first start added, over
// those rows: later starts reuse what earlier ones freed, so only the first
// counts (its N is the first of the run). 0 until then.
double KbPerRow = 0;
bool MemoryMeasured = false;

long ResidentKb() {
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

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

// One request to each server, so that no repeat hides a loss. extra: more
// lines of the configuration.
bool StartClient(const std::string& folder, const std::vector<unsigned short>& ports, const std::string& extra = "") {
    std::string config = "Address 127.0.0.1\nIntervalBroadcast 0\nRetries 0\n" + extra;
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

// The records heard in the refresh under way.
int HeardCount() {
    int heard = 0;
    for (int32_t i = 0; i < ServerTable.Count(); i++) heard += ServerTable.At(i)->heard;
    return heard;
}

// A refresh in place by the real program (its list filled already), timed
// from the request to the turn in which the last server's row was updated,
// with the longest gap between two turns meanwhile.
Round TimedRefreshInPlace(int expected) {
    Round round;
    Clock::time_point start, last, previousTurn;
    bool done = false;
    double longestGap = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        if (done) return;
        longestGap = std::max(longestGap, Ms(now - previousTurn));
        previousTurn = now;
        if (HeardCount() >= expected) {
            done = true;
            last = now;
        }
    });
    turns.start();
    start = previousTurn = Clock::now();
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
    for (int waited = 0; !done && waited < 100; waited++) WinPumpUntil(nullptr, nullptr, 20);
    turns.stop();
    WinPumpUntil(nullptr, nullptr, 500);  // the refresh's end, before the next one
    round.rows = HeardCount();
    round.lastMs = done ? Ms(last - start) : 0;
    round.longestGapMs = longestGap;
    return round;
}

// A refresh that starts over by the real program (started already), timed
// from the first request to the last row, with the longest gap between two
// turns of the event loop meanwhile, up to the turn after the last row.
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
    WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDM_REFRESHANEW), MPVOID);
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
                      std::vector<Round>& rounds, std::vector<Round>* inPlace = nullptr) {
    SockCapReceiveBuffer(receiveCap);
    std::string folder = TempFolder();
    // Nothing kept from an earlier start: the columns are fitted to the
    // rows, as for a new user.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    long before = 0;
    if (StartClient(folder, ports)) {
        bool measuring = receiveCap == 0 && !MemoryMeasured;
        before = ResidentKb();  // the window is up, no row listed yet
        Settle(expected, 500);  // the refresh of the start, answered and listed
        if (measuring && ServerTable.Count() > 0) {
            KbPerRow = double(ResidentKb() - before) / ServerTable.Count();
            MemoryMeasured = true;
        }
        for (int r = 0; r < Repeats; r++) rounds.push_back(TimedRefresh(expected));
        TimedRefresh(expected, true);
        if (inPlace)
            for (int r = 0; r < Repeats; r++) inPlace->push_back(TimedRefreshInPlace(expected));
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

// Three threads sending a reply as fast as they can to port (network
// order) on 127.0.0.1, from the start to the end of the flood's life.
struct Flood {
    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::vector<std::thread> threads;

    explicit Flood(uint16_t port) {
        for (int t = 0; t < 3; t++)
            threads.emplace_back([this, port] {
                int s = socket(AF_INET, SOCK_DGRAM, 0);
                std::string reply = "\xff\xff\xff\xffprint\n\\hostname\\flood\\mapname\\q2dm1\\maxclients\\8\n";
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = port;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                while (flooding.load())
                    if (sendto(s, reply.data(), reply.size(), 0, (sockaddr*)&to, sizeof to) > 0) sent++;
                close(s);
            });
    }
    ~Flood() {
        flooding = false;
        for (std::thread& thread : threads) thread.join();
    }
};

// The local port (network order) of the UDP socket of process pid, found
// through its descriptors and the system's socket table; 0 when none.
uint16_t ProcessUdpPort(pid_t pid) {
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> inodes;
    for (int fd = 0; fd < 1024; fd++) {
        char target[64];
        ssize_t n = readlink((fdDir + "/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (strncmp(target, "socket:[", 8) == 0) inodes.push_back(std::string(target + 8, strlen(target) - 9));
    }
    FILE* table = fopen(("/proc/" + std::to_string(pid) + "/net/udp").c_str(), "r");
    if (!table) return 0;
    char line[512];
    unsigned port = 0;
    while (!port && fgets(line, sizeof line, table)) {
        unsigned localPort;
        char inode[32];
        if (sscanf(line, " %*d: %*x:%x %*x:%*x %*x %*x:%*x %*x:%*x %*x %*d %*d %31s", &localPort, inode) != 2) continue;
        if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) port = localPort;
    }
    fclose(table);
    return htons((uint16_t)port);
}

// Closes of each kind measured; the table gives their median and longest.
const int CloseRuns = 7;

struct CloseFigures {
    std::vector<double> ms;
    std::vector<double> refreshMs;  // the Refresh command before each close in the process
    long flooded = 0;               // answers sent during the last close's run, 0 without a flood
};

// What a close's run has besides its ten servers.
enum CloseWhile { TEN_LISTED, UNDER_A_FLOOD, SOURCES_WAITING };

// Name lookups of the sources in the process, held until the benchmark
// lets go, as a lookup the system can't interrupt.
std::atomic<bool> LookupsHeld{false};

const char* HeldLookup(const char*) {
    while (LookupsHeld) usleep(5000);
    return nullptr;
}

// Sources that wait for ever: a master that never answers and a server
// list whose web server never answers (sockets of the benchmark's own on
// 127.0.0.1 that nobody reads), and in the process a master whose name
// lookup hangs. Their configuration lines, or "" when a socket could not
// be had.
struct WaitingSources {
    int master = socket(AF_INET, SOCK_DGRAM, 0);
    int web = socket(AF_INET, SOCK_STREAM, 0);

    static unsigned short Bound(int s) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (s < 0 || bind(s, (sockaddr*)&local, sizeof local) != 0 ||
            getsockname(s, (sockaddr*)&local, &length) != 0)
            return 0;
        return ntohs(local.sin_port);
    }
    std::string Config(bool hungLookup) {
        unsigned short masterPort = Bound(master), webPort = Bound(web);
        if (!masterPort || !webPort || listen(web, 16) != 0) return "";
        std::string lines = "MasterTimeout 60\nMaster 127.0.0.1:" + std::to_string(masterPort) +
                            "\nServerList http://127.0.0.1:" + std::to_string(webPort) + "/list\n";
        if (hungLookup) lines += "Master master.invalid\n";
        return lines;
    }
    ~WaitingSources() {
        if (master >= 0) close(master);
        if (web >= 0) close(web);
    }
};

// The close button's way (Alt+F4 and the window list's Close too): the
// frame is asked to close, as the window system asks it, and the loop runs
// until the program would return from main. In the benchmark's process;
// before the close, the Refresh button's command is timed (*refreshMs).
double CloseFrameInProcess(const std::vector<unsigned short>& ports, CloseWhile during, long* flooded,
                           double* refreshMs) {
    std::string folder = TempFolder();
    double ms = -1;
    WaitingSources sources;
    std::string extra = during == SOURCES_WAITING ? sources.Config(true) : "";
    if (during == SOURCES_WAITING && extra.empty()) return -1;
    LookupsHeld = true;
    SockSetNameService(HeldLookup);
    if (StartClient(folder, ports, extra)) {
        Settle((int)ports.size(), 500);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(QuerySocket, (sockaddr*)&local, &length);
        Flood* flooding = during == UNDER_A_FLOOD ? new Flood(local.sin_port) : nullptr;
        if (flooding) WinPumpUntil(nullptr, nullptr, 500);
        Clock::time_point refresh = Clock::now();
        WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(IDC_REFRESH), MPVOID);
        *refreshMs = Ms(Clock::now() - refresh);
        Clock::time_point asked = Clock::now();
        if (QWidget* window = WinWidget(MainWindow)) window->close();
        RunBrisvue();
        ms = Ms(Clock::now() - asked);
        if (flooding) *flooded = flooding->sent.load();
        delete flooding;
    }
    // The lookup left behind by the close ends on its own.
    LookupsHeld = false;
    SockSetNameService(nullptr);
    std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
    return ms;
}

// SIGTERM to the real program, a process of its own started from a copy
// beside its configuration, timed until the process has ended and been
// reaped: all of the close and the end of the process.
double CloseProgramBySignal(const std::string& program, const std::vector<unsigned short>& ports, Responder& servers,
                            CloseWhile during, long* flooded) {
    bool flood = during == UNDER_A_FLOOD;
    WaitingSources sources;
    // No name lookup hangs in a process of its own: that would take a name
    // service of the benchmark's.
    std::string extra = during == SOURCES_WAITING ? sources.Config(false) : "";
    if (during == SOURCES_WAITING && extra.empty()) return -1;
    std::string folder = TempFolder();
    std::string copy = "cp '" + program + "' '" + folder + "/brisvue'";
    std::string config = "Address 127.0.0.1\nIntervalBroadcast 0\nRetries 0\n" + extra;
    for (unsigned short port : ports) config += "Port " + std::to_string(port) + "\n";
    FILE* file = fopen((folder + "/brisvue.cfg").c_str(), "w");
    double ms = -1;
    if (file && system(copy.c_str()) == 0) {
        fputs(config.c_str(), file);
        fclose(file);
        file = nullptr;
        std::string path = folder + "/brisvue";
        char* argv[] = {path.data(), nullptr};
        pid_t pid = -1;
        long before = servers.Requests();
        // What the program prints would break up the table.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        int failed = posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed == 0) {
            // Listed: every server asked, and a moment to list the answers.
            for (int wait = 0; wait < 500 && servers.Requests() < before + (long)ports.size(); wait++) usleep(10000);
            usleep(300 * 1000);
            uint16_t port = ProcessUdpPort(pid);
            Flood* flooding = flood && port ? new Flood(port) : nullptr;
            if (flooding) usleep(500 * 1000);
            Clock::time_point asked = Clock::now();
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            ms = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ms(Clock::now() - asked) : -1;
            if (flooding) *flooded = flooding->sent.load();
            delete flooding;
        }
    }
    if (file) fclose(file);
    std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
    return ms;
}

// The close times, as a table: the close button's way in this process and
// SIGTERM to the program, with ten servers listed, under a flood of
// answers and while sources wait for ever; each beside the close with ten
// listed of the same kind, in the same run. Then the Refresh command's
// times of the in-process runs.
void CloseTimes() {
    Responder ten;
    if (!ten.Start(10)) {
        printf("\nclose times: the responder could not open its sockets\n");
        return;
    }
    printf("\nClose with ten servers listed, under a flood of answers (3 threads sending to the query\n"
           "socket) and while sources wait (a silent master, a list whose server never answers and, in\n"
           "the process, a master whose name lookup hangs), %d closes each; ms from the request to the\n"
           "end of the loop (in the process) or of the process (the program). Aims: 300 ms with ten\n"
           "servers, 1000 ms under the flood and while sources wait.\n\n",
           CloseRuns);
    printf("%-38s | %-16s | %8s %8s | %9s | %s\n", "close", "while", "median", "longest", "/ ten", "answers sent, last close");
    const char* program = BRISVUE_PROGRAM;
    const char* names[] = {"ten listed", "under a flood", "sources waiting"};
    std::string refreshTable;
    for (int kind = 0; kind < 2; kind++) {
        double tenListed = 0, tenListedRefresh = 0;
        for (CloseWhile during : {TEN_LISTED, UNDER_A_FLOOD, SOURCES_WAITING}) {
            CloseFigures figures;
            for (int run = 0; run < CloseRuns; run++) {
                double refreshMs = -1;
                double ms = kind == 0 ? CloseFrameInProcess(ten.ports, during, &figures.flooded, &refreshMs)
                                      : CloseProgramBySignal(program, ten.ports, ten, during, &figures.flooded);
                if (ms >= 0) figures.ms.push_back(ms);
                if (ms >= 0 && refreshMs >= 0) figures.refreshMs.push_back(refreshMs);
            }
            double longest = figures.ms.empty() ? 0 : *std::max_element(figures.ms.begin(), figures.ms.end());
            double median = Median(figures.ms);
            if (during == TEN_LISTED) tenListed = median;
            char flooded[32] = "-";
            if (during == UNDER_A_FLOOD) snprintf(flooded, sizeof flooded, "%ld", figures.flooded);
            printf("%-38s | %-16s | %8.1f %8.1f | %9.2f | %s%s\n",
                   kind == 0 ? "close button, WM_CLOSE (in process)" : "SIGTERM to the program (process end)",
                   names[during], median, longest, tenListed > 0 ? median / tenListed : 0, flooded,
                   (int)figures.ms.size() < CloseRuns ? "  (some closes failed)" : "");
            fflush(stdout);
            if (kind != 0) continue;
            double refreshMedian = Median(figures.refreshMs);
            double refreshLongest =
                figures.refreshMs.empty() ? 0 : *std::max_element(figures.refreshMs.begin(), figures.refreshMs.end());
            if (during == TEN_LISTED) tenListedRefresh = refreshMedian;
            char line[160];
            snprintf(line, sizeof line, "%-38s | %-16s | %8.2f %8.2f | %9.2f\n", "Refresh button's command",
                     names[during], refreshMedian, refreshLongest,
                     tenListedRefresh > 0 ? refreshMedian / tenListedRefresh : 0);
            refreshTable += line;
        }
    }
    printf("answers dropped by the hand-over in the last in-process close: %u\n", DroppedDatagrams());
    printf("\nThe Refresh button's command (WM_COMMAND, in the process) before each of those closes: ms\n"
           "until it returns, and / the same with ten listed.\n\n");
    printf("%-38s | %-16s | %8s %8s | %9s\n", "command", "while", "median", "longest", "/ ten");
    printf("%s", refreshTable.c_str());
    usleep(100 * 1000);  // the lookups left behind end before the process does
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string config = TempFolder();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    // Qt asks for it and warns into the table without one.
    if (!getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", (config + "/runtime").c_str(), 1);
    mkdir((config + "/runtime").c_str(), 0700);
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
    std::string remove = "rm -rf '" + config + "'";
    if (closeOnly) {
        CloseTimes();
        return system(remove.c_str()) == 0 ? 0 : 1;
    }
    if (counts.empty()) counts = {1000, 5000, 10000};

    printf("Refresh of N loopback servers, Retries 0, median of %d refreshes. Times in ms from the first\n"
           "request; minimal = one socket, all requests, then all answers (buffer uncapped);\n"
           "capped = brisvue's receive buffer capped at %d bytes; gap = longest between two turns\n"
           "of the event loop while listing; lost = the most lost in any refresh.\n\n",
           Repeats * Turns, StockReceiveBuffer);
    printf("%6s | %8s %8s %8s | %8s %8s | %7s %7s %7s %7s | %7s %7s | %5s %5s %5s | %6s\n", "N", "minimal", "last",
           "first", "capped", "gap", "last/", "capped/", "first/", "gap/", "us/row", "capped", "lost", "lost",
           "lost", "KB per");
    printf("%6s | %8s %8s %8s | %8s %8s | %7s %7s %7s %7s | %7s %7s | %5s %5s %5s | %6s\n", "", "", "row", "row",
           "last", "longest", "minimal", "minimal", "minimal", "minimal", "", "us/row", "", "cap", "min", "row");
    double perRowSmallest = 0, perRowLargest = 0, cappedSmallest = 0, cappedLargest = 0;
    std::string firstRowSends, inPlaceTable;
    for (int n : counts) {
        Responder responder;
        if (!responder.Start(n)) {
            printf("%6d | the responder could not open its sockets (ports in use?)\n", n);
            continue;
        }
        std::vector<Round> minimals, reals, cappeds, inPlaces;
        MostSentBeforeFirstRow = 0;
        for (int turn = 0; turn < Turns; turn++) {
            MinimalLoops(responder.ports, n, minimals);
            BrisvueRefreshes(responder.ports, n, 0, reals, &inPlaces);
            BrisvueRefreshes(responder.ports, n, StockReceiveBuffer, cappeds);
        }
        Round minimal = Typical(minimals), real = Typical(reals), capped = Typical(cappeds);
        double perRow = real.lastMs * 1000 / n, cappedPerRow = capped.lastMs * 1000 / n;
        if (n == counts.front()) perRowSmallest = perRow, cappedSmallest = cappedPerRow;
        if (n == counts.back()) perRowLargest = perRow, cappedLargest = cappedPerRow;
        printf("%6d | %8.1f %8.1f %8.2f | %8.1f %8.1f | %7.2f %7.2f %7.3f %7.2f | %7.2f %7.2f | %5d %5d %5d | %6.2f\n", n,
               minimal.lastMs, real.lastMs, real.firstMs, capped.lastMs, real.longestGapMs,
               real.lastMs / minimal.lastMs, capped.lastMs / minimal.lastMs, real.firstMs / minimal.lastMs,
               real.longestGapMs / minimal.lastMs, perRow, cappedPerRow, n - real.rows, n - capped.rows,
               n - minimal.rows, KbPerRow);
        KbPerRow = 0;
        firstRowSends += " " + std::to_string(MostSentBeforeFirstRow);
        Round inPlace = Typical(inPlaces);
        char line[160];
        snprintf(line, sizeof line, "%6d | %8.1f %8.1f %8.1f | %9.2f %9.2f | %8.1f | %5d\n", n, minimal.lastMs,
                 real.lastMs, inPlace.lastMs, inPlace.lastMs / minimal.lastMs, inPlace.lastMs / real.lastMs,
                 inPlace.longestGapMs, n - inPlace.rows);
        inPlaceTable += line;
        fflush(stdout);
    }
    printf("\nrequests out when the first row was listed, at most (per N, the first slice is 16):%s\n",
           firstRowSends.c_str());
    if (perRowSmallest > 0 && cappedSmallest > 0)
        printf("cost per row at N=%d / at N=%d: %.2f (capped %.2f)\n", counts.back(), counts.front(),
               perRowLargest / perRowSmallest, cappedLargest / cappedSmallest);
    printf("\nRefresh in place (F5) of the N servers listed already: ms from the request to the turn that\n"
           "updated the last row, median of %d; \"start over\" is the refresh above (Ctrl+F5, the list\n"
           "emptied first) in the same run; gap = longest between two turns; lost = servers not updated.\n\n",
           Repeats * Turns);
    printf("%6s | %8s %8s %8s | %9s %9s | %8s | %5s\n", "N", "minimal", "start", "in place", "in place/", "in place/",
           "gap", "lost");
    printf("%6s | %8s %8s %8s | %9s %9s | %8s | %5s\n", "", "", "over", "", "minimal", "start over", "longest", "");
    printf("%s", inPlaceTable.c_str());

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
    CloseTimes();
    return system(remove.c_str()) == 0 ? 0 : 1;
}
