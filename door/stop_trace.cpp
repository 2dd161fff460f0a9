// The trace of a run that stopped. Lines are as the visit log writes them,
// "DATE TIME velkdoor[PID] node N: EVENT fields", each appended whole in one
// write, so that nodes sharing the directory never mix their lines.
#include "door/stop_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"
#include "dosfiles/log_file.h"

namespace {

bool tracing = false;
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
int noteCount = 0;

// A text in double quotes, with the quote, backslash and control bytes escaped, as the
// visit log writes its texts. Notes are Linux paths and plain ASCII.
std::size_t Quote(const char* text, char* out, std::size_t size) {
  std::size_t used = 0;
  auto put = [&](const char* s, std::size_t n) {
    if (n > size - 1 - used) n = size - 1 - used;
    std::memcpy(out + used, s, n);
    used += n;
  };
  put("\"", 1);
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      const char e[2] = {'\\', static_cast<char>(c)};
      put(e, 2);
    } else if (c < 0x20 || c == 0x7F) {
      char e[8];
      std::snprintf(e, sizeof e, "\\x%02X", c);
      put(e, std::strlen(e));
    } else {
      put(p, 1);
    }
  }
  put("\"", 1);
  out[used] = 0;
  return used;
}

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
  char stamp[32];
  LogFileStamp(stamp, sizeof stamp);
  char quoted[2 * kNoteSize];
  Quote(text, quoted, sizeof quoted);
  char line[3 * kNoteSize];
  const int n =
      std::snprintf(line, sizeof line, "%s velkdoor[%ld] node %ld: %s%s%s\n", stamp, LogFileProcessId(),
                    static_cast<long>(SessionState.nodeNumber), event, quoted, tail);
  if (n <= 0) return;
  const std::size_t length =
      static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
  char reason[120];
  LogFileAppend(fd, line, length, reason, sizeof reason);  // nowhere left to say it failed
}

}  // namespace

void TraceStopsOfThisRun() {
  tracing = true;
  stopped = false;
  noteCount = 0;
}

void StopTraceNote(const char* text, NoteKind kind) {
  if (!tracing || noteCount >= kNotes) return;
  std::snprintf(notes[noteCount].text, kNoteSize, "%s", text);
  notes[noteCount].error = kind == NoteKind::Error;
  ++noteCount;
}

void StopTraceMarkStop() { stopped = true; }

void StopTraceExit(int code, const char* reason, bool visitLogOpen) {
  if (!tracing) return;
  tracing = false;  // once, whatever ends the process from here
  if (visitLogOpen || (code == 0 && !stopped && noteCount == 0)) return;
  const int fd = OpenTrace();
  if (fd < 0) return;
  for (int i = 0; i < noteCount; ++i) Append(fd, notes[i].error ? "error " : "note ", notes[i].text);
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
