// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the real decoyd for the tests and knowing when it waits for a
// datagram; the replies it must send, byte for byte.
#pragma once

#include "support/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decoydtest {

extern const std::string Marker;       // FF FF FF FF
extern const std::string StatusQuery;  // the client's 11-byte query
extern const std::string InfoQuery;    // marker + "info 34"
extern const std::string StatusReply;  // 425 bytes
extern const std::string InfoReply;    // 44 bytes
extern const std::string Banner;       // first line decoyd prints

// Starts decoyd with the arguments and waits until it has reported its
// socket; false (with a test failure) when it did not.
bool StartDecoyd(testsupport::Child& child, const std::vector<std::string>& args);

// True once the process sleeps: decoyd then waits in its receive, the one
// place where it ever sleeps after reporting its socket.
bool WaitUntilAsleep(pid_t pid, int timeoutMs = 5000);

// Where the log begins in decoyd's output: after the banner and the line
// "socket = <descriptor>.", or npos when the output does not begin so.
size_t SocketLineEnd(const std::string& out);

// Names each case of a parameterised test after its row's `name`.
struct RowName {
    template <typename Row> std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// "127.0.0.1 (port): 'text'\n"
std::string LogLine(unsigned short port, const std::string& text);

}  // namespace decoydtest
