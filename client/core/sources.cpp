// SPDX-License-Identifier: GPL-2.0-or-later
// The sources of servers: each master and each list runs on a worker of its
// own (DosCreateThread), so that a slow name lookup, a silent master or a
// list that trickles in holds nothing but itself, and never the window's
// thread. A worker posts what it found (UM_SOURCES) and never touches a
// window. See sources.h.
#include "core/sources.h"
#include "protocol/masterwire.h"
#include "core/resolve.h"
#include "core/sourcesseam.h"

#include "http/http.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"
#include "sockets/sockets.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <poll.h>

namespace {

const int64_t RepeatAfterMs = 300;  // as the servers' repeats
const int MostRetries = 5;
const int64_t StopWaitMs = 600;     // a close ends brisvue within a second, the window's own end included
// The longest a worker or the close sleeps before it reads the clock again:
// a waiting master sees its stop flag that often, and a test that moves the
// clock on (clockseam.h) is seen within it.
const int64_t SliceMs = 100;
const int MasterReceiveBuffer = 256 * 1024;  // several answer datagrams of the largest size
const int BroadcastRoom = 64;

std::atomic<PFNSOURCESPOST> PostHook{nullptr};

// One source. The main thread writes the first block before it starts a
// worker and reads nothing of it while the worker runs; the worker owns the
// second block while it runs. The lock guards stop against posts (so none
// goes out once a close has stopped the source), running and refs. The
// record is freed by whoever drops the last reference: a worker left in a
// lookup at close still finds it whole when the lookup returns.
struct Job {
    SOURCEKIND kind;
    int index;
    char host[256];
    unsigned short port;  // host order
    char* url;            // heap
    char name[SOURCE_NAME_LENGTH];
    int timeoutSeconds;
    int retries;
    HWND window;
    unsigned generation;
    SOURCERESULT* final;  // allocated before the start, so the last report can always be made

    std::mutex lock;
    std::condition_variable ended;
    bool stop = false;
    bool running = false;
    int refs = 1;
    std::atomic<bool> stopFlag{false};  // the same as stop, for the fetch's checks
};

// Main thread only.
Job** Jobs = nullptr;
int JobCount = 0;
unsigned Generation = 0;

// Every deadline of the sources is a time on the kernel's one clock.
int64_t NowMs() { return DosMonotonicNs() / 1000000; }

// Milliseconds to sleep at now before the clock is read again, for a wait
// until untilMs: what is left of it, at most a slice.
int64_t SleepMs(int64_t now, int64_t untilMs) {
    int64_t left = untilMs - now;
    return left < 0 ? 0 : (left < SliceMs ? left : SliceMs);
}

void Release(Job* job) {
    bool last;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        last = --job->refs == 0;
    }
    if (!last) return;
    free(job->url);
    FreeSourceResult(job->final);
    delete job;
}

bool Stopped(Job* job) { return job->stopFlag.load(); }

// Hands a result to the window unless the source was stopped; a result
// that is not taken is freed here. The last report of a run ends it in the
// same step, so the next refresh finds the source free once the window has
// its last report.
void Post(Job* job, SOURCERESULT* result, bool last = false) {
    BOOL posted = FALSE;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        if (last) job->running = false;
        if (!job->stop) {
            PFNSOURCESPOST hook = PostHook.load();
            posted = hook ? hook(job->window, UM_SOURCES, MPFROMP(result), 0)
                          : WinPostMsg(job->window, UM_SOURCES, MPFROMP(result), 0);
        }
    }
    if (last) job->ended.notify_all();
    if (!posted) FreeSourceResult(result);
}

// A result for job carrying count servers copied from servers; null when
// there is no memory for it.
SOURCERESULT* NewResult(Job* job, const ServerAddress* servers, int count) {
    SOURCERESULT* result = static_cast<SOURCERESULT*>(calloc(1, sizeof(SOURCERESULT)));
    if (!result) return nullptr;
    if (count > 0) {
        result->servers = static_cast<ServerAddress*>(malloc(sizeof(ServerAddress) * (size_t)count));
        if (!result->servers) {
            free(result);
            return nullptr;
        }
        memcpy(result->servers, servers, sizeof(ServerAddress) * (size_t)count);
        result->count = count;
    }
    result->kind = job->kind;
    result->index = job->index;
    result->generation = job->generation;
    memcpy(result->name, job->name, sizeof result->name);
    return result;
}

bool IsLoopback(const ServerAddress& address) { return (ntohl(ServerAddressIPv4(address)) >> 24) == 127; }

