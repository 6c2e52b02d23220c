// SPDX-License-Identifier: GPL-2.0-or-later
// Program start and library path of the kernel layer, on posix_spawn: the
// client starts the game with DosExecPgm and extends its library path with
// DosSetExtLIBPATH, the game in a folder of its choosing. Leaves out
// synchronous starts, sessions and the module-name reporting beyond copying
// the program name on failure.
#include "doscalls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char LibPathName[] = "LD_LIBRARY_PATH";

// The library path as the program was started with it. The process
// environment is never written by this layer (setenv races every thread that
// reads the environment), so the value is read once, before main.
char* StartLibPath = [] {
    const char* value = getenv(LibPathName);
    return value && *value ? strdup(value) : nullptr;
}();

std::mutex LibPathLock;
char* BeginLibPath = nullptr;  // heap texts, null when not set
char* EndLibPath = nullptr;

// Appends text to out at *used when it is non-empty, with a colon before it
// when something precedes it.
void AppendPathPart(char* out, size_t* used, const char* text) {
    if (!text || !*text) return;
    if (*used) out[(*used)++] = ':';
    size_t length = strlen(text);
    memcpy(out + *used, text, length);
    *used += length;
    out[*used] = '\0';
}

// "LD_LIBRARY_PATH=begin:start:end" as a heap text, leaving out the parts
// that are empty so that no empty entry (which the loader reads as the
// current directory) slips in. Null when no extension is set (the child then
// keeps what it inherits) or when memory runs out (*failed set).
char* ComposeLibPathEntry(bool* failed) {
    std::lock_guard<std::mutex> hold(LibPathLock);
    *failed = false;
    if (!BeginLibPath && !EndLibPath) return nullptr;
    size_t size = sizeof LibPathName + 1 + 2;
    for (const char* part : {BeginLibPath, StartLibPath, EndLibPath})
        if (part) size += strlen(part) + 1;
    char* entry = static_cast<char*>(malloc(size));
    if (!entry) {
        *failed = true;
        return nullptr;
    }
    strcpy(entry, LibPathName);
    strcat(entry, "=");
    char* value = entry + strlen(entry);
    size_t used = 0;
    value[0] = '\0';
    AppendPathPart(value, &used, BeginLibPath);
    AppendPathPart(value, &used, StartLibPath);
    AppendPathPart(value, &used, EndLibPath);
    return entry;
}

bool IsLibPathEntry(const char* entry) {
    size_t n = sizeof LibPathName - 1;
    return strncmp(entry, LibPathName, n) == 0 && entry[n] == '=';
}

// The child's environment: the given block (strings, each NUL-terminated, an
// empty string ending the block) or, for null, the program's own; with the
// library path entry replaced when an extension is set. Pointer array on the
// heap (entries point into the sources); null when memory runs out.
char** BuildEnvironment(const char* block, char* libPathEntry) {
    size_t count = 0;
    if (block)
        for (const char* p = block; *p; p += strlen(p) + 1) count++;
    else
        for (char** e = environ; *e; e++) count++;
    char** envp = static_cast<char**>(malloc((count + 2) * sizeof(char*)));
    if (!envp) return nullptr;
    size_t n = 0;
    auto keep = [&](const char* entry) {
        if (!libPathEntry || !IsLibPathEntry(entry)) envp[n++] = const_cast<char*>(entry);
    };
    if (block)
        for (const char* p = block; *p; p += strlen(p) + 1) keep(p);
    else
        for (char** e = environ; *e; e++) keep(*e);
    if (libPathEntry) envp[n++] = libPathEntry;
    envp[n] = nullptr;
    return envp;
}

// Splits a command line into argv[1..]: blanks and tabs separate arguments;
// a double quote starts or ends a group in which blanks and tabs are kept;
// the quotes themselves are dropped, so "a b"c is one argument a bc and ""
// an empty one. A quote left open groups to the end of the line, as the
// platform's C runtimes do. There are no escapes: backslashes are path
// separators on the platform and pass as they are. argv[0] is set by the
// caller. The words are written into words (strlen(line) + 1 bytes); argv
// has room for strlen(line) / 2 + 3 pointers. Returns the argument count.
int SplitCommandLine(const char* line, char* words, char** argv) {
    int argc = 1;
    const char* p = line;
    char* out = words;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        argv[argc++] = out;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
            if (*p == '"')
                quoted = !quoted;
            else
                *out++ = *p;
        }
        *out++ = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}

