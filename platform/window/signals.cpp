// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that ask a desktop program to end: SIGTERM (a kill, the end of
// the session), SIGINT (Ctrl+C in the terminal it was started from) and SIGHUP
// (that terminal closed). Each closes the program's windows as their close
// buttons do, so that what a program keeps on a close (window places, its own
// clean-up) is kept, instead of the process vanishing mid-work. A second
// signal of the same kind ends the process at once, for a program that can't
// close. A signal the starter set to be ignored (nohup) stays ignored.
#include "window/layer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pmqt {

namespace {

const int ClosingSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr int SignalCount = sizeof ClosingSignals / sizeof ClosingSignals[0];
bool Caught[SignalCount];
// The handler only writes a byte here; the window work waits for the loop.
int Wakeup[2] = {-1, -1};
QSocketNotifier* Notifier = nullptr;

extern "C" void OnClosingSignal(int) {
    int saved = errno;
    char byte = 1;
    ssize_t written = write(Wakeup[1], &byte, 1);
    (void)written;  // a full pipe already holds a wake-up
    errno = saved;
}

// Open boxes first (innermost first), so that the loops they run return; then
// every frame gets the close button's message and its procedure decides.
void CloseEveryWindow() {
    char drained[64];
    while (read(Wakeup[0], drained, sizeof drained) > 0) {
    }
    DismissMessageBoxes();
    for (Window* window : AllWindows())
        if (!window->destroyed && window->kind == Kind::Frame) Post(window->handle, WM_CLOSE, MPVOID, MPVOID);
}

}  // namespace

void WatchClosingSignals() {
    if (Notifier != nullptr || pipe2(Wakeup, O_CLOEXEC | O_NONBLOCK) != 0) return;
    Notifier = new QSocketNotifier(Wakeup[0], QSocketNotifier::Read);
    QObject::connect(Notifier, &QSocketNotifier::activated, [] { CloseEveryWindow(); });
    for (int i = 0; i < SignalCount; i++) {
        struct sigaction previous;
        Caught[i] = false;
        if (sigaction(ClosingSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = OnClosingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        Caught[i] = sigaction(ClosingSignals[i], &action, nullptr) == 0;
    }
}

// A signal after the windows are gone takes its default action again.
void UnwatchClosingSignals() {
    if (Notifier == nullptr) return;
    for (int i = 0; i < SignalCount; i++) {
        if (!Caught[i]) continue;
        struct sigaction current;
        if (sigaction(ClosingSignals[i], nullptr, &current) == 0 && current.sa_handler == OnClosingSignal)
            signal(ClosingSignals[i], SIG_DFL);
        Caught[i] = false;
    }
    delete Notifier;
    Notifier = nullptr;
    close(Wakeup[0]);
    close(Wakeup[1]);
    Wakeup[0] = Wakeup[1] = -1;
}

}  // namespace pmqt
