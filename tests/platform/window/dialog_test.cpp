// SPDX-License-Identifier: GPL-2.0-or-later
// Dialogs: loading from templates, the frame, the modal loop, default
// processing, posting from other threads, timers and the keyboard.
#include "windowtest.h"

#include "window/layer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <csignal>
#include <functional>
#include <iterator>
#include <thread>

namespace {

// Drives dialogs loaded from templates through the Win calls and checks the outcome in the
// messages their procedures record and in the Qt widgets behind the handles. Where delivery is not
// immediate, a test pumps events until the expected message or state appears. A call that runs a
// modal loop blocks, so whatever is to happen inside it is arranged beforehand with a zero-delay
// timer, a hook or another thread. The message log and the OnMessage hook are shared, so tests
// clear them where leftovers would spoil a count.
class DialogTest : public WindowTest {};

// What InitProc saw in WM_INITDLG. These are globals because a window procedure is a plain
// function and cannot capture a test's locals.
PVOID InitParams = nullptr;
HWND InitHwnd = nullptr;
// Notes the handle and the creation parameters, which arrive in mp2, and still passes the message
// on so that the default processing takes place.
MRESULT InitProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        InitHwnd = hwnd;
        InitParams = mp2;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, InitDialogArrivesBeforeLoadReturns) {
    int params = 0;
    // Cleared so that a handle left by an earlier load cannot satisfy the check after the call.
    InitHwnd = nullptr;
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, InitProc, 0, TD_LISTS, &params);
    // WinLoadDlg is called directly to pass &params, so the handle is put in the fixture's list by
    // hand.
    loaded.push_back(hwnd);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(InitHwnd, hwnd);
    EXPECT_EQ(InitParams, &params);

    auto* frame = qobject_cast<QDialog*>(WinWidget(hwnd));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), "Test Lists");
    EXPECT_EQ(frame->accessibleName(), "Test Lists");
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());  // fixed size
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(frame->windowIcon().isNull());             // FCF_ICON: the pointer of the frame's id
}

MRESULT DismissInInit(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) WinDismissDlg(hwnd, 0);
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, DismissedInInitDialogIsNotShownAndItsLoopEndsAtOnce) {
    HWND hwnd = Load(TD_LISTS, DismissInInit);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(WinWidget(hwnd)->isVisible());
    // The dismissal came before this call, so it must return at once with the 0 given to
    // WinDismissDlg. A loop started here would have nobody left to end it.
    EXPECT_EQ(WinProcessDlg(hwnd), 0u);
}

TEST_F(DialogTest, LoadFailuresAnswerNullWithACode) {
    struct Case {
        const char* name;
        ULONG id;
        bool seam;
    } cases[] = {
        {"no such template", 999, false},
        {"unknown control class", TD_BROKEN, false},
        {"platform refuses", TD_LISTS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arms a failure for the next load only. The template of this case is a valid one, so the
        // armed failure alone explains the null.
        if (c.seam) WinFailNext(SEAM_LOADDLG, 1);
        EXPECT_EQ(Load(c.id), nullptr);
        EXPECT_NE(WinGetLastError(hab), 0u);
    }
    EXPECT_NE(Load(TD_LISTS), nullptr);  // the seam failed one call only
}

TEST_F(DialogTest, StaleHandlesAreRefused) {
    // Loaded directly and not added to the fixture's list, since the test destroys the window
    // itself.
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingProc, 0, TD_LISTS, nullptr);
    HWND list = WinWindowFromID(hwnd, TC_SERVERS);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER, MPFROMLONG(1), MPVOID));  // queued, then the window goes
    ASSERT_TRUE(WinDestroyWindow(hwnd));
    // Cleared after the destruction, so messages sent while the window was going do not count.
    // What could still turn up is message 1, queued while the handle was valid, and the pump below
    // gives it time to do so.
    Log.clear();
    EXPECT_FALSE(WinPostMsg(hwnd, WM_USER, MPFROMLONG(2), MPVOID));
    EXPECT_EQ(WinGetLastError(hab), ULONG(PMERR_INVALID_HWND));
    EXPECT_FALSE(WinPostMsg(list, WM_USER, MPVOID, MPVOID));  // its controls went with it
    EXPECT_EQ(WinSendMsg(hwnd, WM_USER, MPVOID, MPVOID), nullptr);
    EXPECT_FALSE(WinDestroyWindow(hwnd));
    EXPECT_EQ(WinWindowFromID(hwnd, TC_SERVERS), nullptr);
    Pump(20);
    EXPECT_TRUE(Log.empty());  // nothing reaches a destroyed window's procedure
}

