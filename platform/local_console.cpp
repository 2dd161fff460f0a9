#include "platform/local_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/process.h"
#include "doorkit/handover.h"
#include "platform/console_lock.h"
#include "platform/curses_terminal.h"
#include "platform/handover_facts.h"
#include "platform/line_driver.h"

namespace {

bool forDoor = false;

// The hand-over's decision with the facts as they are now.
HandoverDecision Decision() {
  if (forDoor) return LineDriverDecision(-1);
  HandoverFacts facts;
  GatherConsoleFacts(&facts);
  return DecideHandover(facts);
}

// Whether a console that is not to be had is worth a note: the sysop named
// it, or another door's console is on it. An automatic console otherwise
// stays silent (no terminal is the normal case for a door a host starts).
void NoteRefusal(const HandoverDecision& d) {
  if (d.consoleNamed || d.consoleLockedOut) SysopNote(d.consoleReason);
}

// Asked before the console first touches its terminal: the decision again,
// then the terminal's console lock.
bool MayTake() {
  const HandoverDecision d = Decision();
  if (d.console == ConsoleChoice::None) {
    NoteRefusal(d);
    return false;
  }
  int error = 0;
  if (ConsoleLockTake(d.consoleTerminal, &error)) return true;
  // Another door took it since the start: the decision now says so.
  const HandoverDecision again = Decision();
  if (again.console == ConsoleChoice::None) {
    NoteRefusal(again);
    return false;
  }
  char path[96], note[600];
  ConsoleLockPath(d.consoleTerminal, path, sizeof path);
  std::snprintf(note, sizeof note,
                "local console %s: its console lock %s cannot be taken: %s; no local console", d.consolePath,
                path, std::strerror(error));
  SysopNote(note);
  return false;
}

}  // namespace

Terminal* LocalConsoleStart(bool door) {
  forDoor = door;
  const HandoverDecision d = Decision();
  if (d.console == ConsoleChoice::None) {
    NoteRefusal(d);
    return nullptr;
  }
  const int fd = ::open(d.consolePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  char note[600];
  if (fd < 0) {
    // No controlling terminal is normal for a door started by a host.
    if (d.consoleNamed) {
      std::snprintf(note, sizeof note, "VELK_CONSOLE=%s: %s; no local console", d.consolePath,
                    std::strerror(errno));
      SysopNote(note);
    }
    return nullptr;
  }
  char reason[160];
  Terminal* t = CursesTerminalOpen(fd, !door, MayTake, reason, sizeof reason);
  // An automatic console that cannot start says nothing: a host may send
  // standard error on to the caller (Synchronet's TERM=pc3).
  if (!t && d.consoleNamed) {
    std::snprintf(note, sizeof note, "local console %s: %s; no local console", d.consolePath, reason);
    SysopNote(note);
  }
  return t;
}
