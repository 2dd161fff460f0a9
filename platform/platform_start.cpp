// Bringing up the Linux side of both programs: signals, the real clock, the
// local terminal, the exit that gives everything back, and for the door the
// caller's lines.
#include "platform/platform.h"

#include <cstdlib>

#include "console/console.h"
#include "console/process.h"
#include "platform/curses_terminal.h"
#include "platform/line_driver.h"
#include "platform/real_clock.h"
#include "platform/signals.h"

namespace {

// The terminal and the lines as they were before the program started.
void RestoreAll() {
  CursesTerminalRestore();
  LineDriverRestore();
}

void PlatformExit(int) { RestoreAll(); }

void Start(bool door) {
  SignalsInstall();
  RealClockInstall();
  SetExitHandler(PlatformExit);
  std::atexit(RestoreAll);  // also when something ends the process past ProcessExit
  if (door) LineDriverInstall();
  // The viewer has no caller: when its terminal goes away it ends as if q was pressed.
  ConAttachTerminal(CursesTerminalStart(!door));
}

}  // namespace

void PlatformStartConsole() { Start(false); }

void PlatformStartDoor(const HangupSeam& hangup) {
  LineDriverNoteInherited();
  SignalsSetHangup(hangup);
  Start(true);
}
