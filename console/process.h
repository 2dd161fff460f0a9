// Ending the program and the points where queued output is written out.
//
// Output to the caller's line and to the local terminal is queued and written at
// sync points: before the program waits for input or sleeps, and before it ends.
// The real line and terminal register what they must do there.
#pragma once

using SyncHandler = void (*)();

// Registers a handler run at every sync point (at most a few are kept).
void AddSyncHandler(SyncHandler handler);
void RemoveSyncHandler(SyncHandler handler);
// Runs every sync handler: queued output reaches the line and the terminal.
void SyncOutput();

// What ends the process. The real side gives the terminal back and exits; a test
// installs one that throws, so that an exit can be observed without ending.
using ExitHandler = void (*)(int code);
void SetExitHandler(ExitHandler handler);

// Runs the sync handlers, then the exit handler, and ends the process with code.
[[noreturn]] void ProcessExit(int code);
// True once ProcessExit has begun: the last sync may wait for a slow caller only
// a bounded time, so an exit can never hang on a caller who stopped reading.
bool ProcessExiting();

// A line for the sysop as the program ends: on the local console, and on
// standard error when the console shows nothing, so that a host without a
// console still tells the sysop.
void SysopNotice(const char* line);

// The fatal run-time error: one line "Runtime error N: <what> <file>" on the local
// console (and on standard error when the console shows nothing), then the
// process ends with N as its exit code.
[[noreturn]] void RuntimeError(int code, const char* what, const char* file);
