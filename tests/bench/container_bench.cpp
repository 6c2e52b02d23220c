// SPDX-License-Identifier: GPL-2.0-or-later
// What a listed row costs the container: the resident size before and after
// N rows of the main window's server list (headless, shown), over the rows,
// beside the same records allocated by hand with no container; and the time
// of the rows inserted one by one against the same rows held back and shown
// by one CM_INVALIDATERECORD per turn of 64, in insertion order and sorted.
// Each way runs in a fresh process of its own, so that no way inherits
// another's freed memory.
//
// Then a refresh in place: N rows sorted by Ping, one selected and the list
// scrolled, every row's Ping re-pointed at a new text and the rows named
// to CM_INVALIDATERECORD in turns of 50 (as a refresh's answers come) or
// all in one call, and a tenth of the rows removed in one CM_REMOVERECORD;
// each against the same N rows held and shown by one CM_INVALIDATERECORD.
//
//   container_bench [N]          (default 10000)
// The last column says whether a screen reader's bridge was active.
#include "resources/ids.h"
#include "window/layer.h"
#include "window/pmtest.h"

#include <QAccessible>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int Columns = 5;
const int Turn = 64;  // rows a turn of the refresh lists at most
const int AnswerTurn = 50;  // rows a turn of a refresh in place updates
const int PingColumn = 4;

struct Row {
    RECORDCORE core;
    PSZ texts[Columns];
};

long ResidentKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefDlgProc(hwnd, msg, mp1, mp2); }

SHORT ByText(PRECORDCORE a, PRECORDCORE b, PVOID storage) {
    auto* sort = static_cast<CNRSORTINFO*>(storage);
    size_t column = (sort->pFieldInfo->offStruct - sizeof(RECORDCORE)) / sizeof(PSZ);
    int order = std::strcmp(reinterpret_cast<Row*>(a)->texts[column], reinterpret_cast<Row*>(b)->texts[column]);
    return SHORT(order < 0 ? -1 : (order > 0 ? 1 : 0));
}

SHORT ByNumber(PRECORDCORE a, PRECORDCORE b, PVOID storage) {
    auto* sort = static_cast<CNRSORTINFO*>(storage);
    size_t column = (sort->pFieldInfo->offStruct - sizeof(RECORDCORE)) / sizeof(PSZ);
    long x = std::strtol(reinterpret_cast<Row*>(a)->texts[column], nullptr, 10);
    long y = std::strtol(reinterpret_cast<Row*>(b)->texts[column], nullptr, 10);
    return SHORT(x < y ? -1 : (x > y ? 1 : 0));
}

// A filter a user might set: Ping under 400.
BOOL PingUnder400(PRECORDCORE record, PVOID) {
    return std::strtol(reinterpret_cast<Row*>(record)->texts[PingColumn], nullptr, 10) < 400;
}

void SetupColumns(HWND list, PFNCNRSORT compare) {
    static const char* titles[Columns] = {"Host", "Map", "Users", "Address", "Ping"};
    auto* f = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(Columns), MPVOID)));
    FIELDINFO* first = f;
    for (int i = 0; i < Columns; i++, f = f->pNextFieldInfo) {
        f->flData = CFA_STRING | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_LEFT;
        f->flTitle = CFA_LEFT;
        f->pTitleData = const_cast<char*>(titles[i]);
        f->offStruct = ULONG(sizeof(RECORDCORE) + size_t(i) * sizeof(PSZ));
    }
    FIELDINFOINSERT insert = {sizeof insert, reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, Columns};
    WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert));
    CNRINFO info = {};
    info.cb = sizeof info;
    info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES | CA_TITLESEPARATOR;
    info.pSortRecord = reinterpret_cast<PVOID>(compare);
    WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR | CMA_PSORTRECORD));
}

// The main window's server list in this process, for one way; closed
// with it.
struct OpenedList {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, Proc, 0, IDD_MAIN, nullptr);
    HWND list = dialog ? WinWindowFromID(dialog, IDC_SERVERS) : NULLHANDLE;
    ~OpenedList() {
        if (dialog) WinDestroyWindow(dialog);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
};

