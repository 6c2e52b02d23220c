// SPDX-License-Identifier: GPL-2.0-or-later
// The recording procedure and the fixture of the window layer's tests.
#include "windowtest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

// Tests observe windows through Log, which RecordingProc fills and Messages searches, and step in
// through OnMessage. The fixture empties both before each test and destroys the dialogs that Load
// opened afterwards. RunFrame and the pump functions run the event loop with a time limit, so a
// test that waits in vain still ends.
std::vector<Received> Log;
std::function<void(HWND, ULONG, MPARAM, MPARAM)> OnMessage;

MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Received r = {hwnd, msg, mp1, mp2, {}};
    // Copied now, since the structure behind mp2 may be gone once the message returns.
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_EMPHASIS && mp2 != nullptr)
        r.emphasis = *static_cast<NOTIFYRECORDEMPHASIS*>(mp2);
    Log.push_back(r);
    if (OnMessage) OnMessage(hwnd, msg, mp1, mp2);
    // The default procedure would dismiss the dialog on a command.
    if (msg == WM_COMMAND) return 0;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

std::vector<Received> Messages(ULONG msg) {
    std::vector<Received> found;
    for (const Received& r : Log)
        if (r.msg == msg) found.push_back(r);
    return found;
}

ULONG BoxAnswer = 0;
int Closes = 0;

MRESULT BoxFromTimerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_TIMER) {
        // Stopped first: the box runs its own message loop, in which another tick would open a
        // second box.
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, SHORT1FROMMP(mp1));
        BoxAnswer = WinMessageBox(HWND_DESKTOP, hwnd, "Bad host lookup.", "Error", 0, MB_OK | MB_ERROR);
        return 0;
    }
    if (msg == WM_CLOSE) {
        Closes++;
        WinDismissDlg(hwnd, 9);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG RunFrame(HWND frame, bool* heldOpen) {
    *heldOpen = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    // Boxes go first, as their loops are nested inside the dialog's.
    QObject::connect(&rescue, &QTimer::timeout, [frame, heldOpen] {
        *heldOpen = true;
        while (WinDismissMessageBox()) {
        }
        WinDismissDlg(frame, 0);
    });
    rescue.start(5000);
    return WinProcessDlg(frame);
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
    // The callback is a plain function pointer, so the std::function travels as its argument.
    return WinPumpUntil([](void* f) { return (*static_cast<const std::function<bool()>*>(f))(); },
                        const_cast<std::function<bool()>*>(&done), milliseconds);
}

void Pump(int milliseconds) { WinPumpUntil(nullptr, nullptr, milliseconds); }

void WindowTest::SetUp() {
    char folder[] = "/tmp/windowtest-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    configHome = folder;
    // Set before WinInitialize, so that settings come from the empty folder.
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_CONFIG_DIRS", folder, 1);
    hab = WinInitialize(0);
    ASSERT_NE(hab, nullptr);
    Log.clear();
    OnMessage = nullptr;
}

void WindowTest::TearDown() {
    // Destroying windows can send messages, and the hook may refer to locals of the finished test.
    OnMessage = nullptr;
    for (HWND hwnd : loaded) WinDestroyWindow(hwnd);
    WinSetMessageBoxHook(nullptr);
    WinResetSeams();
    WinGetLastError(hab);
    Pump(1);
    if (!configHome.empty()) std::filesystem::remove_all(configHome);
}

HWND WindowTest::Load(ULONG id, PFNWP proc, HWND owner) {
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, owner, proc, 0, id, nullptr);
    if (hwnd != NULLHANDLE) loaded.push_back(hwnd);
    return hwnd;
}