// "N refused (a 2, b 1)" of what the rules and the reader refused, or "".
void DescribeRefused(const uint32_t* dropped, char* buffer, size_t size) {
    uint32_t total = 0;
    for (int r = 0; r < DROP_COUNT; r++)
        if (r != DROP_REPEATED && r != DROP_PARTIAL_ENTRY) total += dropped[r];
    buffer[0] = '\0';
    if (total == 0) return;
    size_t used = (size_t)snprintf(buffer, size, "%u refused (", total);
    const char* separator = "";
    for (int r = 0; r < DROP_COUNT && used < size; r++) {
        if (r == DROP_REPEATED || r == DROP_PARTIAL_ENTRY || !dropped[r]) continue;
        used += (size_t)snprintf(buffer + used, size - used, "%s%s %u", separator, ListDropText((LISTDROP)r),
                                 dropped[r]);
        separator = ", ";
    }
    if (used < size) snprintf(buffer + used, size - used, ")");
}

// The last report of a run, which ends it: the worker touches nothing of
// the job after it but its reference. failure: what went wrong, or null
// when the source was read; then the servers of list not posted yet go with
// it. What a source named last is kept by the window's source cache alone.
void Finish(Job* job, const char* failure, SERVERLIST* list, int postedUpTo, const char* detail = nullptr) {
    SOURCERESULT* result = job->final;
    job->final = nullptr;
    *result = SOURCERESULT{};
    result->kind = job->kind;
    result->index = job->index;
    result->generation = job->generation;
    result->final = true;
    memcpy(result->name, job->name, sizeof result->name);
    memcpy(result->dropped, list->dropped, sizeof result->dropped);

    char refused[SOURCE_REASON_LENGTH];
    DescribeRefused(list->dropped, refused, sizeof refused);
    const ServerAddress* servers = nullptr;
    int count = 0;
    if (failure) {
        result->failed = true;
    } else {
        servers = list->servers + postedUpTo;
        count = list->count - postedUpTo;
        if (list->count == 0) failure = "no servers";
    }
    if (count > 0) {
        result->servers = static_cast<ServerAddress*>(malloc(sizeof(ServerAddress) * (size_t)count));
        if (result->servers) {
            memcpy(result->servers, servers, sizeof(ServerAddress) * (size_t)count);
            result->count = count;
        }
    }
    if (failure || refused[0])
        snprintf(result->reason, sizeof result->reason, "%s: %s%s%s", job->name, failure ? failure : "",
                 failure && refused[0] ? ", " : "", refused);
    if (failure && detail) snprintf(result->detail, sizeof result->detail, "%s", detail);
    Post(job, result, true);
}

void BroadcastsOf(SOURCEFILTER* filter, uint32_t* room) {
    filter->broadcasts = room;
    filter->broadcastCount = so_broadcastaddresses(room, BroadcastRoom);
}

// Asks the master and takes every answer from its own address and port
// until the time is up; each answer's new servers are posted as they come.
// True when it made its last report.
bool RunMaster(Job* job) {
    SERVERLIST list{};
    uint32_t broadcasts[BroadcastRoom];
    SOURCEFILTER filter{};
    BroadcastsOf(&filter, broadcasts);
    AddressText parsed;
    ParseAddressText(job->host, strlen(job->host), htons(job->port), ADDRESS_TEXT_NO_PORT, &parsed);
    ServerAddress address{};
    bool found = ResolveAddressText(parsed, &address) != 0;
    if (Stopped(job)) return false;
    // The master socket is IPv4's, as the query socket is.
    if (!found || address.family != ADDRESS_IPV4) {
        Finish(job, found ? ListDropText(DROP_IPV6) : "host not found", &list, 0);
        return true;
    }
    filter.loopbackAllowed = IsLoopback(address);

    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    unsigned char* buffer = static_cast<unsigned char*>(malloc(MASTER_DATAGRAM_LIMIT + 1));
    if (s < 0 || !buffer) {
        if (s >= 0) soclose(s);
        free(buffer);
        Finish(job, s < 0 ? "no socket" : "out of memory", &list, 0);
        return true;
    }
    int room = MasterReceiveBuffer;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_storage master;
    socklen_t masterLength = 0;
    ServerAddressToSockaddr(address, &master, &masterLength);

    int retries = job->retries < 0 ? 0 : (job->retries > MostRetries ? MostRetries : job->retries);
    int64_t deadline = NowMs() + (int64_t)job->timeoutSeconds * 1000;
    int64_t nextAsk = 0;
    int asked = 0;
    bool answered = false;
    int postedUpTo = 0;
    for (int64_t now = NowMs(); now < deadline && !Stopped(job); now = NowMs()) {
        if (!answered && asked <= retries && now >= nextAsk) {
            sendto(s, MASTER_QUERY, MASTER_QUERY_LENGTH, 0, reinterpret_cast<const sockaddr*>(&master), masterLength);
            asked++;
            nextAsk = now + RepeatAfterMs;
        }
        int64_t until = (!answered && asked <= retries && nextAsk < deadline) ? nextAsk : deadline;
        pollfd readable{s, POLLIN, 0};
        if (poll(&readable, 1, (int)SleepMs(now, until)) <= 0) continue;
        for (;;) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = recvfrom(s, buffer, MASTER_DATAGRAM_LIMIT + 1, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            // Only the master itself answers: anything else on this port
            // (another host, another port of the master's host) is not read.
            ServerAddress sender{};
            if (!ServerAddressFromSockaddr(reinterpret_cast<const sockaddr*>(&from), fromLength, &sender) ||
                sender != address)
                continue;
            if (!ParseMasterAnswer(buffer, (size_t)n, &list, filter)) continue;
            answered = true;
            if (list.count == postedUpTo) continue;
            SOURCERESULT* result = NewResult(job, list.servers + postedUpTo, list.count - postedUpTo);
            if (!result) continue;  // they go with the last report
            postedUpTo = list.count;
            Post(job, result);
        }
    }
    soclose(s);
    free(buffer);
    bool finished = !Stopped(job);
    if (finished) Finish(job, answered ? nullptr : "no answer", &list, postedUpTo);
    ListFree(&list);
    return finished;
}

