// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for the game that the launcher and program-start tests start:
// it records how it was started and exits at once.
//
// The record goes to "<dir>/run-<pid>.txt", dir being $FAKEGAME_RECORD, or
// the program's own folder when that is unset. It is written under another
// name and renamed, so a reader never sees half of it. One line each:
//   pid=<pid>
//   monotonic=<CLOCK_MONOTONIC in ns, as it started>  (for the benchmarks)
//   cwd=<current directory>
//   ldpath=<LD_LIBRARY_PATH>        (the line is "ldpath-unset" when unset)
//   arg=<argv[i]>                   (every argument, argv[0] first)
//   fd=<n> <link target>            (every descriptor above 2 it inherited)
//   env=<entry>                     (every environment entry)
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> InheritedDescriptors() {
    std::vector<std::string> lines;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return lines;
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == own) continue;
        char target[PATH_MAX] = "";
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) target[n] = '\0';
        lines.push_back("fd=" + std::to_string(fd) + " " + target);
    }
    closedir(dir);
    return lines;
}

std::string RecordFolder() {
    if (const char* dir = getenv("FAKEGAME_RECORD")) return dir;
    char self[PATH_MAX] = "";
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    timespec started = {};
    clock_gettime(CLOCK_MONOTONIC, &started);
    std::vector<std::string> descriptors = InheritedDescriptors();  // before opening the record
    std::string text = "pid=" + std::to_string(getpid()) + "\n";
    text += "monotonic=" + std::to_string((long long)started.tv_sec * 1000000000LL + started.tv_nsec) + "\n";
    char cwd[PATH_MAX] = "";
    text += std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    const char* ldpath = getenv("LD_LIBRARY_PATH");
    text += ldpath ? std::string("ldpath=") + ldpath + "\n" : "ldpath-unset\n";
    for (int i = 0; i < argc; i++) text += std::string("arg=") + argv[i] + "\n";
    for (const std::string& line : descriptors) text += line + "\n";
    for (char** e = environ; *e; e++) text += std::string("env=") + *e + "\n";

    std::string final = RecordFolder() + "/run-" + std::to_string(getpid()) + ".txt";
    std::string partial = final + ".part";
    FILE* f = fopen(partial.c_str(), "w");
    if (!f) return 1;
    bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    if (fclose(f) != 0 || !written) return 1;
    if (rename(partial.c_str(), final.c_str()) != 0) return 1;
    // A test that needs a game still running names a file in FAKEGAME_HOLD:
    // the game stays until that file is there (at most 30 s, so that a
    // failed test leaves nothing running).
    if (const char* hold = getenv("FAKEGAME_HOLD")) {
        for (int i = 0; i < 3000 && access(hold, F_OK) != 0; i++) usleep(10000);
    }
    return 0;
}
