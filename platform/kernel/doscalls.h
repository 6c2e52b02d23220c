// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's thread, program-start, library-path and clock calls, on
// POSIX threads, posix_spawn and CLOCK_MONOTONIC. Only what the client
// calls is offered.
#pragma once

#include <cstdint>

typedef unsigned long ULONG;
typedef unsigned long APIRET;
typedef ULONG TID;
typedef TID* PTID;
typedef void (*PFNTHREAD)(ULONG argument);

#define NO_ERROR 0UL
#define ERROR_FILE_NOT_FOUND 2UL
#define ERROR_NOT_ENOUGH_MEMORY 8UL
#define ERROR_INVALID_PARAMETER 87UL
#define ERROR_INVALID_THREADID 309UL

// Starts a thread at once that runs function(argument). flags and stackSize
// are accepted for the caller's sake; the thread gets at least stackSize.
// 0, or an error code when no thread could be started.
APIRET DosCreateThread(PTID tid, PFNTHREAD function, ULONG argument, ULONG flags, ULONG stackSize);

// Ends the thread from outside while it waits in a socket receive and
// returns once it has ended; ERROR_INVALID_THREADID when there is no such
// thread (never started, or already ended by this call).
APIRET DosKillThread(TID tid);

#define EXEC_ASYNC 1UL
struct RESULTCODES {
    ULONG codeTerminate;
    ULONG codeResult;
};
typedef RESULTCODES* PRESULTCODES;

// Starts a program without a shell. args is the argument block: the program
// name, a NUL, the command line, a NUL, a NUL. The command line is split into
// arguments at blanks and tabs, double quotes grouping. env null: inherited.
// folder: the child's working folder (null: the caller's); a relative
// program is still found from the caller's. 0, or the system's error number
// (2 for a missing file or folder). The child inherits no socket and is
// reaped, so no zombie stays behind.
APIRET DosExecPgm(char* failName, long failNameLength, ULONG flags, const char* args, const char* env,
                  PRESULTCODES results, const char* program, const char* folder = nullptr);

typedef ULONG PID;
#define DCWA_PROCESS 0UL
#define DCWW_WAIT 0UL
#define DCWW_NOWAIT 1UL
#define ERROR_CHILD_NOT_COMPLETE 129UL
// Whether the child pid that DosExecPgm started has ended: with
// DCWW_NOWAIT (the only option here), ERROR_CHILD_NOT_COMPLETE while it
// runs, NO_ERROR once it has ended and been reaped (results then 0, ended
// the pid), also for a pid this process never started.
// ERROR_INVALID_PARAMETER for DCWW_WAIT or another action. Any thread.
APIRET DosWaitChild(ULONG action, ULONG option, PRESULTCODES results, PID* ended, PID pid);

#define BEGIN_LIBPATH 1UL
#define END_LIBPATH 2UL
// Sets the end part of the library search path that programs started
// afterwards inherit: LD_LIBRARY_PATH becomes its value at start, a colon
// and the text.
APIRET DosSetExtLIBPATH(const char* text, ULONG flags);

// The full path of the running program (module 0), with symbolic links
// resolved, so that files beside the real executable are found however it
// was started. ERROR_BAD_LENGTH (24) when it does not fit the buffer.
#define ERROR_BAD_LENGTH 24UL
APIRET DosQueryModuleName(ULONG module, ULONG bufferLength, char* buffer);

// The one monotonic clock, in nanoseconds from an arbitrary start: every
// deadline and time stamp of the client is taken on it, so that a test can
// hold it (clockseam.h). Any thread may call it.
int64_t DosMonotonicNs();