// The signals that ask a program to end close it as the close button does:
// the open box first, so that its loop returns, then WM_CLOSE to the frame,
// whose procedure decides. Each signal's handler resets itself (a second one
// ends the process), so the test sets them again before each.
TEST_F(DialogTest, EndingSignalsCloseTheOpenBoxAndSendWmCloseToTheFrames) {
    for (int ending : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(ending);
        pmqt::UnwatchClosingSignals();
        pmqt::WatchClosingSignals();
        HWND main = Load(TD_LISTS);
        Log.clear();
        // WinMessageBox blocks, so the signal is queued first and raised from within the box's own
        // loop.
        QTimer::singleShot(0, [ending] { raise(ending); });
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, main, "waiting", "Error", 0, MB_OK | MB_ERROR), ULONG(MBID_OK));
        // Frames from earlier rounds ignored their close and may log WM_CLOSE again, so only this
        // round's window counts.
        auto closed = [main] {
            for (const Received& r : Messages(WM_CLOSE))
                if (r.hwnd == main) return true;
            return false;
        };
        EXPECT_TRUE(PumpUntil(closed));
        EXPECT_TRUE(WinWidget(main)->isVisible());  // this procedure ignores the close
    }
    // The last signal used up its handler, so the watch is set once more for whatever runs next.
    pmqt::UnwatchClosingSignals();
    pmqt::WatchClosingSignals();
}

// The desktop's close of a frame that a box holds blocked (a box a timer's
// procedure opened, as the transport's "Bad host lookup." is) ends the
// frame as an ending signal would: the box returns as if OK was pressed,
// then WM_CLOSE reaches the procedure once, which dismisses the frame.
HWND Blocked = nullptr;

TEST_F(DialogTest, TheDesktopsCloseOfAFrameABoxHoldsClosesTheBoxFirst) {
    struct Case {
        const char* name;
        void (*close)(QWindow* window);
    };
    const Case cases[] = {
        {"the close of the window (Wayland's, a window list's)", [](QWindow* window) { window->close(); }},
        {"a close event to the blocked window",
         [](QWindow* window) {
             QCloseEvent close;
             QApplication::sendEvent(window, &close);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blocked = Load(TD_LISTS, BoxFromTimerProc);
        ASSERT_NE(Blocked, nullptr);
        BoxAnswer = 0;
        Closes = 0;
        static void (*Close)(QWindow*);
        Close = c.close;
        static bool blockedWhenAsked;
        blockedWhenAsked = false;
        // Inside the box's loop, once it is open and holds the frame.
        WinSetMessageBoxHook([](PCSZ, PCSZ, ULONG) -> BOOL {
            QTimer::singleShot(0, [] {
                QWidget* frame = WinWidget(Blocked);
                blockedWhenAsked = frame != nullptr && QApplication::activeModalWidget() != nullptr &&
                                   QApplication::activeModalWidget() != frame;
                if (frame != nullptr) Close(frame->windowHandle());
            });
            return FALSE;
        });
        ASSERT_EQ(WinStartTimer(hab, Blocked, 5, 1), 5u);
        bool heldOpen = false;
        EXPECT_EQ(RunFrame(Blocked, &heldOpen), 9u);
        WinSetMessageBoxHook(nullptr);
        EXPECT_TRUE(blockedWhenAsked);
        EXPECT_FALSE(heldOpen);
        EXPECT_EQ(BoxAnswer, ULONG(MBID_OK));
        Pump(50);
        EXPECT_EQ(Closes, 1);
        EXPECT_FALSE(WinWidget(Blocked)->isVisible());
    }
}

// Messages posted from another thread, and the timer, go on arriving while a
// nested modal loop runs; the modal window is closed only once all of them
// have come, in the order of posting.
TEST_F(DialogTest, PostedAndTimerMessagesFlowDuringModalLoops) {
    enum ModalKind { MessageBox, SecondDialog };
    struct Case {
        const char* name;
        ModalKind kind;
    } cases[] = {{"message box", MessageBox}, {"second dialog", SecondDialog}};
    constexpr int Posts = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        HWND main = Load(TD_LISTS);
        ASSERT_NE(main, nullptr);
        // OnMessage captures this by reference, because the second dialog gets its handle only
        // after the hook is installed.
        HWND second = NULLHANDLE;
        ASSERT_EQ(WinStartTimer(hab, main, 7, 5), 7u);
        int posted = 0, timers = 0;
        bool closed = false;
        OnMessage = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) {
            if (hwnd != main) return;
            if (msg == WM_USER + 1) posted++;
            if (msg == WM_TIMER) timers++;
            // The timer goes on ticking after the condition is met, so the flag keeps the modal
            // window from being dismissed twice. Asking for two ticks as well as all 500 posts
            // shows that neither source starves the other.
            if (!closed && posted == Posts && timers >= 2) {
                closed = true;
                if (c.kind == MessageBox) WinDismissMessageBox();
                else WinDismissDlg(second, 5);
            }
        };
        std::thread poster([main] {
            for (int i = 0; i < Posts; i++) WinPostMsg(main, WM_USER + 1, MPFROMLONG(i), MPVOID);
        });
        if (c.kind == MessageBox) {
            // With the hook answering FALSE the box still opens and runs its loop, which
            // WinDismissMessageBox then ends with MBID_OK.
            WinSetMessageBoxHook([](PCSZ, PCSZ, ULONG) -> BOOL { return FALSE; });
            EXPECT_EQ(WinMessageBox(HWND_DESKTOP, main, "waiting", "Error", 0, MB_OK | MB_ERROR), ULONG(MBID_OK));
        } else {
            second = Load(TD_ABOUT, nullptr, main);
            ASSERT_NE(second, nullptr);
            // The 5 is the result OnMessage hands to WinDismissDlg.
            EXPECT_EQ(WinProcessDlg(second), 5u);
        }
        poster.join();
        EXPECT_TRUE(closed);
        std::vector<Received> got = Messages(WM_USER + 1);
        ASSERT_EQ(got.size(), size_t(Posts));
        // Each post carries its index in mp1, so entry i holding i, together with the exact count,
        // rules out lost, doubled and reordered messages.
        for (int i = 0; i < Posts; i++) ASSERT_EQ(LONGFROMMP(got[size_t(i)].mp1), ULONG(i)) << "at " << i;
        EXPECT_EQ(SHORT1FROMMP(Messages(WM_TIMER).at(0).mp1), 7);
        // The hook refers to locals of this round and must be gone before they are.
        OnMessage = nullptr;
        EXPECT_TRUE(WinStopTimer(hab, main, 7));
        EXPECT_FALSE(WinStopTimer(hab, main, 7));
    }
}

