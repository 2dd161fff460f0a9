// Ending the program and the points where queued output is written out.
//
// Output to the caller's line and to the local terminal is queued and written at
// sync points: before the program waits for input or sleeps, and before it ends.
// The real line and terminal register what they must do there.
#pragma once

#include <cstddef>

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

// Told of every end of the process, with its code, before the exit handler runs
// (the visit log's last line).
using ExitObserver = void (*)(int code);
void SetExitObserver(ExitObserver observer);

// Runs the sync handlers, the exit observer, then the exit handler, and ends
// the process with code.
[[noreturn]] void ProcessExit(int code);
// True once ProcessExit has begun: the last sync may wait for a slow caller only
// a bounded time, so an exit can never hang on a caller who stopped reading.
bool ProcessExiting();

// The local console, as the endings need it: a line put at the cursor, and
// whether the console shows anything. The console registers them when a
// terminal is attached; before that the endings write to standard error only.
struct ConsoleNoticeHooks {
  void (*putLine)(const char* line);
  bool (*showsAnything)();
};
void SetConsoleNoticeHooks(ConsoleNoticeHooks hooks);

// A line for the sysop as the program ends: on the local console, and on
// standard error when the console shows nothing, so that a host without a
// console still tells the sysop (never where standard error may reach the
// caller: see SetStandardErrorIsCallersLine).
void SysopNotice(const char* line);

// The fatal run-time error: one line "Runtime error N: <what> <file>" on the local
// console, the same with the Linux side of the failure as a sysop note, then the
// process ends with N as its exit code.
[[noreturn]] void RuntimeError(int code, const char* what, const char* file);

// --- Notes for the sysop -------------------------------------------------------
//
// A note is one line for the sysop, never for the caller: it goes to standard
// error, prefixed with the program's name, and to the note observer (the visit
// log). While standard error is the terminal the console draws on, notes are
// held and written once the terminal has been given back, so the picture
// cannot paint over them.
enum class NoteKind { Note, Error };
void SysopNote(const char* text, NoteKind kind = NoteKind::Note);
using NoteObserver = void (*)(const char* text, NoteKind kind);
void SetNoteObserver(NoteObserver observer);
// Whether standard error is the caller's line (a host that hands the caller over
// on stdio may leave standard error on the same pty or socket): then notes go to
// the observer only.
void SetStandardErrorIsCallersLine(bool (*isCallersLine)());
// The name notes begin with ("velkdoor").
void SetProgramName(const char* name);
// Whether notes wait while the console shows anything (standard error is a
// terminal); ReleaseHeldNotes writes the waiting ones (after the terminal is back).
void HoldNotesWhileConsoleShows(bool hold);
void ReleaseHeldNotes();

// How a failed file is described beside its DOS name: the Linux path and the
// system's reason. The platform registers it; without one only the DOS name shows.
using FailureDescriber = void (*)(const char* dosName, int dosError, char* out, std::size_t outSize);
void SetFailureDescriber(FailureDescriber describer);
void DescribeFailure(const char* dosName, int dosError, char* out, std::size_t outSize);

// --- What is hooked, and by whom --------------------------------------------
//
// Every hook this file calls, in one record. Who sets each at start-up:
//   sync                 the line driver (platform/line_driver.cpp, LineDriverInstall)
//                        and the console (console/console.cpp, when a terminal is attached)
//   exitHandler          the platform (platform/platform_start.cpp): gives the
//                        terminal and the line back, then exits; tests: throws
//   exitObserver         the visit log (door/visit_log.cpp): its end line
//   console              the console (console/console.cpp), with a terminal attached
//   noteObserver         the visit log (door/visit_log.cpp): its note lines
//   stderrIsCallersLine  the platform, for a visit (LineDriverIsStandardError)
//   failureDescriber     the platform (DosDescribeFailure)
//   programName          the platform ("velkdoor", "velkdocs")
//   holdNotes            the platform: while a console draws on standard error's terminal
constexpr int kMaxSyncHandlers = 8;
struct ProcessHooks {
  SyncHandler sync[kMaxSyncHandlers] = {};
  int syncCount = 0;
  ExitHandler exitHandler = nullptr;
  ExitObserver exitObserver = nullptr;
  ConsoleNoticeHooks console = {nullptr, nullptr};
  NoteObserver noteObserver = nullptr;
  bool (*stderrIsCallersLine)() = nullptr;
  FailureDescriber failureDescriber = nullptr;
  const char* programName = "velk";
  bool holdNotes = false;
};
// The hooks as they are now (for tests, and for a reader: one place to look).
const ProcessHooks& InstalledProcessHooks();
