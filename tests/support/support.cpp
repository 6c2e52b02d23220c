// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the tests; see support.h.
#include "support/support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives the tests their temporary folders, child processes and loopback UDP sockets. A Child
// gathers its program's output into two growing texts: Drain is the one place that reads the
// pipes, and Wait, Stdout, Stderr and WaitForStdout all go through it. Responder is built on Child
// and talks to its program in lines of text. The IPv4 and IPv6 sockets share LoopbackOf and
// PortOf, so that Udp itself needs no case for the family.
extern char** environ;

namespace testsupport {

namespace {

// The monotonic clock keeps timeouts right when the system's time is set meanwhile.
long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisvue-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a zero
    // byte. When it fails, path stays empty, which is how callers can tell.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal instead of throwing out of a destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(File(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

unsigned short FreeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose, and getsockname tells which it chose. Once the socket is
    // closed, another process may take the port.
    sockaddr_in a = Loopback(0);
    ::bind(fd, (sockaddr*)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr*)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}

std::string BuiltProgram(const std::string& name) {
    // The first folder holding an executable of that name wins. When none does, a path is returned
    // all the same, and starting it ends with exit code 127.
    for (const char* dir : {"/fakeserver/", "/client/ui/", "/tests/", "/"}) {
        std::string p = std::string(BRISVUE_TEST_BINARY_DIR) + dir + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string(BRISVUE_TEST_BINARY_DIR) + "/" + name;
}

std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0;;) {
        size_t end = dirs.find(':', at);
        std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // An empty entry in PATH means the current folder: "/a::/b" is tried as /a, then ".", then
        // /b.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) return "";
        at = end + 1;
    }
}

Child::~Child() {
    Kill();
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
}

bool Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    int pin[2], pout[2], perr[2];
    // Close-on-exec keeps these descriptors out of other children, where an inherited write end
    // would hold a pipe open. The copies dup2 makes below don't carry the flag, so the program
    // keeps its three streams.
    if (pipe2(pin, O_CLOEXEC) || pipe2(pout, O_CLOEXEC) || pipe2(perr, O_CLOEXEC)) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; e++) envStore.push_back(*e);
    for (const std::string& e : extraEnv) envStore.push_back(e);
    std::vector<char*> env;
    // Pointers are taken only once envStore is complete, since a later push_back could move the
    // strings.
    for (std::string& e : envStore) env.push_back(e.data());
    env.push_back(nullptr);
    // fork rather than posix_spawn, so that the child dies with the test
    // program even when that aborts: no server is left running behind it.
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come; a changed parent pid
        // shows that case.
        if (getppid() != parent) _exit(127);
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        // execve doesn't search PATH, so argv[0] has to be a path, such as BuiltProgram or
        // FindOnPath returns.
        execve(args[0], args.data(), env.data());
        // _exit skips the exit handlers and buffered output copied from the test program.
        _exit(127);
    }
    // Saved before the close calls, which may change errno.
    int rc = pid < 0 ? errno : 0;
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    in = pin[1];
    out = pout[0];
    err = perr[0];
    // Drain reads until nothing is left, and on a blocking pipe that last read would hang.
    fcntl(out, F_SETFL, O_NONBLOCK);
    fcntl(err, F_SETFL, O_NONBLOCK);
    // Holds for the whole test program: writing to a child that has ended then fails instead of
    // killing the test.
    signal(SIGPIPE, SIG_IGN);
    if (rc != 0) {
        pid = -1;
        return false;
    }
    reaped = false;
    return true;
}

void Child::WriteStdin(const std::string& bytes) {
    if (in >= 0) (void)!write(in, bytes.data(), bytes.size());
}

void Child::CloseStdin() {
    if (in >= 0) close(in);
    in = -1;
}

int Child::Wait(int timeoutMs) {
    if (pid < 0) return exitCode;
    if (reaped) return exitCode;
    long end = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            // Exit code 3 gives 3; an end by SIGKILL, which is 9, gives -109.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
            // What the child wrote just before its end may still be in the pipes.
            Drain(0);
            return exitCode;
        }
        if (NowMs() >= end) return -1;
        // Serves as the pause between checks and also empties the pipes, so that a child with much
        // output isn't stuck on a full one.
        Drain(10);
    }
}

void Child::Kill() {
    // After reaping, the system may give the pid to another process, so it must not be signalled
    // again.
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        reaped = true;
        exitCode = -100 - SIGKILL;
    }
}

