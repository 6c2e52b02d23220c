// SPDX-License-Identifier: GPL-2.0-or-later
// What the sources named, kept per source between their askings, and the
// holds they put on a refresh's end. See sourcecache.h.
#include "core/sourcecache.h"

#include "core/config.h"
#include "core/refresh.h"
#include "kernel/doscalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sources are asked by the timer at most this often.
const int64_t AskEveryNs = 600LL * 1000000000LL;

struct SourceState {
    ServerAddress* named;        // the servers of its latest run that ended (heap)
    int32_t namedCount;
    ServerAddress* pending;      // the servers of the run reporting now (heap)
    int32_t pendingCount;
    int32_t pendingRoom;
    unsigned pendingGeneration;  // the run pending belongs to
    bool held;                   // it holds the end of the refresh under way...
    unsigned heldGeneration;     // ...until the last report of this run
    char reason[SOURCE_REASON_LENGTH];
    char detail[SOURCE_DETAIL_LENGTH];
};

SourceState* States = nullptr;
int MasterCount = 0;
int ListCount = 0;
bool Asked = false;
int64_t AskedNs = 0;
int64_t HeldSinceNs = 0;  // when the latest refresh took its holds

// The states of the configured sources, made at the first asking: false
// when there are none (or no memory for them).
bool HaveStates() {
    if (States) return true;
    int masters = MasterList ? MasterList->Count() : 0;
    int lists = ServerListUrls ? ServerListUrls->Count() : 0;
    if (masters + lists == 0) return false;
    States = static_cast<SourceState*>(calloc((size_t)(masters + lists), sizeof(SourceState)));
    if (!States) return false;
    MasterCount = masters;
    ListCount = lists;
    return true;
}

SourceState* StateOf(SOURCEKIND kind, int index) {
    if (!States || index < 0) return nullptr;
    if (kind == SOURCE_MASTER) return index < MasterCount ? &States[index] : nullptr;
    return index < ListCount ? &States[MasterCount + index] : nullptr;
}

// Starts a run of every source, from the configuration; the run's generation.
unsigned StartAll(HWND window) {
    MASTERSOURCE* masters = static_cast<MASTERSOURCE*>(calloc((size_t)MasterCount + 1, sizeof(MASTERSOURCE)));
    const char** lists = static_cast<const char**>(calloc((size_t)ListCount + 1, sizeof(const char*)));
    unsigned generation = 0;
    if (masters && lists) {
        for (int i = 0; i < MasterCount; i++) {
            const MasterEntry* entry = MasterList->At(i);
            if (entry) masters[i] = {entry->host, entry->port};
        }
        for (int i = 0; i < ListCount; i++) lists[i] = ServerListUrls->At(i);
        SOURCESREQUEST request = {masters, MasterCount, lists, ListCount, MasterTimeout, Retries};
        generation = StartSources(window, &request, nullptr);
    }
    free(masters);
    free(lists);
    return generation;
}

// What the source named at its latest run that ended, and what a run that
// still goes on has named so far.
void AskNamed(const SourceState& state) {
    for (int32_t i = 0; i < state.namedCount; i++) AddRefreshTarget(state.named[i]);
    for (int32_t i = 0; i < state.pendingCount; i++) AddRefreshTarget(state.pending[i]);
}

// Keeps what a run reports; what finds no room is still asked, only not
// kept for the next refresh.
void KeepPending(SourceState* state, const SOURCERESULT& result) {
    if (result.generation != state->pendingGeneration) {
        state->pendingCount = 0;
        state->pendingGeneration = result.generation;
    }
    if (result.count <= 0) return;
    if (state->pendingCount > INT32_MAX - result.count) return;
    int32_t needed = state->pendingCount + result.count;
    if (needed > state->pendingRoom) {
        int32_t room = state->pendingRoom > 0 ? state->pendingRoom : 64;
        while (room < needed) room = room > INT32_MAX / 2 ? needed : room * 2;
        void* grown = realloc(state->pending, sizeof(ServerAddress) * (size_t)room);
        if (!grown) return;
        state->pending = static_cast<ServerAddress*>(grown);
        state->pendingRoom = room;
    }
    memcpy(state->pending + state->pendingCount, result.servers, sizeof(ServerAddress) * (size_t)result.count);
    state->pendingCount = needed;
}

}  // namespace

