// Bringing up the Linux side of both programs: signals, the real clock, the
// local terminal, the exit that gives everything back, and for the door the
// caller's lines.
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>

#include "console/console.h"
#include "console/pc_text.h"
#include "console/process.h"
#include "dosfiles/dos_files.h"
#include "console/cp437.h"
#include "platform/curses_terminal.h"
#include "platform/line_driver.h"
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

std::size_t GlyphAsUtf8(uint8_t byte, char* out) {
  uint8_t bytes[4];
  const std::size_t n = Utf8Encode(Cp437ToUnicode(byte), bytes);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(bytes[i]);
  return n;
}

void PlatformExit(int) { RestoreAll(); }

// What every program and mode has: notes that name it and the files, and the
// PC's glyphs for what it prints.
void StartNotes(const char* program) {
  SetProgramName(program);
  SetFailureDescriber(DescribeDosFailure);
  AttachGlyphEncoder(GlyphAsUtf8);
}

void Start(bool door) {
  StartNotes(door ? "velkdoor" : "velkdocs");
  HoldNotesWhileConsoleShows(::isatty(2) == 1);
  SignalsInstall();
  RealClockInstall();
  SetExitHandler(PlatformExit);
  std::atexit(RestoreAll);  // also when something ends the process past ProcessExit
  if (door) {
    LineDriverInstall();
    SetStandardErrorIsCallersLine(LineDriverIsStandardError);
  }
  // The viewer has no caller: when its terminal goes away it ends as if q was pressed.
  ConAttachTerminal(CursesTerminalStart(!door));
}

}  // namespace

void PlatformStartConsole() { Start(false); }

void PlatformStartTool() {
  StartNotes("velkdoor");
  LineDriverInstall();
}

void PlatformStartDoor(const HangupSeam& hangup) {
  LineDriverNoteInherited();
  SignalsSetHangup(hangup);
  Start(true);
}
