// SPDX-License-Identifier: GPL-2.0-or-later
// The console keyboard of decoyd on Linux: kbhit and getch over standard
// input, never blocking.
//
// On a terminal the first kbhit turns off line buffering and echo; the
// settings come back at exit, on every signal that ends the program (the
// signal is then raised again so the program still ends by it), and while
// the program is stopped with Ctrl+Z. A program in the background leaves the
// terminal alone and sees no keys. When standard input is a pipe or a file,
// one byte is read when one is waiting; 0x1B is Escape and end of input is
// no key. Leaves out the platform's extended key codes: a key the terminal
// sends as an escape sequence is read as one key, 0.
#include "console/conio.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int Escape = 0x1B;

enum class Input { Unknown, Terminal, Stream, None };

Input Kind = Input::Unknown;
int Pending = -1;    // the key kbhit found, until getch takes it
int Lookahead = -1;  // a byte read after an Escape that belongs to the next key
termios Saved;       // the terminal as it was, valid while Raw is set
volatile sig_atomic_t Raw = 0;

const int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV,
                             SIGBUS, SIGPIPE, SIGTERM, SIGXCPU, SIGXFSZ};

// With standard input closed, the program's first socket would get
// descriptor 0 and the key test would eat its datagrams: the console reads
// from the null device instead.
struct KeepStandardInput {
    KeepStandardInput() {
        if (fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF) {
            int fd = open("/dev/null", O_RDONLY);
            if (fd > STDIN_FILENO) close(fd);
        }
    }
} keepStandardInput;

// Async-signal-safe: runs from the handlers as well as at exit.
void RestoreTerminal() {
    if (Raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
        Raw = 0;
    }
}

void OnEndingSignal(int signal) {
    int saved = errno;
    RestoreTerminal();
    // The handler was reset to the default when it ran, and the signal stays
    // blocked until the handler returns: then it ends the program as usual.
    raise(signal);
    errno = saved;
}

void Install(int signal, void (*handler)(int), int flags) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0) return;
    if (previous.sa_handler == SIG_IGN) return;  // e.g. SIGHUP under nohup
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Ctrl+Z: give the terminal back, stop, and on continuing let the next
// kbhit take it again (if the program is then in the foreground).
void OnStop(int) {
    int saved = errno;
    RestoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here
    Install(SIGTSTP, OnStop, SA_RESTART);
    errno = saved;
}

// A terminal that is not our controlling one has no foreground to keep.
bool InForeground() {
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

// Line buffering and echo off, reads that return at once; signal keys stay.
void EnterRawMode() {
    sigset_t handled, previous;
    sigemptyset(&handled);
    for (int s : EndingSignals) sigaddset(&handled, s);
    sigaddset(&handled, SIGTSTP);
    sigprocmask(SIG_BLOCK, &handled, &previous);
    termios raw;
    if (tcgetattr(STDIN_FILENO, &Saved) == 0) {
        raw = Saved;
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) Raw = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void Start() {
    if (isatty(STDIN_FILENO)) {
        Kind = Input::Terminal;
        atexit(RestoreTerminal);
        for (int s : EndingSignals) Install(s, OnEndingSignal, SA_RESETHAND);
        Install(SIGTSTP, OnStop, SA_RESTART);
    } else {
        Kind = Input::Stream;
    }
}

// One byte of standard input if one is there at once, else -1.
int ReadByte() {
    if (Lookahead >= 0) {
        int c = Lookahead;
        Lookahead = -1;
        return c;
    }
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return -1;
    if (p.revents & POLLNVAL) {
        Kind = Input::None;
        return -1;
    }
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n == 0 && Kind == Input::Stream) Kind = Input::None;  // end of input
    if (n < 0 && errno != EINTR && errno != EAGAIN) Kind = Input::None;
    return -1;
}

// Cursor and function keys arrive as ESC '[' ... final byte, or ESC 'O' and
// one byte, all at once. An Escape followed by anything else stays Escape,
// so keys typed after it while the program waited are not swallowed.
// FIXME: Alt with a key, sent as ESC and the key, reads as Escape.
int ReadTerminalKey() {
    int c = ReadByte();
    if (c != Escape) return c;
    int next = ReadByte();
    if (next == 'O') {
        ReadByte();
        return 0;
    }
    if (next != '[') {
        Lookahead = next;
        return Escape;
    }
    for (int i = 0; i < 32; i++) {  // parameter bytes, then the final byte
        int b = ReadByte();
        if (b < 0 || (b >= 0x40 && b <= 0x7E)) break;
    }
    return 0;
}

}  // namespace

int kbhit() {
    if (Pending >= 0) return 1;
    if (Kind == Input::Unknown) Start();
    if (Kind == Input::None) return 0;
    if (Kind == Input::Terminal) {
        // Reading or setting the terminal from the background would stop us.
        if (!InForeground()) return 0;
        if (!Raw) EnterRawMode();
        Pending = ReadTerminalKey();
    } else {
        Pending = ReadByte();
    }
    return Pending >= 0;
}

int getch() {
    if (Pending < 0 && !kbhit()) return -1;
    int key = Pending;
    Pending = -1;
    return key;
}