struct ListLookups {
    Job* job;
    int64_t deadline;
};

// A list's host names are looked up until the source's time is up.
int ResolveListHost(void* context, const AddressText& parsed, ServerAddress* address) {
    ListLookups* lookups = static_cast<ListLookups*>(context);
    if (Stopped(lookups->job) || NowMs() >= lookups->deadline) return 0;
    return ResolveAddressText(parsed, address);
}

bool RunList(Job* job) {
    int64_t deadline = NowMs() + (int64_t)job->timeoutSeconds * 1000;
    HTTPFETCH fetch;
    HTTPRESULT fetched = HttpFetch(job->url, job->timeoutSeconds, &job->stopFlag, &fetch);
    SERVERLIST list{};
    if (Stopped(job)) {
        HttpFree(&fetch);
        return false;
    }
    if (fetched != HTTP_OK) {
        // The reason in words; libcurl's own text goes beside it, for those
        // who look closer.
        char failure[SOURCE_REASON_LENGTH];
        HttpDescribe(fetched, &fetch, failure, sizeof failure);
        char detail[SOURCE_DETAIL_LENGTH];
        snprintf(detail, sizeof detail, "%s", strcmp(fetch.error, failure) == 0 ? "" : fetch.error);
        HttpFree(&fetch);
        Finish(job, failure, &list, 0, detail);
        return true;
    }
    uint32_t broadcasts[BroadcastRoom];
    SOURCEFILTER filter{};
    BroadcastsOf(&filter, broadcasts);
    filter.loopbackAllowed = fetch.fromLoopback;
    ListLookups lookups{job, deadline};
    LISTFORMAT format = ParseServerList(reinterpret_cast<const unsigned char*>(fetch.body), fetch.length, &list,
                                        filter, ResolveListHost, &lookups);
    HttpFree(&fetch);
    bool finished = !Stopped(job);
    if (finished) Finish(job, format == LIST_UNKNOWN ? "not a server list" : nullptr, &list, 0);
    ListFree(&list);
    return finished;
}

// Runs on the source's worker: it may post to the main window, never touch it.
void SourceWorker(ULONG argument) {
    Job* job = reinterpret_cast<Job*>(argument);
    bool finished = job->kind == SOURCE_MASTER ? RunMaster(job) : RunList(job);
    if (!finished) {
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->running = false;
        }
        job->ended.notify_all();
    }
    Release(job);
}

bool SameSource(const Job* job, SOURCEKIND kind, const char* text, unsigned short port) {
    if (job->kind != kind) return false;
    return kind == SOURCE_MASTER ? strcmp(job->host, text) == 0 && job->port == port : strcmp(job->url, text) == 0;
}

