// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' web server and fake master as children; see httpserver.h.
#include "support/httpserver.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace testsupport {

// Runs two helper programs as child processes and learns their ports from the first line each
// prints. The ports stay 0 until Start has read them, so the Url methods give usable addresses
// only after it returned true. Put writes under "files" in the folder handed to the script, a
// subfolder that Start creates first.
bool HttpServer::Start() {
    if (folder.Path().empty()) return false;
    mkdir(folder.File("files").c_str(), 0755);
    std::string script = std::string(BRISVUE_TEST_SOURCE_DIR) + "/support/httpserver.py";
    if (!child.Start({BRISVUE_PYTHON3, script, folder.Path()}) || !child.WaitForStdout("\n", 20000)) return false;
    std::string line = child.Stdout();
    char caPath[4096];
    if (sscanf(line.c_str(), "http %hu https %hu untrusted %hu http6 %hu ca %4095s", &http, &https, &untrusted, &http6,
               caPath) != 5)
        return false;
    ca = caPath;
    return true;
}

void HttpServer::Put(const std::string& name, const std::string& bytes) const { folder.Write("files/" + name, bytes); }

std::string HttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http) + path;
}

std::string HttpServer::HttpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(https) + path;
}

std::string HttpServer::UntrustedUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(untrusted) + path;
}

bool FakeMaster::Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {BuiltProgram("fakemaster")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!child.Start(argv) || !child.WaitForStdout("\n", 10000)) return false;
    // Skips the first five characters of the output and reads the number after them; atoi gives 0
    // when none stands there, which counts as a failed start.
    port = (unsigned short)atoi(child.Stdout().c_str() + 5);
    return port != 0;
}

int FakeMaster::Queries() {
    std::string out = child.Stdout(20);
    // The last report wins: after "query 1" and "query 2" the result is 2, with 6 being the length
    // of "query ".
    size_t at = out.rfind("query ");
    return at == std::string::npos ? 0 : atoi(out.c_str() + at + 6);
}

}  // namespace testsupport