TEST_F(DialogTest, RestartedTimerKeepsOneTimerPerId) {
    HWND main = Load(TD_LISTS);
    // Three ticks at this first period would take 30 seconds, so those awaited below come from the
    // 5 ms restart.
    ASSERT_EQ(WinStartTimer(hab, main, 3, 10000), 3u);
    ASSERT_EQ(WinStartTimer(hab, main, 3, 5), 3u);  // restarts with the new period
    ASSERT_TRUE(PumpUntil([] { return Messages(WM_TIMER).size() >= 3; }));
    for (const Received& r : Messages(WM_TIMER)) EXPECT_EQ(SHORT1FROMMP(r.mp1), 3);
    EXPECT_EQ(WinStartTimer(hab, reinterpret_cast<HWND>(0x7777), 3, 5), 0u);
}

// The ways a person ends a dialog without a procedure, and the result each
// gives WinProcessDlg.
TEST_F(DialogTest, DefaultProcessingEndsADialogWithoutProcedure) {
    struct Case {
        const char* name;
        std::function<void(QDialog*)> act;
        ULONG result;
    } cases[] = {
        {"OK button", [](QDialog* d) { d->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)->click(); },
         DID_OK},
        {"Enter presses the default button", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, DID_OK},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, DID_CANCEL},
        {"close button", [](QDialog* d) { d->close(); }, DID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND about = Load(TD_ABOUT, nullptr);
        ASSERT_NE(about, nullptr);
        auto* dialog = qobject_cast<QDialog*>(WinWidget(about));
        // Runs inside WinProcessDlg. Capturing by reference works because that call returns only
        // after the action has ended the dialog, while c and dialog are still in scope.
        QTimer::singleShot(0, dialog, [&] { c.act(dialog); });
        EXPECT_EQ(WinProcessDlg(about), c.result);
        // Ending a dialog hides it without destroying it, so the widget can still be asked.
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(DialogTest, DestroyingARunningDialogEndsItsLoop) {
    HWND about = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, TD_ABOUT, nullptr);
    ASSERT_NE(about, nullptr);
    // No result is ever given here: the window vanishes under its own loop, which then answers 0.
    QTimer::singleShot(0, [about] { WinDestroyWindow(about); });
    EXPECT_EQ(WinProcessDlg(about), 0u);
    EXPECT_EQ(WinWidget(about), nullptr);
}