// One way in this process: prints "kilobytes-per-row milliseconds".
int RunWay(const std::string& way, int count) {
    OpenedList opened;
    if (opened.dialog == nullptr) return 1;
    HWND list = opened.list;
    bool sorted = way.rfind("sorted", 0) == 0;
    SetupColumns(list, sorted ? ByText : nullptr);
    if (sorted) {
        pmqt::ContainerPlaces places;
        places.sortColumn = 0;  // by Host, as a title click does
        pmqt::RestoreContainerPlaces(pmqt::Find(list), places);
    }
    // Texts the rows share: the row is what is measured, not its texts.
    static char host[] = "server.example.net", map[] = "q2dm1", users[] = "3/16", address[] = "10.0.0.1:27910",
                ping[] = "25";
    WinPumpUntil(nullptr, nullptr, 50);
    long before = ResidentKb();
    auto start = std::chrono::steady_clock::now();
    std::vector<Row*> hand;
    bool held = way == "held" || way == "sorted, held";
    RECORDINSERT insert = {sizeof insert, reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, ULONG(held ? FALSE : TRUE),
                           CMA_TOP, 1};
    for (int i = 0; i < count; i++) {
        Row* row;
        if (way == "by hand") {
            row = static_cast<Row*>(std::calloc(1, sizeof(Row)));
            hand.push_back(row);
        } else {
            row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(Columns * sizeof(PSZ)), MPFROMLONG(1))));
        }
        if (row == nullptr) return 1;
        PSZ texts[Columns] = {host, map, users, address, ping};
        std::memcpy(row->texts, texts, sizeof texts);
        if (way != "by hand") WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert));
        if ((i + 1) % Turn == 0 || i + 1 == count) {
            if (held) WinSendMsg(list, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, 0));
            WinPumpUntil(nullptr, nullptr, 0);
        }
    }
    WinPumpUntil(nullptr, nullptr, 0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    WinPumpUntil(nullptr, nullptr, 100);
    long after = ResidentKb();
    std::printf("%.3f %.1f %d\n", double(after - before) / count, ms, QAccessible::isActive() ? 1 : 0);
    for (Row* r : hand) std::free(r);
    return 0;
}

