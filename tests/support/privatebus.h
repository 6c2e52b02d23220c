// SPDX-License-Identifier: GPL-2.0-or-later
// A session bus of the test's own: a dbus-daemon with a configuration the
// test writes, listening in a folder of its own, never the user's bus; and
// the tests' notification service on it (support/fakenotify.cpp). While the
// object lives, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR point at it.
// Qt connects a process to its session bus once, so a test that needs a
// bus of another kind (none, a service that hangs) is a process of its own
// (as every test is under ctest).
#pragma once

#include "support/support.h"

#include <string>
#include <vector>

namespace testsupport {

// Points DBUS_SESSION_BUS_ADDRESS at a socket nobody listens on and
// XDG_RUNTIME_DIR at folder: a desktop without a bus.
void UseNoBus(const std::string& folder);

class PrivateBus {
public:
    ~PrivateBus();
    // Starts the bus (and, unless mode is empty, the notification service in
    // that mode: "answer", "hang" or "error"); true once both are ready.
    bool Start(const std::string& serviceMode = "answer");
    // The Notify calls the service recorded so far, each
    // "app|icon|summary|body|actions", waiting up to waitMs for count of them.
    std::vector<std::string> Notifications(size_t count = 0, int waitMs = 0);

private:
    TempDir dir;
    Child daemon, service;
};

}  // namespace testsupport
