/*
 * Keeps a short list of sync handlers and ends the program around it. A fatal error is first
 * written into the console's cells as a notice. ProcessExit then runs the handlers, the last
 * chance for that line to be shown, before the exit handler takes over.
 */
#include "console/process.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"

namespace {

constexpr int kMaxHandlers = 8;
SyncHandler syncHandlers[kMaxHandlers];
int syncCount = 0;
ExitHandler exitHandler = nullptr;
bool exiting = false;

}  // namespace

void AddSyncHandler(SyncHandler handler) {
  for (int i = 0; i < syncCount; ++i)
    if (syncHandlers[i] == handler) return;
  if (syncCount < kMaxHandlers) syncHandlers[syncCount++] = handler;
}

void RemoveSyncHandler(SyncHandler handler) {
  for (int i = 0; i < syncCount; ++i) {
    if (syncHandlers[i] != handler) continue;
    // Shifting down, rather than moving the last entry into the gap, keeps the remaining handlers
    // in order.
    for (int j = i + 1; j < syncCount; ++j) syncHandlers[j - 1] = syncHandlers[j];
    --syncCount;
    return;
  }
}

void SyncOutput() {
  for (int i = 0; i < syncCount; ++i) syncHandlers[i]();
}

void SetExitHandler(ExitHandler handler) { exitHandler = handler; }

bool ProcessExiting() { return exiting; }

void ProcessExit(int code) {
  exiting = true;
  SyncOutput();
  exiting = false;  // a test's exit handler returns to the test
  if (exitHandler) exitHandler(code);
  // Reached when no exit handler is set or the handler returns.
  std::exit(code);
}

void RuntimeError(int code, const char* what, const char* file) {
  char line[160];
  // Longer text is cut to 159 characters.
  std::snprintf(line, sizeof line, "Runtime error %d: %s %s", code, what ? what : "", file ? file : "");
  SysopNotice(line);
  ProcessExit(code);
}

void SysopNotice(const char* line) {
  ConPutText(line);
  ConNewLine();
  if (!ConShowsAnything()) std::fprintf(stderr, "%s\n", line);
}
