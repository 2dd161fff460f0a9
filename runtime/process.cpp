/*
 * Runs the registered sync handlers before waits and at the end, ends the process, and routes the
 * sysop's lines to the local console, standard error and an observer. State is a set of file-wide
 * hooks and counters without locking; apart from the sync handlers, a hook is tested before it is
 * called, so it may stay unset. A fatal error passes through the console line, the failure
 * description and the note before the exit. Held notes live in memory until they are released, and
 * ending the process does not write them.
 */
#include "runtime/process.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxHandlers = 8;
SyncHandler syncHandlers[kMaxHandlers];
int syncCount = 0;
ExitHandler exitHandler = nullptr;
ExitObserver exitObserver = nullptr;
bool exiting = false;
ConsoleNoticeHooks console = {nullptr, nullptr};

void ConsoleLine(const char* line) {
  if (console.putLine) console.putLine(line);
}
bool ConsoleShowsAnything() { return console.showsAnything && console.showsAnything(); }

const char* programName = "velk";
NoteObserver noteObserver = nullptr;
bool (*stderrIsCallersLine)() = nullptr;
FailureDescriber failureDescriber = nullptr;
bool holdNotes = false;
// Notes held while the console draws on standard error's terminal: a few
// lines are enough for the stops and errors of one visit.
constexpr int kHeldNotes = 8;
constexpr std::size_t kNoteSize = 400;
char heldNotes[kHeldNotes][kNoteSize];
int heldCount = 0;

}  // namespace

// Adding the same handler twice keeps one entry, so it runs once per sync. Once eight are
// registered, a further one is not added.
void AddSyncHandler(SyncHandler handler) {
  for (int i = 0; i < syncCount; ++i)
    if (syncHandlers[i] == handler) return;
  if (syncCount < kMaxHandlers) syncHandlers[syncCount++] = handler;
}

void RemoveSyncHandler(SyncHandler handler) {
  for (int i = 0; i < syncCount; ++i) {
    if (syncHandlers[i] != handler) continue;
    // Closing the gap keeps the others in the order they were added, which is the order SyncOutput
    // runs them in: A, B, C without B is A, C.
    for (int j = i + 1; j < syncCount; ++j) syncHandlers[j - 1] = syncHandlers[j];
    --syncCount;
    return;
  }
}

void SyncOutput() {
  for (int i = 0; i < syncCount; ++i) syncHandlers[i]();
}

void SetConsoleNoticeHooks(ConsoleNoticeHooks hooks) { console = hooks; }

void SetExitHandler(ExitHandler handler) { exitHandler = handler; }
void SetExitObserver(ExitObserver observer) { exitObserver = observer; }

bool ProcessExiting() { return exiting; }

void ProcessExit(int code) {
  // The flag is up just while the handlers run, so that they can tell the last sync from an
  // ordinary one.
  exiting = true;
  SyncOutput();
  exiting = false;  // a test's exit handler returns to the test
  if (ExitObserver observer = exitObserver) {
    exitObserver = nullptr;  // told once, even when the observer itself ends the process
    observer(code);
  }
  if (exitHandler) exitHandler(code);
  // Reached when no exit handler is set or the handler returns. It keeps the promise that this
  // function does not return.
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
  if (ConsoleShowsAnything() || (stderrIsCallersLine && stderrIsCallersLine())) return;
  std::fprintf(stderr, "%s\n", line);
}

void SetProgramName(const char* name) { programName = name; }
void SetNoteObserver(NoteObserver observer) { noteObserver = observer; }
void HoldNotesWhileConsoleShows(bool hold) { holdNotes = hold; }
void SetStandardErrorIsCallersLine(bool (*isCallersLine)()) { stderrIsCallersLine = isCallersLine; }

void SysopNote(const char* text, NoteKind kind) {
  // The observer comes first, so it also gets the notes that are held, dropped or kept off
  // standard error below.
  if (noteObserver) noteObserver(text, kind);
  if (stderrIsCallersLine && stderrIsCallersLine()) return;
  if (holdNotes && ConsoleShowsAnything()) {
    if (heldCount < kHeldNotes) std::snprintf(heldNotes[heldCount++], kNoteSize, "%s", text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", programName, text);
}

void ReleaseHeldNotes() {
  // Notes may have been held before standard error was known to be the caller's line. Setting the
  // count to zero makes the loop write none.
  if (stderrIsCallersLine && stderrIsCallersLine()) heldCount = 0;
  for (int i = 0; i < heldCount; ++i) std::fprintf(stderr, "%s: %s\n", programName, heldNotes[i]);
  heldCount = 0;
}

void SetFailureDescriber(FailureDescriber describer) { failureDescriber = describer; }

void DescribeFailure(const char* dosName, int dosError, char* out, std::size_t outSize) {
  if (outSize == 0) return;
  // Emptied before the describer is asked, so a caller can test the first byte, as RuntimeError
  // does, to see whether there is a description.
  out[0] = 0;
  if (failureDescriber && dosName && dosName[0]) failureDescriber(dosName, dosError, out, outSize);
}
