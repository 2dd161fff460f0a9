#include "runtime/process.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Every hook of this file in one record (process.h says who sets each), and
// the state of the ending and the notes beside them.
ProcessHooks hooks;
bool exiting = false;

void ConsoleLine(const char* line) {
  if (hooks.console.putLine) hooks.console.putLine(line);
}
bool ConsoleShowsAnything() { return hooks.console.showsAnything && hooks.console.showsAnything(); }
bool StandardErrorIsCallersLine() { return hooks.stderrIsCallersLine && hooks.stderrIsCallersLine(); }

// Notes held while the console draws on standard error's terminal: a few
// lines are enough for the stops and errors of one visit.
constexpr int kHeldNotes = 8;
constexpr std::size_t kNoteSize = 400;
char heldNotes[kHeldNotes][kNoteSize];
int heldCount = 0;

}  // namespace

const ProcessHooks& InstalledProcessHooks() { return hooks; }

void AddSyncHandler(SyncHandler handler) {
  for (int i = 0; i < hooks.syncCount; ++i)
    if (hooks.sync[i] == handler) return;
  if (hooks.syncCount < kMaxSyncHandlers) hooks.sync[hooks.syncCount++] = handler;
}

void RemoveSyncHandler(SyncHandler handler) {
  for (int i = 0; i < hooks.syncCount; ++i) {
    if (hooks.sync[i] != handler) continue;
    for (int j = i + 1; j < hooks.syncCount; ++j) hooks.sync[j - 1] = hooks.sync[j];
    --hooks.syncCount;
    return;
  }
}

void SyncOutput() {
  for (int i = 0; i < hooks.syncCount; ++i) hooks.sync[i]();
}

void SetConsoleNoticeHooks(ConsoleNoticeHooks console) { hooks.console = console; }

void SetExitHandler(ExitHandler handler) { hooks.exitHandler = handler; }
void SetExitObserver(ExitObserver observer) { hooks.exitObserver = observer; }

bool ProcessExiting() { return exiting; }

void ProcessExit(int code) {
  exiting = true;
  SyncOutput();
  exiting = false;  // a test's exit handler returns to the test
  if (ExitObserver observer = hooks.exitObserver) {
    hooks.exitObserver = nullptr;  // told once, even when the observer itself ends the process
    observer(code);
  }
  if (hooks.exitHandler) hooks.exitHandler(code);
  std::exit(code);
}

void RuntimeError(int code, const char* what, const char* file) {
  char line[160];
  std::snprintf(line, sizeof line, "Runtime error %d: %s %s", code, what ? what : "", file ? file : "");
  ConsoleLine(line);
  // Standard error and the log get it with the Linux side of the failure.
  char detail[kNoteSize - 200];
  DescribeFailure(file ? file : "", code, detail, sizeof detail);
  // The parts fit: at most 159 characters of line, 199 of detail and 3 of punctuation make 361,
  // below 400.
  char note[kNoteSize];
  if (detail[0])
    std::snprintf(note, sizeof note, "%s (%s)", line, detail);
  else
    std::snprintf(note, sizeof note, "%s", line);
  SysopNote(note, NoteKind::Error);
  ProcessExit(code);
}

void SysopNotice(const char* line) {
  ConsoleLine(line);
  if (ConsoleShowsAnything() || StandardErrorIsCallersLine()) return;
  std::fprintf(stderr, "%s\n", line);
}

void SetProgramName(const char* name) { hooks.programName = name; }
void SetNoteObserver(NoteObserver observer) { hooks.noteObserver = observer; }
void HoldNotesWhileConsoleShows(bool hold) { hooks.holdNotes = hold; }
void SetStandardErrorIsCallersLine(bool (*isCallersLine)()) { hooks.stderrIsCallersLine = isCallersLine; }

void SysopNote(const char* text, NoteKind kind) {
  if (hooks.noteObserver) hooks.noteObserver(text, kind);
  if (StandardErrorIsCallersLine()) return;
  if (hooks.holdNotes && ConsoleShowsAnything()) {
    if (heldCount < kHeldNotes) std::snprintf(heldNotes[heldCount++], kNoteSize, "%s", text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", hooks.programName, text);
}

void ReleaseHeldNotes() {
  if (StandardErrorIsCallersLine()) heldCount = 0;
  for (int i = 0; i < heldCount; ++i) std::fprintf(stderr, "%s: %s\n", hooks.programName, heldNotes[i]);
  heldCount = 0;
}

void SetFailureDescriber(FailureDescriber describer) { hooks.failureDescriber = describer; }

void DescribeFailure(const char* dosName, int dosError, char* out, std::size_t outSize) {
  if (outSize == 0) return;
  out[0] = 0;
  if (hooks.failureDescriber && dosName && dosName[0])
    hooks.failureDescriber(dosName, dosError, out, outSize);
}
