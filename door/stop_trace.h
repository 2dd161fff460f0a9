// The trace of a run that stopped: where the sysop finds why a visit or a
// logon show ended early, or what went wrong with a file, on a host that keeps
// none of the door's standard error and with no visit log (VELK_LOG unset, or
// a log that cannot be opened). The notes of such a run and its end go to
// velkdoor-stops.log in the text-files directory (the node directory when the
// text-files directory cannot take it), the folder the sysop gave the door.
// A run that ends normally with nothing to say writes nothing.
#pragma once

#include "base/bounded_text.h"
#include "runtime/process.h"

constexpr char kStopTraceName[] = "velkdoor-stops.log";
// --check's last report, beside the trace: hosts that wipe or drop what a door
// entry writes still leave the sysop this file.
constexpr char kCheckReportName[] = "velkdoor-check.txt";

// Traces this run: a visit or a logon show (the sysop's tools are run from a
// shell, where standard error is the sysop's own).
void TraceStopsOfThisRun();
// Every note of the run, as the visit log sees it.
void StopTraceNote(const char* text, NoteKind kind);
// The run stopped early (it ends with code 0, as early stops always have).
void StopTraceMarkStop();
// The end: with the visit log open nothing is written here (it holds every
// note and the end already).
void StopTraceExit(int code, const char* reason, bool visitLogOpen);

// The directories a trace (and --check's report) go to, in the order tried:
// the text-files directory as far as it is known, then the node directory.
// "" where none is known (never the current directory: a host's is not the
// sysop's).
int StopTracePlaces(Text255 places[2]);
