// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd on a terminal: keys typed on it, and the terminal given back as it
// was on every way out.
#include "decoydprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

using namespace decoydtest;
using testsupport::Udp;

namespace {

// decoyd in a session of its own whose controlling terminal is a fresh
// pseudo-terminal, as when it is started from a terminal window.
class TerminalDecoyd {
public:
    ~TerminalDecoyd() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    bool Start(unsigned short port) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        std::string slavePath = ptsname(master);
        slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0 || tcgetattr(slave, &initial) != 0) return false;

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened by the new session's leader, the terminal becomes its
        // controlling terminal.
        posix_spawn_file_actions_addopen(&actions, 0, slavePath.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        std::string program = testsupport::BuiltProgram("decoyd");
        std::string portText = std::to_string(port);
        char* argv[] = {program.data(), portText.data(), nullptr};
        int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            pid = -1;
            return false;
        }
        return WaitForOutput("socket = ") && WaitUntilAsleep(pid);
    }

    void Type(const std::string& keys) { (void)!write(master, keys.data(), keys.size()); }

    bool WaitForOutput(const std::string& text) {
        for (int i = 0; i < 500 && output.find(text) == std::string::npos; i++) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buffer[512];
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) output.append(buffer, (size_t)n);
            }
        }
        return output.find(text) != std::string::npos;
    }

    // Exit code, -100 - signal, or -1 while it runs after timeoutMs.
    int Wait(int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    tcflag_t LocalModes() {
        termios now;
        tcgetattr(slave, &now);
        return now.c_lflag;
    }

    const std::string& Output() const { return output; }

    pid_t pid = -1;
    termios initial;

private:
    int master = -1, slave = -1;
    bool ended = false;
    std::string output;
};

TEST(Console, NoEchoNoLineBufferingWhileServing) {
    unsigned short port = testsupport::FreeUdpPort();
    TerminalDecoyd decoyd;
    ASSERT_TRUE(decoyd.Start(port));
    EXPECT_TRUE(decoyd.initial.c_lflag & ECHO);
    EXPECT_EQ(decoyd.LocalModes() & (ECHO | ICANON), 0u);
}

// A datagram's control characters never reach the terminal as commands:
// on a terminal the log shows them as '?', line feeds and 0xFF stay.
TEST(Console, ControlCharactersOfADatagramAreNotSentToTheTerminal) {
    unsigned short port = testsupport::FreeUdpPort();
    TerminalDecoyd decoyd;
    ASSERT_TRUE(decoyd.Start(port));
    Udp client;
    ASSERT_TRUE(client.SendTo(port, std::string("\x1b]0;owned\x07 \x1b[2J\x7f\xff\nend", 21)));
    EXPECT_TRUE(decoyd.WaitForOutput("end'")) << decoyd.Output();
    EXPECT_NE(decoyd.Output().find("'?]0;owned? ?[2J?\xff end'"), std::string::npos) << decoyd.Output();
    EXPECT_EQ(decoyd.Output().find('\x1b'), std::string::npos);
}

// What the operator types while decoyd waits, and how decoyd ends: a key
// is read before each receive, so each datagram lets one key be read.
struct KeyCase {
    const char* name;
    std::string typed;
    int signal;    // sent instead of typing when non-zero
    int expected;  // exit code, -100 - signal, or -1: still serving
};
void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }

const KeyCase KeyCases[] = {
    {"Escape", "\x1b", 0, 0},
    {"EscapeThenEnter", "\x1b\n", 0, 0},
    {"OtherKey", "q", 0, -1},
    {"CursorKey", "\x1b[A", 0, -1},
    {"FunctionKey", "\x1bOP", 0, -1},
    {"LongerSequence", "\x1b[15;5~", 0, -1},
    {"CtrlC", "\x03", 0, -100 - SIGINT},
    {"Terminated", "", SIGTERM, -100 - SIGTERM},
    {"HungUp", "", SIGHUP, -100 - SIGHUP},
};

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, EndsAsExpectedAndGivesTheTerminalBack) {
    const KeyCase& k = GetParam();
    unsigned short port = testsupport::FreeUdpPort();
    TerminalDecoyd decoyd;
    ASSERT_TRUE(decoyd.Start(port));
    if (k.signal)
        kill(decoyd.pid, k.signal);
    else
        decoyd.Type(k.typed);

    Udp client;
    std::string received;
    bool endsOnItsOwn = k.expected < -1;
    if (!endsOnItsOwn) {
        // The first datagram is answered; the key is read after it.
        ASSERT_TRUE(client.SendTo(port, StatusQuery));
        ASSERT_TRUE(client.Receive(received, 5000));
        ASSERT_TRUE(client.SendTo(port, InfoQuery));
    }
    if (k.expected == -1) {
        ASSERT_TRUE(client.Receive(received, 5000)) << "decoyd stopped serving";
        EXPECT_EQ(received, InfoReply);
        ASSERT_TRUE(WaitUntilAsleep(decoyd.pid));
        EXPECT_EQ(decoyd.LocalModes() & (ECHO | ICANON), 0u);
        return;
    }
    EXPECT_EQ(decoyd.Wait(5000), k.expected);
    EXPECT_EQ(decoyd.LocalModes(), decoyd.initial.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Keys, testing::ValuesIn(KeyCases), RowName());

}  // namespace
