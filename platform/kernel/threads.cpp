// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's thread calls on POSIX threads: DosCreateThread starts a thread
// at once, DosKillThread ends it from outside and joins it. Leaves out
// suspended starts, priorities and thread-local storage; the flags are
// accepted and ignored (stacks are committed on demand anyway).
#include "doscalls.h"
#include "threadseam.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KERNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERNEL_ASAN 1
#endif
#endif
#ifdef KERNEL_ASAN
#include <sanitizer/asan_interface.h>
#define NOT_ASAN_CHECKED __attribute__((no_sanitize_address, noinline))
#else
#define NOT_ASAN_CHECKED
#endif

namespace {

// The platform's callers ask for small stacks (32678 bytes for the receive
// thread); glibc and the sanitizers need more than that, and unused stack
// costs only address space.
const size_t MinimumStackSize = 256 * 1024;

// The threads that run and that nobody has killed yet. A thread that returns
// by itself removes its entry and detaches; a killer removes the entry
// before cancelling, so it alone joins. Whoever removes the entry owns the
// pthread_t from then on, which keeps cancel and join off a reaped handle.
// The table outlives every thread: it is never destroyed, because a thread
// may still be returning while the process runs its exit-time destructors.
struct ThreadTable {
    std::mutex lock;
    std::map<TID, pthread_t> threads;
    TID nextTid = 1;
};
ThreadTable& Table() {
    static ThreadTable* table = new ThreadTable;
    return *table;
}

std::atomic<int> FailCount{0};
std::atomic<APIRET> FailCode{0};

struct StartRecord {
    PFNTHREAD function;
    ULONG argument;
    TID tid;
};

#ifdef KERNEL_ASAN
// A killed thread leaves its frames by the forced unwinding of cancellation,
// which the address sanitizer does not follow: the guard bytes around the
// locals of the frames it left stay marked and trip the sanitizer's own
// calls later (at the next landing pad, at thread exit). So once the
// unwinding reaches the thread's start, the stack below is unmarked again.
// These frames carry no guard bytes of their own. The unwinding is caught
// with "...": it carries no exception object, so a handler that names its
// type would bind a reference to nothing (the undefined-behaviour sanitizer
// reports that).
thread_local char* StackLow = nullptr;

NOT_ASAN_CHECKED void NoteStackLow() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) StackLow = static_cast<char*>(low);
    pthread_attr_destroy(&attributes);
}

NOT_ASAN_CHECKED void RunThread(PFNTHREAD function, ULONG argument) {
    NoteStackLow();
    try {
        function(argument);
    } catch (...) {
        char* here = static_cast<char*>(__builtin_frame_address(0));
        if (StackLow && here > StackLow) __asan_unpoison_memory_region(StackLow, (size_t)(here - StackLow));
        throw;  // cancellation must go on to its end
    }
}
#else
void RunThread(PFNTHREAD function, ULONG argument) { function(argument); }
#endif

// Cancellation stays off outside the socket layer's receive, which enables
// it while it waits; so a killed thread never dies inside malloc, a lock or
// a half-built message.
NOT_ASAN_CHECKED void* ThreadStart(void* context) {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    StartRecord start = *static_cast<StartRecord*>(context);
    delete static_cast<StartRecord*>(context);

    RunThread(start.function, start.argument);

    ThreadTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto entry = table.threads.find(start.tid);
    if (entry != table.threads.end()) {
        table.threads.erase(entry);
        pthread_detach(pthread_self());
    }
    return nullptr;
}

APIRET CreateError(int error) {
    return (error == EAGAIN || error == ENOMEM) ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER;
}

size_t StackSizeFor(ULONG asked) {
    size_t size = asked < MinimumStackSize ? MinimumStackSize : (size_t)asked;
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (size + page - 1) / page * page;
}

}  // namespace

void ThreadFailNext(APIRET code, int count) {
    FailCode = code;
    FailCount = count;
}

APIRET DosCreateThread(PTID tid, PFNTHREAD function, ULONG argument, ULONG flags, ULONG stackSize) {
    (void)flags;
    if (!tid || !function) return ERROR_INVALID_PARAMETER;
    if (FailCount.load() > 0 && FailCount.fetch_sub(1) > 0) return FailCode.load();

    StartRecord* start = new (std::nothrow) StartRecord{function, argument, 0};
    if (!start) return ERROR_NOT_ENOUGH_MEMORY;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    int error = pthread_attr_setstacksize(&attributes, StackSizeFor(stackSize));
    if (error != 0) {
        pthread_attr_destroy(&attributes);
        delete start;
        return CreateError(error);
    }

    // The lock is held across the start so that a thread which returns at
    // once finds its entry to remove. The entry is made first: once the
    // thread runs, it must be in the table.
    ThreadTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    TID newTid = table.nextTid;
    std::map<TID, pthread_t>::iterator entry;
    try {
        entry = table.threads.emplace(newTid, pthread_t{}).first;
    } catch (const std::bad_alloc&) {
        pthread_attr_destroy(&attributes);
        delete start;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    start->tid = newTid;
    error = pthread_create(&entry->second, &attributes, ThreadStart, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        table.threads.erase(entry);
        delete start;
        return CreateError(error);
    }
    table.nextTid++;
    *tid = newTid;
    return NO_ERROR;
}

APIRET DosKillThread(TID tid) {
    pthread_t thread;
    {
        ThreadTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        auto entry = table.threads.find(tid);
        if (entry == table.threads.end()) return ERROR_INVALID_THREADID;
        // A thread can't wait for its own end; leave it be.
        if (pthread_equal(entry->second, pthread_self())) return ERROR_INVALID_THREADID;
        thread = entry->second;
        table.threads.erase(entry);
    }
    pthread_cancel(thread);
    pthread_join(thread, nullptr);
    return NO_ERROR;
}