// One detached thread per child waits for that child alone, so no zombie is
// left and no other child of the process (which its own code may wait for)
// is reaped behind its back. The thread is started before the child, so a
// child never runs without its reaper.
struct Reaper {
    sem_t ready;
    pid_t pid = -1;  // -1: the start failed, nothing to wait for
};

// The children started and not reaped yet, for DosWaitChild's look that
// never waits: a pid is entered before its reaper is let wait and taken out
// once the reaper has reaped it, so a pid the system gives again to another
// process is never taken for the child. 0: a free slot. A child started
// while every slot is taken is not entered and reads as ended.
const int RunningLimit = 64;
std::mutex RunningLock;
pid_t Running[RunningLimit];

void NoteRunning(pid_t pid, bool running) {
    std::lock_guard<std::mutex> hold(RunningLock);
    pid_t from = running ? 0 : pid, to = running ? pid : 0;
    for (pid_t& slot : Running)
        if (slot == from) {
            slot = to;
            return;
        }
}

bool IsRunning(pid_t pid) {
    std::lock_guard<std::mutex> hold(RunningLock);
    for (pid_t slot : Running)
        if (slot == pid) return true;
    return false;
}

void* ReapChild(void* argument) {
    Reaper* reaper = static_cast<Reaper*>(argument);
    while (sem_wait(&reaper->ready) != 0 && errno == EINTR) {
    }
    if (reaper->pid > 0) {
        while (waitpid(reaper->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        NoteRunning(reaper->pid, false);
    }
    sem_destroy(&reaper->ready);
    delete reaper;
    return nullptr;
}

// A detached reaper waiting for its pid; null when no thread could start.
Reaper* StartReaper() {
    Reaper* reaper = new (std::nothrow) Reaper;
    if (!reaper) return nullptr;
    sem_init(&reaper->ready, 0, 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    // The reaper takes no signal meant for the program's own threads.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ReapChild, reaper);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        sem_destroy(&reaper->ready);
        delete reaper;
        return nullptr;
    }
    return reaper;
}

void ReleaseReaper(Reaper* reaper, pid_t pid) {
    reaper->pid = pid;
    if (pid > 0) NoteRunning(pid, true);
    sem_post(&reaper->ready);
}

// Spawns path with argv and envp in folder (null: the caller's): no
// inherited descriptor above standard error, the default disposition of
// every signal and an empty signal mask (the calling thread's mask and
// ignored signals are its own business, not the game's). 0 or the errno of
// the failed start, a folder that can't be entered included.
int Spawn(const char* path, char** argv, char** envp, const char* folder, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (rc == 0 && folder) rc = posix_spawn_file_actions_addchdir_np(&actions, folder);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = posix_spawn(pid, path, &actions, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// path as the caller's current directory sees it: a relative path with the
// current directory before it (heap text), so that the child's change of
// folder does not change which file runs; null when memory runs out or the
// current directory can't be read (*error set).
char* AbsoluteProgram(const char* path, int* error) {
    if (path[0] == '/') return strdup(path);
    char* current = getcwd(nullptr, 0);
    if (!current) {
        *error = errno;
        return nullptr;
    }
    size_t size = strlen(current) + 1 + strlen(path) + 1;
    char* absolute = static_cast<char*>(malloc(size));
    if (absolute) snprintf(absolute, size, "%s/%s", current, path);
    free(current);
    return absolute;
}

void CopyFailName(char* failName, long failNameLength, const char* program) {
    if (!failName || failNameLength <= 0) return;
    size_t room = static_cast<size_t>(failNameLength) - 1;
    size_t length = strnlen(program, room);
    memcpy(failName, program, length);
    failName[length] = '\0';
}

}  // namespace

// program names the file to run, exactly as given: relative to the current
// directory when it has no leading slash, never searched for on PATH. When it
// is null the block's first string is taken. argv[0] is the block's first
// string (the program path), or program when the block is null or its first
// string empty. The child starts in folder, or in the caller's current
// directory when folder is null. On success results->codeTerminate holds
// the child's process id. Any flag but EXEC_ASYNC is refused
// (ERROR_INVALID_PARAMETER).
APIRET DosExecPgm(char* failName, long failNameLength, ULONG flags, const char* args, const char* env,
                  PRESULTCODES results, const char* program, const char* folder) {
    if (failName && failNameLength > 0) failName[0] = '\0';
    if (flags != EXEC_ASYNC) return ERROR_INVALID_PARAMETER;
    const char* name = args && *args ? args : program;
    const char* path = program && *program ? program : name;
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    const char* line = args ? args + strlen(args) + 1 : "";

    size_t lineLength = strlen(line);
    char* words = static_cast<char*>(malloc(lineLength + 1));
    char** argv = static_cast<char**>(malloc((lineLength / 2 + 3) * sizeof(char*)));
    bool libPathFailed = false;
    char* libPathEntry = ComposeLibPathEntry(&libPathFailed);
    char** envp = libPathFailed ? nullptr : BuildEnvironment(env, libPathEntry);
    int cwdError = 0;
    char* file = folder ? AbsoluteProgram(path, &cwdError) : nullptr;
    bool ready = words && argv && envp && (!folder || file);
    Reaper* reaper = ready ? StartReaper() : nullptr;
    APIRET rc = cwdError ? static_cast<APIRET>(cwdError) : ERROR_NOT_ENOUGH_MEMORY;
    if (reaper) {
        argv[0] = const_cast<char*>(name);
        SplitCommandLine(line, words, argv);
        pid_t pid = -1;
        int error = Spawn(file ? file : path, argv, envp, folder, &pid);
        ReleaseReaper(reaper, error == 0 ? pid : -1);
        rc = static_cast<APIRET>(error);
        if (error == 0 && results) {
            results->codeTerminate = static_cast<ULONG>(pid);
            results->codeResult = 0;
        }
    }
    if (rc != NO_ERROR) CopyFailName(failName, failNameLength, path);
    free(file);
    free(envp);
    free(libPathEntry);
    free(argv);
    // The words may hold a secret the caller gave the program (a password on
    // its command line): they leave no copy behind in the heap.
    if (words) explicit_bzero(words, lineLength + 1);
    free(words);
    return rc;
}

// Only the look that never waits: the reaper threads do the waiting, so a
// child is known as running until its reaper has reaped it.
APIRET DosWaitChild(ULONG action, ULONG option, PRESULTCODES results, PID* ended, PID pid) {
    if (action != DCWA_PROCESS || option != DCWW_NOWAIT || pid == 0) return ERROR_INVALID_PARAMETER;
    if (IsRunning(static_cast<pid_t>(pid))) return ERROR_CHILD_NOT_COMPLETE;
    if (results) *results = RESULTCODES{0, 0};
    if (ended) *ended = pid;
    return NO_ERROR;
}

// BEGIN_LIBPATH sets what comes before the start value, END_LIBPATH what
// comes after it; later children get "begin:start:end" with the empty parts
// (and their colons) left out, so with no start value the end part alone is
// the path. Null or an empty text clears that part. The process's own
// environment is not changed.
APIRET DosSetExtLIBPATH(const char* text, ULONG flags) {
    if (flags != BEGIN_LIBPATH && flags != END_LIBPATH) return ERROR_INVALID_PARAMETER;
    char* copy = nullptr;
    if (text && *text) {
        copy = strdup(text);
        if (!copy) return ERROR_NOT_ENOUGH_MEMORY;
    }
    std::lock_guard<std::mutex> hold(LibPathLock);
    char** part = flags == BEGIN_LIBPATH ? &BeginLibPath : &EndLibPath;
    free(*part);
    *part = copy;
    return NO_ERROR;
}
