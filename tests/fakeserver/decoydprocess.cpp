// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the real decoyd for the tests; the replies it must send.
#include "decoydprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace std::string_literals;

namespace decoydtest {

// The strings below are built from this one when the program starts, in the order they are
// written, so it has to stay above them.
const std::string Marker = "\xff\xff\xff\xff";
// The NUL is added as a character, since appending a literal stops at its first NUL: 4 + 6 + 1 =
// 11 bytes.
const std::string StatusQuery = Marker + "status" + '\0';
const std::string InfoQuery = Marker + "info 34";

// The pieces join into one literal before Marker is put in front; the raw ones keep each
// backslash, which separates names from values. The closing NUL belongs to the datagram and counts
// in its size.
const std::string StatusReply =
    Marker + "print\n" +
    R"(\mapname\q4dm25\ngWorldStats_Status\<<< Disabled >>>\Score_B\WARMUP\Score_A\WARMUP)"
    R"(\match_info\None\match_type\TeamPlay\time_remaining\WARMUP\gamedate\Jul  1 1999)"
    R"(\gamename\OSP Tourney DM v(2.5)\port\27910\hostname\OSP Tourney DM\maxclients\255)"
    R"(\protocol\34\cheats\0\timelimit\20\fraglimit\0\dmflags\1072\deathmatch\1)"
    R"(\version\3.20 x86 Oct 16 1998 OS/2 RELEASE\gamedir\tourney\game\tourney)"
    "\n10 22 \"Tervo\"\n-1 50 \"Lucky\"\n"s + '\0';

const std::string InfoReply = Marker + "info\nOSP Tourney DM    q4dm25  232/255\n" + '\0';

const std::string Banner = "Quake II fake server :-).\n";

bool StartDecoyd(testsupport::Child& child, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {testsupport::BuiltProgram("decoyd")};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child.Start(argv)) {
        // A non-fatal failure, as gtest's fatal ones need a void function; the caller's
        // ASSERT_TRUE on the result ends the test.
        ADD_FAILURE() << "cannot start " << argv[0];
        return false;
    }
    if (!child.WaitForStdout("socket = ", 30000) || !child.WaitForStdout(".\n", 1000)) {
        ADD_FAILURE() << "decoyd did not report its socket; stdout: " << child.Stdout()
                      << " stderr: " << child.Stderr();
        return false;
    }
    return true;
}

// Looks every 5 ms, 1000 times by default. For a process that is gone nothing is read, so this
// runs to the timeout and returns false.
bool WaitUntilAsleep(pid_t pid, int timeoutMs) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        std::ifstream file(path);
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // pid (name) state ...: the name may hold blanks, so look after the ')'.
        size_t close = stat.rfind(')');
        // In "812 (decoyd) S 1" the last ')' is at 11 and the state at 13.
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

size_t SocketLineEnd(const std::string& out) {
    std::string start = Banner + "socket = ";
    if (out.compare(0, start.size(), start) != 0) return std::string::npos;
    size_t end = out.find_first_not_of("0123456789", start.size());
    // No digits, or output that breaks off within or right after them, counts as no socket line.
    // For descriptor 3 the digit is at 35, end is 36 and the log begins at 38.
    if (end == std::string::npos || end == start.size() || out.compare(end, 2, ".\n") != 0)
        return std::string::npos;
    return end + 2;
}

std::string LogLine(unsigned short port, const std::string& text) {
    return "127.0.0.1 (" + std::to_string(port) + "): '" + text + "'\n";
}

}  // namespace decoydtest