TEST_F(DialogTest, KeysAndButtonsReachTheProcedure) {
    HWND main = Load(TD_LISTS);
    auto* frame = qobject_cast<QDialog*>(WinWidget(main));
    QTest::keyClick(WinWidget(WinWindowFromID(main, TC_SERVERS)), Qt::Key_Return);  // default button
    QTest::keyClick(frame, Qt::Key_Escape);
    frame->close();
    ASSERT_TRUE(PumpUntil([] { return Messages(WM_COMMAND).size() >= 3; }));
    // The commands stand in the order of the three actions: Return in the list presses the default
    // button, Escape cancels, and closing the frame cancels by way of WM_CLOSE.
    std::vector<Received> commands = Messages(WM_COMMAND);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), TC_REFRESH);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_PUSHBUTTON);
    EXPECT_EQ(SHORT1FROMMP(commands[1].mp1), DID_CANCEL);
    // Two cancels but one close: Escape gives DID_CANCEL directly, without passing through
    // WM_CLOSE.
    EXPECT_EQ(Messages(WM_CLOSE).size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(commands[2].mp1), DID_CANCEL);  // WM_CLOSE's default
    // This procedure ignores DID_CANCEL, so the window stays.
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(DialogTest, TabMovesThroughTheTabStopsInTemplateOrder) {
    HWND about = Load(TD_ABOUT, nullptr);
    QWidget* frame = WinWidget(about);
    // Qt reports a focus widget only for the active window, and activation may take some events,
    // hence the pump below.
    QApplication::setActiveWindow(frame);
    QWidget* ok = WinWidget(WinWindowFromID(about, DID_OK));
    QWidget* other = WinWidget(WinWindowFromID(about, TC_OTHER));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == ok; }));  // the first tab stop
    QTest::keyClick(ok, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    // The second Tab goes past the last stop and wraps round to the first.
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);  // static texts are skipped
    EXPECT_EQ(ok->accessibleName(), "OK");
    EXPECT_EQ(other->accessibleName(), "Other");
    EXPECT_EQ(qobject_cast<QPushButton*>(other)->text(), "Ot&her");
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsFromTheLowerLeft) {
    HWND main = Load(TD_LISTS);
    QWidget* frame = WinWidget(main);
    QWidget* servers = WinWidget(WinWindowFromID(main, TC_SERVERS));
    QWidget* players = WinWidget(WinWindowFromID(main, TC_PLAYERS));
    QWidget* refresh = WinWidget(WinWindowFromID(main, TC_REFRESH));
    // Same top and bottom for the two lists, side by side, the button below
    // them at the right, everything inside the frame.
    EXPECT_EQ(servers->geometry().top(), players->geometry().top());
    EXPECT_EQ(servers->geometry().bottom(), players->geometry().bottom());
    EXPECT_LT(servers->geometry().right(), players->geometry().left());
    // Qt's geometry counts downwards, so a larger top means lower on the screen.
    EXPECT_GT(refresh->geometry().top(), servers->geometry().bottom());
    EXPECT_GT(refresh->geometry().left(), players->geometry().left());
    for (QWidget* w : {servers, players, refresh}) EXPECT_TRUE(frame->rect().contains(w->geometry()));
    // 312 x 130 units: the ratio of the units is the font's.
    QFontMetricsF metrics(frame->font());
    // A horizontal unit is a quarter of the average character width and a vertical one an eighth
    // of the character height. With a font 8 wide and 16 high that gives 312 * 8 / 4 = 624 by 130
    // * 16 / 8 = 260 pixels. The tolerance allows for rounding.
    EXPECT_NEAR(frame->width(), 312 * metrics.averageCharWidth() / 4, 1.0);
    EXPECT_NEAR(frame->height(), 130 * metrics.height() / 8, 1.0);
}

TEST_F(DialogTest, IconComesFromThePointerResource) {
    HWND main = Load(TD_LISTS);
    HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, TD_LISTS);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(WinSendMsg(main, WM_SETICON, MPFROMP(icon), MPVOID), nullptr);
    QList<QSize> sizes = WinWidget(main)->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(WinInvalidateRect(main, nullptr, TRUE));

    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, TP_BROKEN), nullptr);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 999), nullptr);
    // This id loaded above, so only the armed failure can make it answer null.
    WinFailNext(SEAM_LOADPOINTER, 1);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, TD_LISTS), nullptr);
    EXPECT_NE(WinGetLastError(hab), 0u);
}