void AskSources(HWND window, bool fromTimer) {
    if (!HaveStates()) return;
    int64_t now = DosMonotonicNs();
    bool due = !fromTimer || !Asked || now - AskedNs >= AskEveryNs;
    unsigned generation = 0;
    if (due) {
        generation = StartAll(window);
        Asked = true;
        AskedNs = now;
    }
    HeldSinceNs = now;
    for (int s = 0; s < MasterCount + ListCount; s++) {
        SourceState& state = States[s];
        SOURCEKIND kind = s < MasterCount ? SOURCE_MASTER : SOURCE_LIST;
        int index = s < MasterCount ? s : s - MasterCount;
        bool running = false;
        unsigned run = SourceLatestRun(kind, index, &running);
        // A run started now is held also when it has ended already: its
        // last report waits in the queue.
        bool startedNow = due && generation != 0 && run == generation;
        state.held = startedNow || running;
        state.heldGeneration = run;
        if (state.held) HoldRefreshEnd();
        if (startedNow) state.reason[0] = state.detail[0] = '\0';
        else AskNamed(state);
    }
}

void TakeSourceResult(SOURCERESULT* result) {
    if (!result) return;
    SourceState* state = StateOf(result->kind, result->index);
    if (state) {
        for (int i = 0; i < result->count; i++) AddRefreshTarget(result->servers[i]);
        KeepPending(state, *result);
        if (result->final && result->failed) {
            // A run that named nothing keeps what the source named last,
            // asked again in this refresh.
            for (int32_t i = 0; i < state->namedCount; i++) AddRefreshTarget(state->named[i]);
            free(state->pending);
            state->pending = nullptr;
            state->pendingCount = state->pendingRoom = 0;
        } else if (result->final) {
            free(state->named);
            state->named = state->pending;
            state->namedCount = state->pendingCount;
            state->pending = nullptr;
            state->pendingCount = state->pendingRoom = 0;
        }
        if (result->final) {
            snprintf(state->reason, sizeof state->reason, "%s", result->reason);
            snprintf(state->detail, sizeof state->detail, "%s", result->detail);
            if (state->held && state->heldGeneration == result->generation) {
                state->held = false;
                ReleaseRefreshEnd();
            }
        }
    }
    FreeSourceResult(result);
}

void ExpireSourceHolds() {
    // A second more than the workers' own time, so that a last report made
    // right at its end still comes first.
    if (!States || DosMonotonicNs() - HeldSinceNs < ((int64_t)MasterTimeout + 1) * 1000000000LL) return;
    for (int s = 0; s < MasterCount + ListCount; s++) {
        SourceState& state = States[s];
        if (!state.held) continue;
        state.held = false;
        ReleaseRefreshEnd();
        SOURCEKIND kind = s < MasterCount ? SOURCE_MASTER : SOURCE_LIST;
        const char* name = SourceName(kind, s < MasterCount ? s : s - MasterCount);
        if (kind == SOURCE_MASTER)
            snprintf(state.reason, sizeof state.reason, "%s: no answer", name ? name : "?");
        else
            snprintf(state.reason, sizeof state.reason, "%s: timed out after %d s", name ? name : "?",
                     (int)MasterTimeout);
        state.detail[0] = '\0';
    }
}

int SourceCount() { return States ? MasterCount + ListCount : 0; }

const char* SourceReason(int source) {
    return States && source >= 0 && source < MasterCount + ListCount ? States[source].reason : "";
}

const char* SourceDetail(int source) {
    return States && source >= 0 && source < MasterCount + ListCount ? States[source].detail : "";
}

void EndSources() {
    StopSources();
    for (int s = 0; States && s < MasterCount + ListCount; s++) {
        free(States[s].named);
        free(States[s].pending);
    }
    free(States);
    States = nullptr;
    MasterCount = ListCount = 0;
    Asked = false;
}