// One refresh in place in this process (the way names the kind): N rows with
// their own Ping texts, shown once, then changed. Prints "0 milliseconds
// bridge" like RunWay.
int RunUpdate(const std::string& way, int count) {
    OpenedList opened;
    if (opened.dialog == nullptr) return 1;
    HWND list = opened.list;
    bool sorted = way.find("insertion order") == std::string::npos;
    SetupColumns(list, ByNumber);
    if (sorted) {
        pmqt::ContainerPlaces places;
        places.sortColumn = PingColumn;
        pmqt::RestoreContainerPlaces(pmqt::Find(list), places);
    }
    if (way.find("filtered") != std::string::npos)
        WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(PingUnder400), MPVOID);
    static char host[] = "server.example.net", map[] = "q2dm1", users[] = "3/16", address[] = "10.0.0.1:27910";
    std::vector<std::array<char, 8>> before(static_cast<size_t>(count)), after(static_cast<size_t>(count));
    std::vector<Row*> rows;
    RECORDINSERT insert = {sizeof insert, reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, FALSE, CMA_TOP, 1};
    for (int i = 0; i < count; i++) {
        auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(Columns * sizeof(PSZ)), MPFROMLONG(1))));
        if (row == nullptr) return 1;
        std::snprintf(before[size_t(i)].data(), 8, "%d", int((long(i) * 7919) % 500 + 5));
        std::snprintf(after[size_t(i)].data(), 8, "%d", int((long(i) * 104729 + 17) % 500 + 5));
        PSZ texts[Columns] = {host, map, users, address, before[size_t(i)].data()};
        std::memcpy(row->texts, texts, sizeof texts);
        WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert));
        rows.push_back(row);
    }
    bool shownOnce = way.find("shown once") != std::string::npos;
    WinPumpUntil(nullptr, nullptr, 50);  // a screen reader's bridge wakes meanwhile
    auto start = std::chrono::steady_clock::now();
    WinSendMsg(list, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, 0));
    WinPumpUntil(nullptr, nullptr, 0);
    if (!shownOnce) {
        WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(rows[size_t(count) / 2]), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
        WinSendMsg(list, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL), reinterpret_cast<MPARAM>(intptr_t(2000)));
        WinPumpUntil(nullptr, nullptr, 50);
        start = std::chrono::steady_clock::now();
    }
    if (way.find("remove") != std::string::npos) {
        std::vector<PRECORDCORE> gone;
        for (int i = 0; i < count; i += 10) gone.push_back(&rows[size_t(i)]->core);
        WinSendMsg(list, CM_REMOVERECORD, MPFROMP(gone.data()), MPFROM2SHORT(USHORT(gone.size()), CMA_FREE));
    } else if (!shownOnce) {
        int turn = way.find("at once") != std::string::npos ? count : AnswerTurn;
        std::vector<PRECORDCORE> named;
        for (int i = 0; i < count; i++) {
            rows[size_t(i)]->texts[PingColumn] = after[size_t(i)].data();
            named.push_back(&rows[size_t(i)]->core);
            if (int(named.size()) == turn || i + 1 == count) {
                WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(named.data()), MPFROMSHORT(USHORT(named.size())));
                named.clear();
                WinPumpUntil(nullptr, nullptr, 0);
            }
        }
    }
    WinPumpUntil(nullptr, nullptr, 0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("0 %.1f %d\n", ms, QAccessible::isActive() ? 1 : 0);
    return 0;
}

bool RunChild(const char* self, const char* kind, const std::string& way, int count, double& kb, double& ms,
              int& bridge) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string n = std::to_string(count);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(kind), const_cast<char*>(way.c_str()),
                    const_cast<char*>(n.c_str()), nullptr};
    pid_t pid;
    int failed = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        return false;
    }
    char text[128] = "";
    ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got > 0 && std::sscanf(text, "%lf %lf %d", &kb, &ms, &bridge) == 3 && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--way") == 0) return RunWay(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--update") == 0) return RunUpdate(argv[2], std::atoi(argv[3]));
    int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count <= 0) return 2;
    const char* ways[] = {"by hand", "one by one", "held", "sorted", "sorted, held"};
    std::printf("| %d rows | KB per row | ms | screen reader's bridge |\n|---|---|---|---|\n", count);
    for (const char* way : ways) {
        double kb = 0, ms = 0;
        int bridge = 0;
        if (!RunChild("/proc/self/exe", "--way", way, count, kb, ms, bridge)) {
            std::printf("| %s | failed | | |\n", way);
            continue;
        }
        std::printf("| %s | %.3f | %.1f | %s |\n", way, kb, ms, bridge ? "active" : "off");
    }
    if (count > 0xFFFF) return 0;  // one CM_INVALIDATERECORD names at most 65,535
    const char* updates[] = {"sorted by Ping, shown once", "turns of 50", "all at once", "turns of 50, filtered",
                             "insertion order, turns of 50", "remove a tenth at once"};
    std::printf("\n| update in place, %d rows | ms | times shown once | screen reader's bridge |\n|---|---|---|---|\n",
                count);
    double baseline = 0;
    for (const char* way : updates) {
        double kb = 0, ms = 0;
        int bridge = 0;
        if (!RunChild("/proc/self/exe", "--update", way, count, kb, ms, bridge)) {
            std::printf("| %s | failed | | |\n", way);
            continue;
        }
        if (baseline == 0) baseline = ms;
        std::printf("| %s | %.1f | %.2f | %s |\n", way, ms, baseline > 0 ? ms / baseline : 0.0, bridge ? "active" : "off");
    }
    return 0;
}
