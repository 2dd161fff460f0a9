// The visit log: one line for each event of a visit, appended to the file that
// VELK_LOG names (nothing at all when it is not set). It is what lets a sysop
// answer for a message signed "A Secret Admirer": the start (node, caller's
// real name, line), every saved message with the caller's real name, the
// signature chosen and the message's lines, every note and error, and the end
// (reason, exit code, time in the door). Many nodes may share the file.
#pragma once

#include "door/door.h"

// At start, before anything can stop the door: opens the log, starts the
// visit's clock, and has every sysop note and every end of the process logged.
void VisitLogOpen();
// The session is open: who is on which line (lineOpen: the caller's line could
// be opened), and where the message files are; mode names a run that is no
// visit ("logon": velkdoor --logon), nullptr for a visit.
void VisitLogStart(bool lineOpen, const char* mode = nullptr);
// A message was saved under kind.
void VisitLogSaved(SignatureKind kind);
// An event of the sysop's tools ("cleared" ...), outside any visit, with its
// text (a Linux path or plain ASCII, not the PC's characters).
void VisitLogToolEvent(const char* event, TextView text);
// Why the visit ends, when the session's state cannot tell (an early stop).
void VisitLogReason(const char* reason);

// One line of the log's form for this node's run, "STAMP velkdoor[PID] node
// N: EVENT"TEXT"TAIL" and its line end, into out (cut to size); its length.
// For a trace kept where there is no visit log: the same lines, read alike.
std::size_t VisitLogFormat(const char* event, const char* text, const char* tail, char* out,
                           std::size_t size);

// A note "<what>: <Linux path>: <reason>" for the sysop and the log.
void NoteFailure(const char* what, TextView dosName, int dosError);
// An early stop: the end with code 0, as the early stops have always ended,
// and reason in the log's last line.
[[noreturn]] void EndEarly(const char* reason);
// Both: the note, then the stop.
[[noreturn]] void NoteStopAndExit(const char* what, TextView dosName, int dosError);

// A save given up because another held the lock past the wait: a note for the
// sysop and the log, naming the lock and the Linux path.
void NoteLockHeld(TextView lockName);
