// Bringing up the Linux side: the real terminal behind the local console
// (VELK_CONSOLE), the clock, signals, the exit that gives the terminal back,
// and, for the door, the caller's line (VELK_COM<n>) as the FOSSIL driver.
#pragma once

#include <cstddef>

#include "base/check_result.h"
#include "platform/signals.h"

// For velkdocs: the local console only.
void PlatformStartConsole();
// For velkdoor: the local console (unless console is false) and the caller's
// lines; hangup says what a signal or a caller's hang-up ends.
void PlatformStartDoor(const HangupSeam& hangup, bool console = true);
// For the sysop's modes of velkdoor (--check, --show ...): the notes, the
// descriptions of failed files, the glyph table, and the line driver told of
// the drop file's hand-over; no terminal, and no line opened.
void PlatformStartTool();

// For velkdoor --check, with nothing opened: the caller's line a visit would
// open for COM port (from 1), chosen as the line driver chooses it, and the
// console VELK_CONSOLE names (linePort: the port a visit would open, 0 for
// none); what was found goes to out.
CheckResult PlatformCheckLine(int port, char* out, std::size_t size);
CheckResult PlatformCheckConsole(int linePort, char* out, std::size_t size);
// Where a visit's notes for the sysop would go, as the hand-over decides it.
CheckResult PlatformCheckNotes(const char* stopTrace, char* out, std::size_t size);
// The process's environment, NAME=value each, ending with nullptr.
const char* const* PlatformEnvironment();