// The job of one source, made the first time it is asked; null when there
// is no memory for it.
Job* FindJob(SOURCEKIND kind, int index, const char* text, unsigned short port) {
    for (int i = 0; i < JobCount; i++)
        if (SameSource(Jobs[i], kind, text, port)) return Jobs[i];
    Job** grown = static_cast<Job**>(realloc(Jobs, sizeof(Job*) * (size_t)(JobCount + 1)));
    if (!grown) return nullptr;
    Jobs = grown;
    Job* job = new (std::nothrow) Job{};
    if (!job) return nullptr;
    job->kind = kind;
    job->index = index;
    job->port = port;
    if (kind == SOURCE_MASTER) {
        snprintf(job->host, sizeof job->host, "%s", text);
        if (port == MASTER_PORT) snprintf(job->name, sizeof job->name, "%s", job->host);
        else snprintf(job->name, sizeof job->name, "%s:%u", job->host, (unsigned)port);
    } else {
        job->url = strdup(text);
        if (!job->url) {
            delete job;
            return nullptr;
        }
        HttpMaskUrl(text, job->name, sizeof job->name);
    }
    Jobs[JobCount++] = job;
    return job;
}

// Starts a run of the job unless one is still going; true when started.
// What the worker reads is written only once it is known not to run.
bool StartJob(Job* job, int index, HWND window, const SOURCESREQUEST* request) {
    {
        std::lock_guard<std::mutex> guard(job->lock);
        if (job->running) return false;
    }
    job->index = index;
    if (!job->final) job->final = static_cast<SOURCERESULT*>(calloc(1, sizeof(SOURCERESULT)));
    if (!job->final) return false;
    job->window = window;
    unsigned before = job->generation;
    job->generation = Generation;
    job->timeoutSeconds = request->timeoutSeconds > 0 ? request->timeoutSeconds : 1;
    job->retries = request->retries;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        job->running = true;
        job->refs++;
    }
    TID tid = 0;
    if (DosCreateThread(&tid, SourceWorker, reinterpret_cast<ULONG>(job), 0, 65536) != NO_ERROR) {
        std::lock_guard<std::mutex> guard(job->lock);
        job->running = false;
        job->refs--;
        job->generation = before;  // no run of this generation: none reports
        return false;
    }
    return true;
}

}  // namespace

void SourcesSetPostHook(PFNSOURCESPOST hook) { PostHook = hook; }

void FreeSourceResult(SOURCERESULT* result) {
    if (!result) return;
    free(result->servers);
    free(result);
}

unsigned StartSources(HWND window, const SOURCESREQUEST* request, int* started) {
    int count = 0;
    Generation++;
    HttpInit();
    for (int i = 0; request && i < request->masterCount; i++) {
        const MASTERSOURCE& m = request->masters[i];
        Job* job = m.host ? FindJob(SOURCE_MASTER, i, m.host, m.port) : nullptr;
        if (job && StartJob(job, i, window, request)) count++;
    }
    for (int i = 0; request && i < request->listCount; i++) {
        Job* job = request->lists[i] ? FindJob(SOURCE_LIST, i, request->lists[i], 0) : nullptr;
        if (job && StartJob(job, i, window, request)) count++;
    }
    if (started) *started = count;
    return Generation;
}

int SourcesRunning() {
    int running = 0;
    for (int i = 0; i < JobCount; i++) {
        std::lock_guard<std::mutex> guard(Jobs[i]->lock);
        if (Jobs[i]->running) running++;
    }
    return running;
}

unsigned SourceLatestRun(SOURCEKIND kind, int index, bool* running) {
    if (running) *running = false;
    for (int i = 0; i < JobCount; i++) {
        Job* job = Jobs[i];
        if (job->kind != kind || job->index != index) continue;
        std::lock_guard<std::mutex> guard(job->lock);
        if (running) *running = job->running;
        return job->generation;
    }
    return 0;
}

const char* SourceName(SOURCEKIND kind, int index) {
    for (int i = 0; i < JobCount; i++)
        if (Jobs[i]->kind == kind && Jobs[i]->index == index) return Jobs[i]->name;
    return nullptr;
}

void StopSources() {
    for (int i = 0; i < JobCount; i++) {
        std::lock_guard<std::mutex> guard(Jobs[i]->lock);
        Jobs[i]->stop = true;
        Jobs[i]->stopFlag = true;
    }
    int64_t deadline = NowMs() + StopWaitMs;
    for (int i = 0; i < JobCount; i++) {
        std::unique_lock<std::mutex> guard(Jobs[i]->lock);
        for (int64_t now = NowMs(); Jobs[i]->running && now < deadline; now = NowMs())
            Jobs[i]->ended.wait_for(guard, std::chrono::milliseconds(SleepMs(now, deadline)));
    }
    for (int i = 0; i < JobCount; i++) Release(Jobs[i]);
    free(Jobs);
    Jobs = nullptr;
    JobCount = 0;
}