TEST_F(DialogTest, AnchorAndQueueSurviveAnotherRound) {
    HWND main = Load(TD_LISTS);
    ASSERT_NE(main, nullptr);
    HMQ queue = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(WinDestroyMsgQueue(queue));  // the windows go with the queue
    EXPECT_EQ(WinWidget(main), nullptr);
    EXPECT_TRUE(WinTerminate(hab));
    // These handles died with the queue, so the fixture must not keep them.
    loaded.clear();

    // Stored in the fixture's own member, so that later calls use the new anchor. It needs a queue
    // of its own before a dialog is loaded again.
    hab = WinInitialize(0);
    ASSERT_NE(hab, nullptr);
    EXPECT_EQ(WinInitialize(0), hab);  // once per process
    ASSERT_NE(WinCreateMsgQueue(hab, 0), nullptr);
    EXPECT_NE(Load(TD_LISTS), nullptr);

    WinFailNext(SEAM_INITIALIZE, 1);
    EXPECT_EQ(WinInitialize(0), nullptr);
    WinFailNext(SEAM_CREATEMSGQUEUE, 1);
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), nullptr);
    EXPECT_EQ(WinGetLastError(hab), ULONG(PMERR_REFUSED));
}

}  // namespace

namespace {

// Each control keeps to the edges its anchor names as the frame grows, in
// the platform's coordinates from the lower left.
TEST_F(DialogTest, ControlsKeepToTheEdgesTheirAnchorsName) {
    HWND dialog = Load(TD_ANCHORS);
    ASSERT_NE(dialog, nullptr);
    // The order matters: before and cases are matched to this array by index, and before[1] below
    // means TC_FILLS.
    const ULONG ids[] = {TC_STAYS, TC_FILLS, TC_LOWERRIGHT, TC_TOPLEFT, TC_TOPROW};
    auto place = [&](ULONG id) {
        SWP swp = {};
        EXPECT_TRUE(WinQueryWindowPos(WinWindowFromID(dialog, id), &swp));
        return swp;
    };
    std::vector<SWP> before;
    for (ULONG id : ids) before.push_back(place(id));
    SWP frame = {};
    ASSERT_TRUE(WinQueryWindowPos(dialog, &frame));
    // With SWP_SIZE alone the two zeros for the position are ignored, and the frame only grows, by
    // 60 across and 40 up.
    ASSERT_TRUE(WinSetWindowPos(dialog, NULLHANDLE, 0, 0, frame.cx + 60, frame.cy + 40, SWP_SIZE));
    // The widening of TC_FILLS is the sign that the new layout has been applied, so the other
    // controls are read only after it.
    ASSERT_TRUE(PumpUntil([&] { return place(TC_FILLS).cx == before[1].cx + 60; }));
    struct Case {
        const char* name;
        LONG dx, dy, dcx, dcy;
    };
    const Case cases[] = {
        {"no anchor: stays at the lower left", 0, 0, 0, 0},
        {"every edge: grows both ways", 0, 0, 60, 40},
        {"right and bottom: moves right", 60, 0, 0, 0},
        {"left and top: moves up", 0, 40, 0, 0},
        {"left, right and top: moves up and grows across", 0, 40, 60, 0},
    };
    for (size_t i = 0; i < std::size(ids); i++) {
        SCOPED_TRACE(cases[i].name);
        SWP now = place(ids[i]);
        EXPECT_EQ(now.x, before[i].x + cases[i].dx);
        // Since y counts from the bottom, a control held to the top gains the full 40, going for
        // instance from y = 100 to 140, while one resting at the lower left keeps its y.
        EXPECT_EQ(now.y, before[i].y + cases[i].dy);
        EXPECT_EQ(now.cx, before[i].cx + cases[i].dcx);
        EXPECT_EQ(now.cy, before[i].cy + cases[i].dcy);
    }
}

// A key of the frame's accelerator table marked AF_SYSCOMMAND sends a
// system command; SC_CLOSE ends in WM_CLOSE, as the close button does.
TEST_F(DialogTest, SystemCloseKeyClosesAsTheCloseButtonDoes) {
    HWND dialog = Load(TD_ANCHORS);
    QWidget* frame = WinWidget(dialog);
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == frame; }));
    // The key goes to a control and not to the frame, so the table has to apply to keys typed in
    // the frame's children too.
    QTest::keyClick(WinWidget(WinWindowFromID(dialog, TC_FILLS)), Qt::Key_W, Qt::ControlModifier);
    // WM_CLOSE is the last link of the chain, so once it is logged the WM_SYSCOMMAND before it can
    // be read.
    ASSERT_TRUE(PumpUntil([] { return !Messages(WM_CLOSE).empty(); }));
    std::vector<Received> system = Messages(WM_SYSCOMMAND);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(system[0].mp1), SC_CLOSE);
    EXPECT_EQ(SHORT1FROMMP(system[0].mp2), CMDSRC_ACCELERATOR);
    EXPECT_EQ(Messages(WM_CLOSE)[0].hwnd, dialog);
}

}  // namespace
