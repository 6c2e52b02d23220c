// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's close on X11: a real X server (Xvfb, a display of the
// test's own) and the window manager's request (WM_DELETE_WINDOW) to a
// frame that a message box holds blocked, which Qt by itself would drop.
// Skipped where there is no Xvfb.
#include "windowtest.h"

#include "support/support.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

testsupport::Child* Server = nullptr;
std::string Display;

// The window manager's close request to the native window id, as a window
// manager sends it, on a connection of its own.
bool SendDeleteWindow(uint32_t id) {
    xcb_connection_t* connection = xcb_connect(Display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t found = XCB_ATOM_NONE;
        if (reply != nullptr) found = reply->atom;
        free(reply);
        return found;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    bool sent = xcb_flush(connection) > 0;
    // A round trip, so that the server has taken the event before this
    // connection goes: a request still in flight at the disconnect is lost.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return sent;
}

class DesktopCloseTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        std::string xvfb = testsupport::FindOnPath("Xvfb");
        if (xvfb.empty()) return;
        Server = new testsupport::Child;
        // -displayfd: the server takes a free display and writes its number.
        if (!Server->Start({xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}) ||
            !Server->WaitForStdout("\n", 10000)) {
            delete Server;
            Server = nullptr;
            return;
        }
        Display = ":" + std::to_string(atoi(Server->Stdout().c_str()));
        setenv("DISPLAY", Display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    static void TearDownTestSuite() {
        if (Server == nullptr) return;
        // The application goes before its display does.
        if (HAB hab = WinInitialize(0)) WinTerminate(hab);
        // Asked to end, the server removes its socket and lock file.
        kill(Server->Pid(), SIGTERM);
        Server->Wait(5000);
        delete Server;
        Server = nullptr;
    }
    void SetUp() override {
        if (Server == nullptr) GTEST_SKIP() << "no Xvfb";
        WindowTest::SetUp();
    }
    void TearDown() override {
        if (Server != nullptr) WindowTest::TearDown();
    }
};

HWND Frame = nullptr;

TEST_F(DesktopCloseTest, TheWindowManagersCloseOfAFrameABoxHoldsClosesTheBoxFirst) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Frame = Load(TD_LISTS, BoxFromTimerProc);
    ASSERT_NE(Frame, nullptr);
    BoxAnswer = 0;
    Closes = 0;
    static bool sent;
    sent = false;
    // Inside the box's loop, once it is open and holds the frame.
    WinSetMessageBoxHook([](PCSZ, PCSZ, ULONG) -> BOOL {
        QTimer::singleShot(100, [] { sent = SendDeleteWindow(uint32_t(WinWidget(Frame)->winId())); });
        return FALSE;
    });
    ASSERT_EQ(WinStartTimer(hab, Frame, 5, 1), 5u);
    bool heldOpen = false;
    EXPECT_EQ(RunFrame(Frame, &heldOpen), 9u);
    EXPECT_TRUE(sent);
    EXPECT_FALSE(heldOpen) << "the box held the frame";
    EXPECT_EQ(BoxAnswer, ULONG(MBID_OK));
    Pump(100);
    EXPECT_EQ(Closes, 1);
}

// A frame that nothing blocks is closed as before: one WM_CLOSE.
TEST_F(DesktopCloseTest, TheWindowManagersCloseOfAFreeFrameSendsWmCloseOnce) {
    Frame = Load(TD_LISTS, BoxFromTimerProc);
    ASSERT_NE(Frame, nullptr);
    Closes = 0;
    QTimer::singleShot(100, [] { SendDeleteWindow(uint32_t(WinWidget(Frame)->winId())); });
    bool heldOpen = false;
    EXPECT_EQ(RunFrame(Frame, &heldOpen), 9u);
    EXPECT_FALSE(heldOpen);
    Pump(100);
    EXPECT_EQ(Closes, 1);
}

}  // namespace
