// SPDX-License-Identifier: GPL-2.0-or-later
// The window places' profile (windowpos.ini) at its largest: the real
// program's start and close (headless, in this process) with a profile of
// 100,000 keys in one group and one of 80,000 groups, each under the profile
// layer's bound of 1 MiB, beside the same with a profile that holds the
// window's own group alone, in the same run; then the profile calls on the
// same files by themselves. Prints a table; each time is the median of R
// runs, taken in turns over the three files.
//
//   profile_bench [--repeats R]     (default R 5)
#include "ui/maindlg.h"
#include "window/pmtest.h"
#include "window/profile.h"

#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What the main window keeps of itself, first in each file; the close
// writes it again, after the other groups.
const char WindowGroup[] = "[MainWindow]\nx=40\ny=40\nwidth=800\nheight=500\nmaximized=0\n";

// Group names as short as they come (base 36), so that 80,000 groups with
// a key each stay under 1 MiB.
std::string ShortName(int n) {
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name;
    do {
        name.insert(name.begin(), digits[n % 36]);
        n /= 36;
    } while (n > 0);
    return name;
}

struct Shape {
    const char* name;
    std::string text;
    std::string lastGroup, lastKey;  // the file's last key: the slowest look-up of a list
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    shapes.push_back({"the window's group alone", WindowGroup, "MainWindow", "maximized"});
    std::string keys = std::string(WindowGroup) + "\n[Bulk]\n";
    // Names of one length, so that the file is the 0.86 MiB of the slowest start measured.
    for (int i = 0; i < 100000; i++) keys += "k" + ShortName(36 * 36 * 36 * 36 + i) + "=1\n";
    shapes.push_back({"100,000 keys in one group", keys, "Bulk", "k" + ShortName(36 * 36 * 36 * 36 + 99999)});
    std::string groups = WindowGroup;
    for (int i = 0; i < 80000; i++) groups += "\n[" + ShortName(i) + "]\nx=1\n";
    shapes.push_back({"80,000 groups", groups, ShortName(79999), "x"});
    return shapes;
}

std::string Folder;  // XDG_CONFIG_HOME of the run
std::string ProgramPath;

bool WriteFile(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) return false;
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}

long FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

std::string PlacesFile() { return Folder + "/brisvue/windowpos.ini"; }

struct Figures {
    std::vector<double> start, close, open, lookUp, write;
    long written = 0;  // the file's size after the last close
};

// The real program's start with the file in place (until the main window is
// up) and its close as the close button asks it (until the loop has ended).
void StartAndClose(const Shape& shape, Figures& figures) {
    if (!WriteFile(PlacesFile(), shape.text)) return;
    Clock::time_point asked = Clock::now();
    if (StartBrisvue(ProgramPath.c_str()) != 0) return;
    double start = Ms(Clock::now() - asked);
    QWidget* window = WinWidget(MainWindow);
    if (window) window->show();
    WinPumpUntil(nullptr, nullptr, 50);
    asked = Clock::now();
    if (window) window->close();
    RunBrisvue();
    figures.start.push_back(start);
    figures.close.push_back(Ms(Clock::now() - asked));
    figures.written = FileSize(PlacesFile());
}

// The profile calls alone on the same file: the open (read and parse), one
// look-up of the file's last key (the mean of 1,000), one write of a key.
void ProfileCalls(const Shape& shape, Figures& figures) {
    std::string path = Folder + "/alone.ini";
    if (!WriteFile(path, shape.text)) return;
    Clock::time_point asked = Clock::now();
    HINI hini = PrfOpenProfile(NULLHANDLE, path.c_str());
    if (hini == NULLHANDLE) return;
    figures.open.push_back(Ms(Clock::now() - asked));
    char value[64];
    const int LookUps = 1000;
    ULONG found = 0;
    asked = Clock::now();
    for (int i = 0; i < LookUps; i++)
        found +=
            PrfQueryProfileString(hini, shape.lastGroup.c_str(), shape.lastKey.c_str(), nullptr, value, sizeof value);
    figures.lookUp.push_back(Ms(Clock::now() - asked) * 1000 / LookUps);
    if (found != ULONG(LookUps) * 2) fprintf(stderr, "%s: the last key was not found\n", shape.name);
    asked = Clock::now();
    if (PrfWriteProfileString(hini, "MainWindow", "width", "801"))
        figures.write.push_back(Ms(Clock::now() - asked));
    PrfCloseProfile(hini);
}

// A UDP socket on 127.0.0.1 that nobody reads: the port the start's
// refresh asks, so that no answer and no refusal comes back.
int SilentPort(int* port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (s < 0 || bind(s, (sockaddr*)&local, sizeof local) != 0 || getsockname(s, (sockaddr*)&local, &length) != 0)
        return -1;
    *port = ntohs(local.sin_port);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) repeats = std::max(1, atoi(argv[++i]));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/profile-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    Folder = pattern;
    setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", Folder.c_str(), 1);
    // Qt asks for it and warns into the table without one.
    if (!getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", (Folder + "/runtime").c_str(), 1);
    mkdir((Folder + "/runtime").c_str(), 0700);
    mkdir((Folder + "/brisvue").c_str(), 0700);
    int port = 0;
    int silent = SilentPort(&port);
    if (silent < 0) return 1;
    // The program's configuration lies beside its path.
    ProgramPath = Folder + "/brisvue/brisvue";
    if (!WriteFile(Folder + "/brisvue/brisvue.cfg",
                   "Address 127.0.0.1\nIntervalBroadcast 0\nRetries 0\nPort " + std::to_string(port) + "\n"))
        return 1;

    std::vector<Shape> shapes = Shapes();
    std::vector<Figures> figures(shapes.size());
    Figures warmUp;  // the process's first start makes the application and loads the fonts
    StartAndClose(shapes[0], warmUp);
    for (int run = 0; run < repeats; run++)
        for (size_t s = 0; s < shapes.size(); s++) {
            StartAndClose(shapes[s], figures[s]);
            ProfileCalls(shapes[s], figures[s]);
        }

    printf("windowpos.ini of each shape (headless, in this process), median of %d runs in turns:\n"
           "start = StartBrisvue until the main window is up; close = the close button's request until\n"
           "the loop has ended (the window's places written); in brackets the multiple of the same with\n"
           "the window's group alone. Aims: start and close within 200 ms. Then the profile calls alone:\n"
           "open (read and parse), one look-up of the file's last key, one write of a key.\n\n",
           repeats);
    printf("%-26s | %8s | %9s %7s | %9s %7s | %8s | %8s | %11s | %8s\n", "profile", "KiB", "start ms", "(x)",
           "close ms", "(x)", "written", "open ms", "look-up us", "write ms");
    const Figures& base = figures[0];
    for (size_t s = 0; s < shapes.size(); s++) {
        const Figures& f = figures[s];
        double start = Median(f.start), close = Median(f.close);
        printf("%-26s | %8.1f | %9.1f %7.2f | %9.1f %7.2f | %8.1f | %8.2f | %11.3f | %8.2f\n", shapes[s].name,
               shapes[s].text.size() / 1024.0, start, start / Median(base.start), close, close / Median(base.close),
               f.written / 1024.0, Median(f.open), Median(f.lookUp), Median(f.write));
    }
    close(silent);
    std::string remove = "rm -rf '" + Folder + "'";
    return system(remove.c_str()) == 0 ? 0 : 1;
}
