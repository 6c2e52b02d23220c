// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel layer's threads: started at once with their argument, ended from
// outside while they wait in a socket receive, and joined before the kill
// returns.
#include "kernel/doscalls.h"
#include "kernel/threadseam.h"
#include "sockets/sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// A UDP socket on 127.0.0.1 that nobody sends to, so a receive on it waits.
int QuietSocket() {
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&local, sizeof local);
    return s;
}

struct Probe {
    std::mutex lock;
    std::condition_variable changed;
    int socket = -1;
    ULONG argument = 0;
    size_t stackSize = 0;
    bool started = false;
    bool released = false;       // lets the thread go on to its receive
    bool passedTheWait = false;  // the thread lived through a wait that was no receive
    std::atomic<bool> unwound{false};

    void Mark(bool Probe::*flag) {
        std::lock_guard<std::mutex> guard(lock);
        this->*flag = true;
        changed.notify_all();
    }
    bool WaitFor(bool Probe::*flag) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return this->*flag; });
    }
};
Probe* Current = nullptr;

// Its destructor runs when the killed thread's stack is unwound.
struct Unwinding {
    ~Unwinding() { Current->unwound = true; }
};

void ReceiveForever(ULONG argument) {
    Unwinding unwinding;
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    {
        std::lock_guard<std::mutex> guard(Current->lock);
        Current->argument = argument;
        Current->stackSize = size;
    }
    Current->Mark(&Probe::started);
    char buffer[64];
    for (;;) recvfrom(Current->socket, buffer, sizeof buffer, 0, nullptr, nullptr);
}

// Waits on a condition variable (a cancellation point of the C library)
// until released, then sleeps and receives.
void WaitThenReceive(ULONG) {
    Unwinding unwinding;
    Current->Mark(&Probe::started);
    Current->WaitFor(&Probe::released);
    usleep(1000);
    Current->Mark(&Probe::passedTheWait);
    char buffer[64];
    for (;;) recvfrom(Current->socket, buffer, sizeof buffer, 0, nullptr, nullptr);
}

std::atomic<int> Returned{0};
void ReturnAtOnce(ULONG) { Returned++; }

class Threads : public testing::Test {
protected:
    void SetUp() override {
        probe.socket = QuietSocket();
        Current = &probe;
    }
    void TearDown() override {
        soclose(probe.socket);
        Current = nullptr;
    }
    Probe probe;
};

TEST_F(Threads, StartAtOnceWithTheArgumentAndAtLeastTheStackAsked) {
    struct Case {
        const char* name;
        ULONG stackSize;
        size_t atLeast;
    } cases[] = {
        {"the receive thread's small stack is raised", 32678, 64 * 1024},
        {"a large stack is given in full", 4 * 1024 * 1024, 4 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.started = false;
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, ReceiveForever, 0xC0FFEE, 0, c.stackSize), NO_ERROR);
        ASSERT_TRUE(probe.WaitFor(&Probe::started));
        EXPECT_EQ(probe.argument, 0xC0FFEEUL);
        EXPECT_GE(probe.stackSize, c.atLeast);
        EXPECT_EQ(DosKillThread(tid), NO_ERROR);
    }
}

TEST_F(Threads, KillEndsAThreadBlockedInAReceiveAndReturnsOnceItHasEnded) {
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, ReceiveForever, 0, 0, 32678), NO_ERROR);
    ASSERT_TRUE(probe.WaitFor(&Probe::started));
    usleep(20000);  // most likely inside recvfrom by now; either way it must end there
    EXPECT_EQ(DosKillThread(tid), NO_ERROR);
    EXPECT_TRUE(probe.unwound.load());
    EXPECT_EQ(DosKillThread(tid), ERROR_INVALID_THREADID);
}

// The kill is not carried out in the middle of other work: the thread goes
// on through its wait and sleep and ends only in its next receive.
TEST_F(Threads, KillTakesEffectOnlyInTheReceive) {
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, WaitThenReceive, 0, 0, 32678), NO_ERROR);
    ASSERT_TRUE(probe.WaitFor(&Probe::started));
    std::atomic<APIRET> killed{~0UL};
    std::thread killer([&] { killed = DosKillThread(tid); });
    usleep(50000);  // lets the cancellation request arrive while the thread waits
    probe.Mark(&Probe::released);
    killer.join();
    EXPECT_EQ(killed.load(), NO_ERROR);
    EXPECT_TRUE(probe.passedTheWait);
    EXPECT_TRUE(probe.unwound.load());
}

TEST_F(Threads, ManyThreadsAreKilledEachOnItsOwn) {
    std::vector<TID> tids(8);
    for (TID& tid : tids) ASSERT_EQ(DosCreateThread(&tid, ReceiveForever, 0, 0, 32678), NO_ERROR);
    for (size_t i = 0; i < tids.size(); i++)
        for (size_t j = i + 1; j < tids.size(); j++) EXPECT_NE(tids[i], tids[j]);
    for (size_t i = tids.size(); i-- > 0;) EXPECT_EQ(DosKillThread(tids[i]), NO_ERROR);
    for (TID tid : tids) EXPECT_EQ(DosKillThread(tid), ERROR_INVALID_THREADID);
}

TEST(ThreadErrors, UnknownThreadsAndBadArgumentsGiveErrorCodes) {
    EXPECT_EQ(DosKillThread(0), ERROR_INVALID_THREADID);
    EXPECT_EQ(DosKillThread(987654321), ERROR_INVALID_THREADID);
    TID tid = 0;
    EXPECT_EQ(DosCreateThread(nullptr, ReturnAtOnce, 0, 0, 32678), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateThread(&tid, nullptr, 0, 0, 32678), ERROR_INVALID_PARAMETER);
}

// A thread that returns by itself is cleaned up: a later kill either finds
// it gone or joins it, and never touches a reaped thread.
TEST(ThreadErrors, ThreadsThatReturnByThemselvesCanStillBeKilledSafely) {
    Returned = 0;
    std::vector<TID> tids(50);
    for (TID& tid : tids) ASSERT_EQ(DosCreateThread(&tid, ReturnAtOnce, 0, 0, 0), NO_ERROR);
    for (size_t i = 0; i < tids.size(); i += 2) {
        APIRET rc = DosKillThread(tids[i]);
        EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
    }
    for (int i = 0; i < 1000 && Returned.load() < 50; i++) usleep(1000);
    EXPECT_EQ(Returned.load(), 50);
}

TEST(ThreadErrors, TheFailureSeamRefusesTheNextStartOnly) {
    ThreadFailNext(ERROR_NOT_ENOUGH_MEMORY);
    TID tid = 0;
    EXPECT_EQ(DosCreateThread(&tid, ReturnAtOnce, 0, 0, 32678), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(tid, 0UL);
    EXPECT_EQ(DosCreateThread(&tid, ReturnAtOnce, 0, 0, 32678), NO_ERROR);
    EXPECT_NE(tid, 0UL);
}

}  // namespace
