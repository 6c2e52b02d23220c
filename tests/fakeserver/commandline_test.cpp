// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd's command line: help switches, the port argument, a port in use,
// and the way out by Escape.
#include "decoydprocess.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace decoydtest;
using testsupport::Child;
using testsupport::Udp;

namespace {

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
};
void PrintTo(const HelpCase& row, std::ostream* os) { *os << row.name; }

const HelpCase HelpCases[] = {
    {"NoArgument", {}},
    {"QuestionMark", {"?"}},
    {"SlashQuestionMark", {"/?"}},
    {"DashQuestionMark", {"-?"}},
    {"SlashH", {"/H"}},
    {"SlashLowerH", {"/h"}},
    {"DashH", {"-H"}},
    {"DashLowerH", {"-h"}},
    {"AfterThePort", {"27910", "-?"}},
    {"ThirdArgument", {"27910", "more", "/h"}},
    {"DashDashHelp", {"--help"}},
    {"HelpBeforeVersion", {"--help", "--version"}},
};

class Help : public testing::TestWithParam<HelpCase> {};

TEST_P(Help, PrintsUsageAndExits1) {
    std::string program = testsupport::BuiltProgram("decoyd");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    Child decoyd;
    ASSERT_TRUE(decoyd.Start(argv));
    EXPECT_EQ(decoyd.Wait(5000), 1);
    EXPECT_EQ(decoyd.Stdout(), Banner + "Usage: " + program + " <port> [--rcon-password-file FILE]\n" +
                                   "       Default Quake2 port is 27910.\n" +
                                   "       With a password file, rcon is answered; its first line is the password.\n" +
                                   "       Listens on IPv4 and, where the system has it, on IPv6.\n");
    EXPECT_EQ(decoyd.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Switches, Help, testing::ValuesIn(HelpCases), RowName());

// --version prints the version alone, without the banner, and binds nothing.
TEST(CommandLine, VersionAloneExits0) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"27910", "--version", "-?"}}) {
        Child decoyd;
        std::vector<std::string> argv = {testsupport::BuiltProgram("decoyd")};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(decoyd.Start(argv));
        EXPECT_EQ(decoyd.Wait(5000), 0);
        EXPECT_EQ(decoyd.Stdout(), std::string("decoyd ") + BRISVUE_VERSION + "\n");
        EXPECT_EQ(decoyd.Stderr(), "");
    }
}

// The port is read as atoi reads it and cut to its low 16 bits.
struct PortCase {
    const char* name;
    std::string (*argument)(unsigned short port);
};
void PrintTo(const PortCase& row, std::ostream* os) { *os << row.name; }

const PortCase PortCases[] = {
    {"Plain", [](unsigned short p) { return std::to_string(p); }},
    {"PastSixteenBits", [](unsigned short p) { return std::to_string(p + 65536); }},
    {"Negative", [](unsigned short p) { return std::to_string((int)p - 65536); }},
    {"BlanksAndSign", [](unsigned short p) { return "  +" + std::to_string(p); }},
    {"TrailingText", [](unsigned short p) { return std::to_string(p) + "/x"; }},
};

class PortArgument : public testing::TestWithParam<PortCase> {};

TEST_P(PortArgument, ListensOnItsLow16Bits) {
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {GetParam().argument(port)}));
    Udp client;
    ASSERT_TRUE(client.SendTo(port, StatusQuery));
    std::string received;
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, StatusReply);
}

INSTANTIATE_TEST_SUITE_P(Ports, PortArgument, testing::ValuesIn(PortCases), RowName());

// "/x" is no help switch: it is a port argument without digits, port 0,
// and the system picks the port.
TEST(CommandLine, NonNumberIsPortZero) {
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {"/x"}));
    EXPECT_NE(SocketLineEnd(decoyd.Stdout()), std::string::npos) << decoyd.Stdout();
    EXPECT_EQ(decoyd.Wait(100), -1) << "decoyd ended";
}

// decoyd binds every local address; a socket already on 127.0.0.1 at that
// port (without address reuse) makes the bind fail.
TEST(CommandLine, PortInUseExits2) {
    Udp taken;
    Child decoyd;
    std::string program = testsupport::BuiltProgram("decoyd");
    ASSERT_TRUE(decoyd.Start({program, std::to_string(taken.Port())}));
    EXPECT_EQ(decoyd.Wait(5000), 2);
    EXPECT_EQ(decoyd.Stdout(), Banner);
    EXPECT_EQ(decoyd.Stderr(), "bind(): Address already in use\n");
}

// Escape is looked at only between datagrams: decoyd goes on waiting, and
// the next datagram is still logged and answered before it ends.
TEST(CommandLine, EscapeThenOneDatagramExits0) {
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {std::to_string(port)}));
    ASSERT_TRUE(WaitUntilAsleep(decoyd.Pid()));
    decoyd.WriteStdin("\x1b");
    EXPECT_EQ(decoyd.Wait(200), -1) << "ended without a datagram";

    Udp client;
    ASSERT_TRUE(client.SendTo(port, StatusQuery));
    std::string received;
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, StatusReply);
    EXPECT_EQ(decoyd.Wait(5000), 0);
    std::string out = decoyd.Stdout();
    EXPECT_EQ(out.substr(SocketLineEnd(out)), LogLine(client.Port(), Marker + "status"));
}

// With standard input closed, decoyd's socket must not take descriptor 0,
// where the key test would read the datagrams away.
TEST(CommandLine, ClosedStandardInputLosesNoDatagram) {
    unsigned short port = testsupport::FreeUdpPort();
    Child shell;
    ASSERT_TRUE(shell.Start({"/bin/sh", "-c", "exec \"$0\" \"$1\" <&-", testsupport::BuiltProgram("decoyd"),
                             std::to_string(port)}));
    ASSERT_TRUE(shell.WaitForStdout(".\n", 5000)) << shell.Stderr();
    ASSERT_TRUE(WaitUntilAsleep(shell.Pid()));
    EXPECT_EQ(shell.Stdout().find("socket = 0."), std::string::npos);

    // Stopped, decoyd cannot take the first datagram before the second is
    // there: the key test then finds the second one waiting.
    kill(shell.Pid(), SIGSTOP);
    Udp client;
    ASSERT_TRUE(client.SendTo(port, StatusQuery));
    ASSERT_TRUE(client.SendTo(port, InfoQuery));
    kill(shell.Pid(), SIGCONT);
    std::string received;
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, StatusReply);
    ASSERT_TRUE(client.Receive(received, 5000)) << "the second datagram was lost";
    EXPECT_EQ(received, InfoReply);
}

}  // namespace
