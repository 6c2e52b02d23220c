// SPDX-License-Identifier: GPL-2.0-or-later
// The resolver step: a numeric text is its address without a lookup, a
// name is looked up with the text's port, its first IPv4 answer before any
// IPv6 one, and what is not found or names nothing gives 0. Through the
// socket layer's name service seam, and once through the system's own.
#include "core/resolve.h"

#include "sockets/sockseam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

std::atomic<int> Lookups{0};

const char* TestNames(const char* host) {
    Lookups++;
    std::string name = host;
    return name == "q2.example.org" ? "10.9.8.7"
           : name == "v6-only"      ? "2001:db8::7"
           : name == "dual-stack"   ? "2001:db8::8 10.9.8.8 10.9.8.9"
                                    : nullptr;
}

std::string Resolved(const char* text, int* result) {
    AddressText parsed;
    ParseAddressText(text, strlen(text), htons(27910), 0, &parsed);
    ServerAddress address{};
    *result = ResolveAddressText(parsed, &address);
    char printed[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(address, printed, sizeof printed);
    return printed;
}

TEST(ResolveAddressText, Table) {
    struct {
        const char* text;
        int result;
        const char* address;
        int lookups;
    } cases[] = {
        {"10.0.0.1:27911", 1, "10.0.0.1:27911", 0},
        {"[::1]", 1, "[::1]:27910", 0},
        {"q2.example.org", 1, "10.9.8.7:27910", 1},
        {"q2.example.org:27900", 1, "10.9.8.7:27900", 1},
        {"v6-only:1", 1, "[2001:db8::7]:1", 1},
        {"dual-stack", 1, "10.9.8.8:27910", 1},
        {"nowhere.example.org", 0, "", 1},
        {"127.1", 0, "", 0},
        {"host:65536", 0, "", 0},
    };
    SockSetNameService(TestNames);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Lookups = 0;
        int result = -1;
        EXPECT_EQ(Resolved(c.text, &result), c.address);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Lookups.load(), c.lookups);
    }
    SockSetNameService(nullptr);
}

// localhost is IPv4's everywhere (and IPv6's too on many systems).
TEST(ResolveAddressText, TheSystemsNameServiceAnswers) {
    int result = 0;
    EXPECT_EQ(Resolved("localhost:27910", &result), "127.0.0.1:27910");
    EXPECT_EQ(result, 1);
}

}  // namespace
