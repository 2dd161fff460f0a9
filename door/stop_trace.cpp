// The trace of a run that stopped. Lines are as the visit log writes them,
// "DATE TIME velkdoor[PID] node N: EVENT fields", each appended whole in one
// write, so that nodes sharing the directory never mix their lines.
#include "door/stop_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door.h"
#include "door/door_record.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"
#include "dosfiles/log_file.h"

namespace {

bool stopped = false;
// The notes of the run: the few a stop or a failed file leaves are kept; a
// run that says more keeps its first ones, which name the cause.
constexpr int kNotes = 8;
constexpr std::size_t kNoteSize = 400;
struct HeldNote {
  char text[kNoteSize];
  bool error;
};
HeldNote notes[kNotes];
// The notes held so far; kNotTraced while this run is not traced. Set at every
// start, so it has an initialiser: that keeps it among the initialised data,
// whose pages the start writes anyway, and not on a zeroed page beside the
// notes, which a run with nothing to say never touches.
constexpr int kNotTraced = -1;
int noteCount = kNotTraced;

// Opens the trace in the first place that takes it; -1 when none does.
int OpenTrace() {
  Text255 places[2];
  const int count = StopTracePlaces(places);
  for (int i = 0; i < count; ++i) {
    char path[kDosPathMax];
    int error = 0;
    if (!DosLinuxPath(places[i] + kStopTraceName, path, sizeof path, &error)) continue;
    char reason[120];
    const int fd = LogFileOpen(path, reason, sizeof reason);
    if (fd >= 0) return fd;
  }
  return -1;
}

void Append(int fd, const char* event, const char* text, const char* tail = "") {
  char line[3 * kNoteSize];
  const std::size_t length = VisitLogFormat(event, text, tail, line, sizeof line);
  char reason[120];
  LogFileAppend(fd, line, length, reason, sizeof reason);  // nowhere left to say it failed
}

}  // namespace

void TraceStopsOfThisRun() {
  // Only written when set, so that a first start touches no zeroed page.
  if (stopped) stopped = false;
  noteCount = 0;
}

void StopTraceNote(const char* text, NoteKind kind) {
  if (noteCount == kNotTraced || noteCount >= kNotes) return;
  std::snprintf(notes[noteCount].text, kNoteSize, "%s", text);
  notes[noteCount].error = kind == NoteKind::Error;
  ++noteCount;
}

void StopTraceMarkStop() { stopped = true; }

void StopTraceExit(int code, const char* reason, bool visitLogOpen) {
  if (noteCount == kNotTraced) return;
  const int held = noteCount;
  noteCount = kNotTraced;  // once, whatever ends the process from here
  if (visitLogOpen || (code == 0 && !stopped && held == 0)) return;
  const int fd = OpenTrace();
  if (fd < 0) return;
  for (int i = 0; i < held; ++i) Append(fd, notes[i].error ? "error " : "note ", notes[i].text);
  char tail[32];
  std::snprintf(tail, sizeof tail, " exit=%d", code);
  Append(fd, "end reason=", reason ? reason : "", tail);
  LogFileClose(fd);
}

int StopTracePlaces(Text255 places[2]) {
  Text255 text = DoorState.textFilesDir;
  if (text.empty()) {
    const char* env = std::getenv("VELK_TEXTDIR");
    if (!DoorState.textDirArgument.empty())
      text = AsDirectory(DoorState.textDirArgument);
    else if (env && env[0])
      text = AsDirectory(TextView(env));
  }
  // A directory whose path was cut, or that leaves no room for the names
  // after it, would put the file somewhere else or under another name.
  constexpr std::size_t kLongestName =
      sizeof kStopTraceName > sizeof kCheckReportName ? sizeof kStopTraceName : sizeof kCheckReportName;
  auto fits = [](const Text255& dir) {
    return !dir.empty() && dir.size() + kLongestName - 1 <= Text255::capacity;
  };
  int count = 0;
  if (fits(text) && text.size() <= kTextFilesDirMax) places[count++] = text;
  const Text255& node = DoorState.nodeDir;
  if (fits(node) && node.size() <= kNodeDirMax && !DoorState.dropPathCut &&
      !(count == 1 && node == places[0]))
    places[count++] = node;
  return count;
}
