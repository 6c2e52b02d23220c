// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd's rcon over the wire: with --rcon-password-file the answers byte
// for byte, without it none; the log masks the password either way; bad
// rcon datagrams never stop it answering status.
#include "decoydprocess.h"

#include <gtest/gtest.h>

using namespace decoydtest;
using testsupport::Child;
using testsupport::Udp;

namespace {

const std::string Print = Marker + "print\n";
const std::string Nul(1, '\0');
const std::string StatusHead =
    "map              : q4dm25\n"
    "num score ping name            lastmsg address               qport \n"
    "--- ----- ---- --------------- ------- --------------------- ------\n";
const std::string StatusPlayers =
    "  0    10   22 Tervo                 0 192.0.2.10:27901      31337\n"
    "  1    -1   50 Lucky                 0 192.0.2.11:27901       4711\n"
    "\n";

struct RconCase {
    const char* name;
    std::string request;
    std::string logged;               // between the quotes of the log line
    std::vector<std::string> replies;  // each a datagram's output after "print\n"
};
void PrintTo(const RconCase& row, std::ostream* os) { *os << row.name; }

const std::string LongCommand = Marker + "rcon \"pass word\" echo " + std::string(65000, 'e');
// Only 1023 bytes of it are received: the command after the password, and the text after "echo ".
const std::string LongReceived = LongCommand.substr(0, 1023);
const std::string LongLogged = Marker + "rcon ***** " + LongReceived.substr(Marker.size() + 17);
const std::string LongEchoed = LongReceived.substr(Marker.size() + 22) + "\n";

const RconCase Cases[] = {
    {"StatusOverTwoDatagrams", Marker + "rcon \"pass word\" status" + Nul, Marker + "rcon ***** status",
     {StatusHead, StatusPlayers}},
    {"Echo", Marker + "rcon \"pass word\" echo say  hello", Marker + "rcon ***** echo say  hello", {"say  hello\n"}},
    {"UnknownCommand", Marker + "rcon \"pass word\" map q2dm1", Marker + "rcon ***** map q2dm1",
     {"Unknown command \"map\"\n"}},
    {"WrongPassword", Marker + "rcon wrong status", Marker + "rcon ***** status", {"Bad rcon_password.\n"}},
    {"PasswordUnquotedIsItsFirstWord", Marker + "rcon pass word status", Marker + "rcon ***** word status",
     {"Bad rcon_password.\n"}},
    {"NoPassword", Marker + "rcon", Marker + "rcon ***** ", {"Bad rcon_password.\n"}},
    {"QuoteNeverCloses", Marker + "rcon \"pass word status", Marker + "rcon ***** ", {"Bad rcon_password.\n"}},
    // Only 1023 bytes are received: the echo is cut there, and answered.
    {"Command65000Bytes", LongCommand, LongLogged, {LongEchoed}},
};

// Starts decoyd on a free port with a password file holding contents.
unsigned short StartWithPasswordFile(Child& decoyd, const testsupport::TempDir& dir, const std::string& contents) {
    dir.Write("password", contents);
    unsigned short port = testsupport::FreeUdpPort();
    EXPECT_TRUE(StartDecoyd(decoyd, {std::to_string(port), "--rcon-password-file", dir.File("password")}));
    return port;
}

class Rcon : public testing::TestWithParam<RconCase> {};

// After each request an info query follows: its reply coming next shows
// that nothing more was sent.
TEST_P(Rcon, AnswersWithThePasswordFile) {
    const RconCase& c = GetParam();
    testsupport::TempDir dir;
    Child decoyd;
    unsigned short port = StartWithPasswordFile(decoyd, dir, "pass word\r\nsecond line\n");
    Udp client;
    ASSERT_TRUE(client.SendTo(port, c.request));
    std::string received;
    for (const std::string& reply : c.replies) {
        ASSERT_TRUE(client.Receive(received, 5000));
        EXPECT_EQ(received, Print + reply + Nul);
    }
    ASSERT_TRUE(client.SendTo(port, InfoQuery));
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, InfoReply);
    std::string out = decoyd.Stdout(200);
    size_t log = SocketLineEnd(out);
    ASSERT_NE(log, std::string::npos) << out;
    EXPECT_EQ(out.substr(log), LogLine(client.Port(), c.logged) + LogLine(client.Port(), Marker + "info 34")) << out;
    EXPECT_EQ(out.find("pass word"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Requests, Rcon, testing::ValuesIn(Cases), RowName());

// Without the option rcon goes unanswered, as any unknown datagram, and is
// logged masked all the same.
TEST(RconWithoutPasswordFile, UnansweredAndMasked) {
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(StartDecoyd(decoyd, {std::to_string(port)}));
    Udp client;
    ASSERT_TRUE(client.SendTo(port, Marker + "rcon \"secret\" status"));
    ASSERT_TRUE(client.SendTo(port, InfoQuery));
    std::string received;
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, InfoReply);
    std::string out = decoyd.Stdout(200);
    EXPECT_NE(out.find(LogLine(client.Port(), Marker + "rcon ***** status")), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
}

// An empty first line refuses everyone; a file that can't be read, or the
// option without its file, ends decoyd with 1 before it binds.
TEST(RconPasswordFile, EmptyRefusesAndMissingEnds) {
    testsupport::TempDir dir;
    unsigned short port;
    {
        Child decoyd;
        port = StartWithPasswordFile(decoyd, dir, "\nnot this\n");
        Udp client;
        ASSERT_TRUE(client.SendTo(port, Marker + "rcon \"\" status"));
        std::string received;
        ASSERT_TRUE(client.Receive(received, 5000));
        EXPECT_EQ(received, Print + "Bad rcon_password.\n" + Nul);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{std::to_string(port), "--rcon-password-file", dir.File("missing")},
          {std::to_string(port), "--rcon-password-file"}}) {
        Child decoyd;
        std::vector<std::string> argv = {testsupport::BuiltProgram("decoyd")};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(decoyd.Start(argv));
        EXPECT_EQ(decoyd.Wait(5000), 1);
        EXPECT_EQ(decoyd.Stdout().find("socket = "), std::string::npos);
    }
}

// A flood of bad rcon datagrams is answered each time and status still is.
TEST(RconFlood, StatusStillAnswered) {
    testsupport::TempDir dir;
    Child decoyd;
    unsigned short port = StartWithPasswordFile(decoyd, dir, "pw\n");
    Udp client;
    for (int i = 0; i < 500; i++) client.SendTo(port, Marker + "rcon \"" + std::string(i % 7, '"') + " status");
    // What the flood overran of decoyd's receive buffer is lost: the status
    // query is repeated, as a client repeats it, until it is answered.
    std::string received;
    bool statusCame = false;
    for (int tries = 0; tries < 40 && !statusCame; tries++) {
        ASSERT_TRUE(client.SendTo(port, StatusQuery));
        while (!statusCame && client.Receive(received, 250)) statusCame = received == StatusReply;
    }
    EXPECT_TRUE(statusCame);
    EXPECT_EQ(decoyd.Wait(0), -1);  // still running
}

}  // namespace
