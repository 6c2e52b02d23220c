// SPDX-License-Identifier: GPL-2.0-or-later
// The private session bus of the tests and its notification service.
#include "support/privatebus.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

// Everyone may own and send anything: the bus is the test's alone.
std::string BusConfig(const std::string& folder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + folder + "/bus</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

// Replaces both variables even when they are set already. Child::Start copies the environment, so
// only children started after this call see the change.
void UseNoBus(const std::string& folder) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// The service goes before the bus it is connected to.
PrivateBus::~PrivateBus() {
    service.Kill();
    daemon.Kill();
}

bool PrivateBus::Start(const std::string& serviceMode) {
    dir.Write("bus.conf", BusConfig(dir.Path()));
    std::string program = FindOnPath("dbus-daemon");
    if (program.empty()) program = "/usr/bin/dbus-daemon";
    // --nofork keeps the daemon the direct child that Kill can end, and --print-address=1 makes it
    // write its address to standard output, which is the pipe read below.
    if (!daemon.Start({program, "--config-file=" + dir.File("bus.conf"), "--nofork", "--print-address=1"}))
        return false;
    if (!daemon.WaitForStdout("\n", 5000)) return false;
    std::string address = daemon.Stdout();
    // Only the first line is the address; its newline must not get into the variable.
    address = address.substr(0, address.find('\n'));
    // Set before the service starts, because the service inherits the environment and finds the
    // private bus through it.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    if (serviceMode.empty()) return true;
    if (!service.Start({BuiltProgram("fakenotify"), serviceMode}))
        return false;
    return service.WaitForStdout("ready\n", 5000);
}

std::vector<std::string> PrivateBus::Notifications(size_t count, int waitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Built anew on each pass, since Stdout returns everything since the start: the result
        // holds all calls so far, not just new ones. With count 0 the first pass returns at once;
        // when the time runs out there may be fewer than count.
        std::vector<std::string> calls;
        std::istringstream lines(service.Stdout());
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("notify ", 0) == 0) calls.push_back(line.substr(7));
        if (calls.size() >= count || std::chrono::steady_clock::now() >= end) return calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testsupport
