// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the tests: temporary folders, free loopback ports,
// child processes with piped standard streams, UDP exchanges on 127.0.0.1.
#pragma once

#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path;
};

// The address of a port on 127.0.0.1.
sockaddr_in Loopback(unsigned short port);

// A UDP port on 127.0.0.1 that was free a moment ago.
unsigned short FreeUdpPort();

// Why the IPv6 tests can't run here ("::1 can't be bound: ..."), or ""
// when a UDP socket can be bound to ::1: the reason a test skips with.
std::string NoIPv6Loopback();

// Path of a program built by this project, e.g. BuiltProgram("decoyd").
std::string BuiltProgram(const std::string& name);

// The full path of a program found on PATH, or "" (Debian's qstat package
// names its program quakestat).
std::string FindOnPath(const std::string& name);

// A child process with its standard input, output and error on pipes.
class Child {
public:
    Child() = default;
    ~Child();  // kills and reaps a child that still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    void WriteStdin(const std::string& bytes);
    void CloseStdin();
    // Waits up to timeoutMs for the child to end: its exit code, or -1 when
    // it is still running (or ended by a signal: -100 - signal).
    int Wait(int timeoutMs);
    void Kill();
    pid_t Pid() const { return pid; }
    // Everything the child wrote so far (reads what is waiting, never blocks
    // longer than waitMs).
    std::string Stdout(int waitMs = 0);
    std::string Stderr(int waitMs = 0);
    // Reads standard output until it holds `text` or timeoutMs pass.
    bool WaitForStdout(const std::string& text, int timeoutMs);

private:
    void Drain(int waitMs);
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
    std::string outText, errText;
    int exitCode = -1;
    bool reaped = false;
};

// The tests' responder program (tests/bench/responder): `count` loopback
// game servers in one process answering as decoyd does; their ports in order.
class Responder {
public:
    bool Start(int count, const std::vector<std::string>& options = {});
    // The requests all its servers received so far, or -1 when it does not say.
    long Requests();
    std::vector<unsigned short> ports;
    Child child;
};

// A UDP socket on 127.0.0.1 (or ::1, family AF_INET6) for exchanges with
// the programs under test; it sends to the same loopback address.
class Udp {
public:
    explicit Udp(unsigned short port = 0, int family = AF_INET);  // port 0: any free port
    ~Udp();
    unsigned short Port() const { return port; }
    bool SendTo(unsigned short toPort, const std::string& bytes);
    // One datagram within timeoutMs, or false. fromPort gets its source port.
    bool Receive(std::string& bytes, int timeoutMs, unsigned short* fromPort = nullptr);
    // The source port of the latest datagram received, 0 before the first:
    // a reply to it answers that request (the client asks each round from
    // a socket of its own).
    unsigned short LastFrom() const { return lastFrom; }

private:
    int fd = -1;
    int family = AF_INET;
    unsigned short port = 0;
    unsigned short lastFrom = 0;
};

// True when got holds some of wanted's elements, in wanted's order: for the
// walks that refuse allocations, whatever was kept is what was asked for.
template <typename T, typename Same = std::equal_to<>>
bool KeptInOrder(const std::vector<T>& got, const std::vector<T>& wanted, Same same = {}) {
    size_t w = 0;
    for (const T& g : got) {
        while (w < wanted.size() && !same(g, wanted[w])) w++;
        if (w == wanted.size()) return false;
        w++;
    }
    return true;
}

}  // namespace testsupport
