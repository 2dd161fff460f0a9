// Bringing up the Linux side of both programs: signals, the real clock, the
// local terminal, the exit that gives everything back, and for the door the
// caller's lines.
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>

#include "console/console.h"
#include "runtime/process.h"
#include "dosfiles/dos_files.h"
#include "platform/curses_terminal.h"
#include "platform/line_driver.h"
#include "platform/local_console.h"
#include "platform/real_clock.h"
#include "platform/signals.h"

namespace {

// The terminal and the lines as they were before the program started.
void RestoreAll() {
  CursesTerminalRestore();
  LineDriverRestore();
  ReleaseHeldNotes();  // on the terminal as it was, below the last picture
}

void DescribeDosFailure(const char* dosName, int dosError, char* out, std::size_t outSize) {
  DosDescribeFailure(dosName, dosError, out, outSize);
}

void PlatformExit(int) { RestoreAll(); }

// What every program and mode has: notes that name it and the files.
void StartNotes(const char* program) {
  SetProgramName(program);
  SetFailureDescriber(DescribeDosFailure);
}

void Start(bool door, bool console) {
  StartNotes(door ? "velkdoor" : "velkdocs");
  HoldNotesWhileConsoleShows(console && ::isatty(2) == 1);
  SignalsInstall();
  RealClockInstall();
  SetExitHandler(PlatformExit);
  std::atexit(RestoreAll);  // also when something ends the process past ProcessExit
  if (door) {
    LineDriverInstall();
    SetStandardErrorIsCallersLine(LineDriverIsStandardError);
  }
  // The viewer has no caller: when its terminal goes away it ends as if q was pressed.
  if (console) ConAttachTerminal(LocalConsoleStart(door));
}

}  // namespace

void PlatformStartConsole() { Start(false, true); }

void PlatformStartTool() {
  // The same facts as a visit: the descriptors the door was started with.
  LineDriverNoteInherited();
  StartNotes("velkdoor");
  LineDriverInstall();
}

void PlatformStartDoor(const HangupSeam& hangup, bool console) {
  // Before anything of the door's own is open: what the host left it.
  DosKeepDescriptorsAtStart();
  LineDriverNoteInherited();
  SignalsSetHangup(hangup);
  Start(true, console);
}
