// SPDX-License-Identifier: GPL-2.0-or-later
// Reading what the fake game recorded (see fakegame.cpp), for the tests
// that start it.
#pragma once

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fakegame {

struct Run {
    int pid = 0;
    long long monotonicNs = 0;  // when it started, on CLOCK_MONOTONIC
    std::string cwd;
    bool ldpathSet = false;
    std::string ldpath;
    std::vector<std::string> args;  // argv[0] first
    std::vector<std::string> fds;   // "<n> <target>" of each inherited descriptor above 2
    std::vector<std::string> env;
};

inline Run ReadRun(const std::string& file) {
    Run run;
    std::ifstream in(file);
    std::string line;
    auto value = [&](const char* prefix) -> const char* {
        size_t n = std::char_traits<char>::length(prefix);
        return line.compare(0, n, prefix) == 0 ? line.c_str() + n : nullptr;
    };
    while (std::getline(in, line)) {
        const char* v;
        if ((v = value("pid="))) run.pid = std::stoi(v);
        else if ((v = value("monotonic="))) run.monotonicNs = std::stoll(v);
        else if ((v = value("cwd="))) run.cwd = v;
        else if ((v = value("ldpath="))) run.ldpathSet = true, run.ldpath = v;
        else if ((v = value("arg="))) run.args.push_back(v);
        else if ((v = value("fd="))) run.fds.push_back(v);
        else if ((v = value("env="))) run.env.push_back(v);
    }
    return run;
}

// The finished records in dir, oldest process id first.
inline std::vector<Run> Runs(const std::string& dir) {
    std::vector<Run> runs;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("run-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
                runs.push_back(ReadRun(dir + "/" + name));
        }
        closedir(d);
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.pid < b.pid; });
    return runs;
}

// Waits until dir holds at least count records or timeoutMs pass.
inline std::vector<Run> WaitForRuns(const std::string& dir, size_t count, int timeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<Run> runs = Runs(dir);
    while (runs.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs = Runs(dir);
    }
    return runs;
}

// True once process pid is gone altogether: ended and reaped, not a zombie.
inline bool WaitUntilReaped(int pid, int timeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string proc = "/proc/" + std::to_string(pid);
    for (;;) {
        if (DIR* d = opendir(proc.c_str())) closedir(d);
        else return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace fakegame
