// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd after a reply it could not send: the failure is reported and the
// next request is answered, so one bad datagram can't end the service.
#include "decoydprocess.h"

#include <gtest/gtest.h>

using namespace decoydtest;
using testsupport::Child;
using testsupport::Udp;

TEST(SendFailure, TheNextRequestIsAnsweredAfterAReplyThatCouldNotBeSent) {
    unsigned short port = testsupport::FreeUdpPort();
    Child decoyd;
    ASSERT_TRUE(decoyd.Start({testsupport::BuiltProgram("tests/fakeserver/decoyd_failfirstsend"),
                              std::to_string(port)}));
    ASSERT_TRUE(decoyd.WaitForStdout("socket = ", 30000));
    Udp client;
    std::string received;
    ASSERT_TRUE(client.SendTo(port, StatusQuery));
    EXPECT_FALSE(client.Receive(received, 300)) << "the first reply could not be sent";
    ASSERT_TRUE(client.SendTo(port, StatusQuery));
    ASSERT_TRUE(client.Receive(received, 5000));
    EXPECT_EQ(received, StatusReply);
    EXPECT_EQ(decoyd.Wait(50), -1) << "decoyd still serves";
    EXPECT_EQ(decoyd.Stderr(), "sendto(): Cannot assign requested address\n");
}