void Child::Drain(int waitMs) {
    // Both pipes are watched and emptied together, whichever text the caller wants. poll ignores
    // entries whose descriptor is -1.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    poll(fds, 2, waitMs);
    char buf[4096];
    ssize_t n;
    while (out >= 0 && (n = read(out, buf, sizeof buf)) > 0) outText.append(buf, (size_t)n);
    while (err >= 0 && (n = read(err, buf, sizeof buf)) > 0) errText.append(buf, (size_t)n);
}

std::string Child::Stdout(int waitMs) {
    Drain(waitMs);
    return outText;
}

std::string Child::Stderr(int waitMs) {
    Drain(waitMs);
    return errText;
}

bool Child::WaitForStdout(const std::string& text, int timeoutMs) {
    long end = NowMs() + timeoutMs;
    // Searches all output since the start, so text that came before the call is found at once.
    while (outText.find(text) == std::string::npos) {
        if (NowMs() >= end) return false;
        Drain(20);
    }
    return true;
}

bool Responder::Start(int count, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {BuiltProgram("tests/bench/responder"), std::to_string(count)};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!child.Start(argv) || !child.WaitForStdout("ready\n", 10000)) return false;
    std::string out = child.Stdout();
    // Each line other than "ready" is a port: "5001\n5002\nready\n" gives 5001 and 5002, which
    // fits a count of 2.
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        if (out.compare(at, end - at, "ready") != 0) ports.push_back((unsigned short)atoi(out.c_str() + at));
    return (int)ports.size() == count;
}

// The answer is the first "requests N" line after what was read before.
long Responder::Requests() {
    // Marks where the old output ends, so that the answer to an earlier call isn't taken for this
    // one.
    size_t before = child.Stdout().size();
    child.WriteStdin("count\n");
    for (int tries = 0; tries < 250; tries++) {
        std::string out = child.Stdout(20);
        size_t at = out.find("requests ", before);
        // The newline must be there too, or a number cut off in the middle could be read. 250
        // tries of up to 20 ms make about 5 seconds at most.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) return atol(out.c_str() + at + 9);
    }
    return -1;
}

namespace {

// The loopback address of family at port, and its length.
socklen_t LoopbackOf(int family, unsigned short port, sockaddr_storage* address) {
    *address = sockaddr_storage{};
    // The storage is large enough for both families; the returned length is that of the address
    // actually filled in.
    if (family == AF_INET6) {
        sockaddr_in6* a6 = reinterpret_cast<sockaddr_in6*>(address);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        a6->sin6_addr = in6addr_loopback;
        return sizeof *a6;
    }
    *reinterpret_cast<sockaddr_in*>(address) = Loopback(port);
    return sizeof(sockaddr_in);
}

unsigned short PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

}  // namespace

std::string NoIPv6Loopback() {
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no IPv6 socket can be made: ") + strerror(errno);
    sockaddr_storage a;
    socklen_t length = LoopbackOf(AF_INET6, 0, &a);
    std::string why;
    // The reason is put together before close, which may change errno.
    if (::bind(fd, (sockaddr*)&a, length) != 0) why = std::string("::1 can't be bound: ") + strerror(errno);
    close(fd);
    return why;
}

Udp::Udp(unsigned short wanted, int wantedFamily) : family(wantedFamily) {
    fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a;
    socklen_t len = LoopbackOf(family, wanted, &a);
    ::bind(fd, (sockaddr*)&a, len);
    // getsockname takes the room available and overwrites it with the length used, so it is set to
    // the full size again.
    len = sizeof a;
    getsockname(fd, (sockaddr*)&a, &len);
    port = PortOf(a);
}

Udp::~Udp() {
    if (fd >= 0) close(fd);
}

bool Udp::SendTo(unsigned short toPort, const std::string& bytes) {
    sockaddr_storage a;
    socklen_t length = LoopbackOf(family, toPort, &a);
    return ::sendto(fd, bytes.data(), bytes.size(), 0, (sockaddr*)&a, length) == (ssize_t)bytes.size();
}

bool Udp::Receive(std::string& bytes, int timeoutMs, unsigned short* fromPort) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    // Larger than any UDP payload over IPv4 (65507 bytes), so none is cut short. An empty datagram
    // counts as received and leaves bytes empty.
    std::vector<char> buf(70000);
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, (sockaddr*)&from, &len);
    if (n < 0) return false;
    bytes.assign(buf.data(), (size_t)n);
    lastFrom = PortOf(from);
    if (fromPort) *fromPort = lastFrom;
    return true;
}

}  // namespace testsupport
