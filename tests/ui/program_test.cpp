// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program in the test's process: a start, a refresh of a thousand
// loopback servers and a close, with nothing reported by the sanitizers of
// a sanitizer build; and a close while answers flood in.
#include "clientharness.h"

#include "core/servertable.h"
#include "core/transport.h"
#include "window/pmwin.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace uitest;

namespace {

std::string ConfigFor(const std::vector<unsigned short>& ports) {
    std::string text = "Address 127.0.0.1\nIntervalBroadcast 0\n";
    for (unsigned short port : ports) text += "Port " + std::to_string(port) + "\n";
    return text;
}

// The sanitizers write their reports to standard error; a build that
// recovers from one would otherwise pass.
bool HasSanitizerReport(const std::string& text) {
    return text.find("runtime error") != std::string::npos || text.find("Sanitizer") != std::string::npos;
}

TEST(Program, StartRefreshOfAThousandServersAndCloseReportNothing) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(1000));
    const std::vector<unsigned short>& ports = servers.ports;
    testing::internal::CaptureStderr();
    Client client;
    ASSERT_EQ(client.Start(ConfigFor(ports)), 0);
    bool listed = PumpUntil([] { return ServerTable.Count() >= 1000; }, 30000);
    Pump(100);
    int32_t rows = ServerTable.Count();
    int closed = client.Close();
    std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(listed);
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(HasSanitizerReport(reports)) << reports;
}

// However much waits, the close is handled at once and what waits is freed
// (the address sanitizer build finds a leak otherwise). The bound is loose:
// sanitizer builds on a busy machine are slow; the benchmark has the figure.
TEST(Program, ACloseWhileAnswersFloodInEndsPromptly) {
    testsupport::Responder servers;
    ASSERT_TRUE(servers.Start(1));
    const std::vector<unsigned short>& ports = servers.ports;
    Client client;
    ASSERT_EQ(client.Start(ConfigFor(ports)), 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(QuerySocket, (sockaddr*)&local, &length), 0);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::atomic<bool> flooding{true};
    std::vector<std::thread> flooders;
    for (int t = 0; t < 2; t++)
        flooders.emplace_back([&] {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            const char reply[] = "\xff\xff\xff\xffprint\n\\hostname\\flood\n";
            while (flooding.load()) sendto(s, reply, sizeof reply - 1, 0, (sockaddr*)&local, sizeof local);
            close(s);
        });
    Pump(500);
    auto asked = std::chrono::steady_clock::now();
    int closed = client.Close();
    auto took = std::chrono::steady_clock::now() - asked;
    flooding = false;
    for (std::thread& flooder : flooders) flooder.join();
    EXPECT_EQ(closed, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 10000);
    EXPECT_GT(ServerTable.Count(), 0);
    EXPECT_LE(ServerTable.Count(), REFRESH_ROW_LIMIT);
}

}  // namespace
