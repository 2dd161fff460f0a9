// The visit log. Every line is "DATE TIME velkdoor[PID] node N: EVENT fields",
// the fields as name=value with texts in double quotes (a quote or backslash
// in them escaped with a backslash, a control byte as \xNN, the PC's
// characters as UTF-8), and the whole line goes out in one append, so the
// lines of nodes writing at once never mix.
#include "door/visit_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "console/cp437.h"
#include "runtime/process.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"
#include "dosfiles/log_file.h"
#include "door/stop_trace.h"

namespace {

int logFd = -1;
int64_t startSeconds = 0;
const char* endReason = nullptr;
bool fatalSeen = false;

// One line under construction: a saved message of eleven lines of 255 PC
// characters, each up to three bytes of UTF-8, fits with room to spare.
struct LogLine {
  char buf[16384];
  std::size_t used = 0;

  void Put(const char* s, std::size_t n) {
    if (n > sizeof buf - 1 - used) n = sizeof buf - 1 - used;  // cut, never overrun
    std::memcpy(buf + used, s, n);
    used += n;
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  void Printf(const char* format, long a) {
    char t[64];
    int n = std::snprintf(t, sizeof t, format, a);
    if (n > 0) Put(t, static_cast<std::size_t>(n) < sizeof t ? static_cast<std::size_t>(n) : sizeof t - 1);
  }
  // A text in double quotes; pcText: the bytes are code page 437.
  void Quoted(TextView t, bool pcText = true) {
    Put("\"");
    for (std::size_t i = 0; i < t.size; ++i) {
      const uint8_t c = t[i];
      if (c == '"' || c == '\\') {
        const char e[2] = {'\\', static_cast<char>(c)};
        Put(e, 2);
      } else if (c < 0x20 || c == 0x7F) {
        char e[8];
        std::snprintf(e, sizeof e, "\\x%02X", c);
        Put(e);
      } else if (c >= 0x80 && pcText) {
        char u[4];
        Put(u, PcCharToUtf8(c, u));
      } else {
        Put(reinterpret_cast<const char*>(&t.data[i]), 1);
      }
    }
    Put("\"");
  }
};

LogLine line;

// A visit's lines name its node; the sysop's tools (--clear) are no visit.
void BeginOn(LogLine& l, const char* event, bool ofVisit) {
  l.used = 0;
  char stamp[32];
  LogFileStamp(stamp, sizeof stamp);
  l.Put(stamp);
  l.Put(" velkdoor[");
  l.Printf("%ld", LogFileProcessId());
  if (ofVisit) {
    l.Put("] node ");
    l.Printf("%ld", SessionState.nodeNumber);
    l.Put(": ");
  } else {
    l.Put("] sysop: ");
  }
  l.Put(event);
}
void Begin(const char* event, bool ofVisit = true) { BeginOn(line, event, ofVisit); }

void Finish() {
  line.Put("\n");
  char reason[120];
  if (!LogFileAppend(logFd, line.buf, line.used, reason, sizeof reason)) {
    // Said once on standard error, then the visit goes on without a log.
    LogFileClose(logFd);
    logFd = -1;
    char note[200];
    std::snprintf(note, sizeof note, "VELK_LOG: %s; no more visit log", reason);
    SysopNote(note);
  }
}

void OnNote(const char* text, NoteKind kind) {
  if (kind == NoteKind::Error) fatalSeen = true;
  StopTraceNote(text, kind);
  if (logFd < 0) return;
  Begin(kind == NoteKind::Error ? "error " : "note ");
  line.Quoted(text, false);
  Finish();
}

const char* ReasonFromState() {
  const SessionRecord& s = SessionState;
  if (endReason) return endReason;
  if (fatalSeen) return "file error";
  if (!s.sessionOpen) return "stopped before the session opened";
  if (!s.online) return "lost carrier";
  if (s.secondsLeft <= 0) return "time limit";
  if (s.idleWarned && s.idleSeconds >= s.idleLimit) return "inactivity";
  return "quit";
}

void OnExit(int code) {
  StopTraceExit(code, ReasonFromState(), logFd >= 0);
  if (logFd < 0) return;
  const long seconds = static_cast<long>(TheClock().Seconds() - startSeconds);
  Begin("end reason=");
  line.Quoted(ReasonFromState(), false);
  line.Printf(" exit=%ld", code);
  line.Printf(" time=%ld:", seconds / 60);
  line.Printf("%02ld", seconds % 60);
  Finish();
  LogFileClose(logFd);
  logFd = -1;
}

}  // namespace

std::size_t VisitLogFormat(const char* event, const char* text, const char* tail, char* out,
                           std::size_t size) {
  if (size == 0) return 0;
  static LogLine formatted;
  BeginOn(formatted, event, true);
  formatted.Quoted(text, false);
  formatted.Put(tail);
  formatted.Put("\n");
  const std::size_t n = formatted.used < size - 1 ? formatted.used : size - 1;
  std::memcpy(out, formatted.buf, n);
  out[n] = 0;
  return n;
}

void VisitLogOpen() {
  startSeconds = TheClock().Seconds();
  SetNoteObserver(OnNote);
  SetExitObserver(OnExit);
  const char* path = std::getenv("VELK_LOG");
  if (!path || !path[0]) return;
  char reason[120];
  logFd = LogFileOpen(path, reason, sizeof reason);
  if (logFd < 0) {
    char note[400];
    std::snprintf(note, sizeof note, "VELK_LOG=%.200s: %s; no visit log", path, reason);
    SysopNote(note);
  }
}

void VisitLogStart(bool lineOpen, const char* mode) {
  if (logFd < 0) return;
  const SessionRecord& s = SessionState;
  Begin("start caller=");
  line.Quoted(s.userName);
  line.Put(" handle=");
  line.Quoted(s.userAlias);
  if (s.baudRate == 0) {
    line.Put(" line=local");
  } else {
    line.Printf(" line=COM%ld", s.comPort);
    line.Printf(" speed=%ld", s.baudRate);
    line.Put(" driver=");
    line.Quoted(lineOpen ? TextView(s.fossilIdent) : TextView("none: the line could not be opened"), false);
  }
  line.Put(" textdir=");
  line.Quoted(DoorState.textFilesDir);
  // Last, so that a visit's fields stand where they always stood.
  if (mode) {
    line.Put(" mode=");
    line.Put(mode);
  }
  Finish();
}

void VisitLogSaved(SignatureKind kind) {
  if (logFd < 0) return;
  const SessionRecord& s = SessionState;
  static const char* const kKind[] = {"name", "handle", "anonymous"};
  Begin("saved caller=");
  line.Quoted(s.userName);
  line.Put(" signed=");
  line.Put(kind <= SignAnonymous ? kKind[kind] : "?");
  line.Put(" as=");
  line.Quoted(kind == SignRealName ? TextView(s.userName)
              : kind == SignHandle ? TextView(s.userAlias)
                                   : TextView(kAnonymousName));
  line.Put(" text=[");
  bool first = true;
  for (int i = 11; i >= 1; --i) {  // oldest first, as the message reads
    if (DoorState.messageLines[i].empty()) continue;
    if (!first) line.Put(",");
    line.Quoted(DoorState.messageLines[i]);
    first = false;
  }
  line.Put("]");
  Finish();
}

void VisitLogToolEvent(const char* event, TextView text) {
  if (logFd < 0) return;
  Begin(event, false);
  line.Put(" ");
  line.Quoted(text, false);
  Finish();
}

void VisitLogReason(const char* reason) { endReason = reason; }

void NoteFailure(const char* what, TextView dosName, int dosError) {
  char detail[300];
  const Text255 name = dosName;
  DescribeFailure(name.c_str(), dosError, detail, sizeof detail);
  char note[400];
  std::snprintf(note, sizeof note, "%s: %s", what, detail[0] ? detail : name.c_str());
  SysopNote(note);
}

void EndEarly(const char* reason) {
  endReason = reason;
  StopTraceMarkStop();
  ProcessExit(0);
}

void NoteStopAndExit(const char* what, TextView dosName, int dosError) {
  NoteFailure(what, dosName, dosError);
  EndEarly(what);
}

void NoteLockHeld(TextView lockName) {
  char detail[300];
  const Text255 name = lockName;
  DescribeFailure(name.c_str(), DosLockViolation, detail, sizeof detail);
  char note[400];
  std::snprintf(note, sizeof note, "a message was not saved: another held the lock %s past the wait (%s)",
                name.c_str(), detail);
  SysopNote(note);
}
