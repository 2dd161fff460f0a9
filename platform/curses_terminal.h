// The local console on a real terminal: ncurses (wide-character build) keeps
// the terminal's picture and draws only the cells that changed, at sync points;
// keys are read from the terminal and decoded here.
//
// ncurses writes into a pipe, not to the terminal: the bytes of one sync go out
// in one write, the alternate-screen switches are left out (as on DOS, the last
// frame stays on the screen), and a terminal that went away cannot stall it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/terminal.h"

// Which terminal VELK_CONSOLE names: "auto" (or unset) the controlling terminal
// unless it is the caller's line, "none" nothing, else a device path. Returns
// the terminal to attach, or nullptr for none; a reason goes to stderr when a
// named terminal cannot be used. quitAtEnd: when the terminal's input ends, a
// single "q" is reported (the viewer ends as if q was pressed).
Terminal* CursesTerminalStart(bool quitAtEnd);
// For the door: refused() true means the hand-over leaves no local console
// (the terminal is the caller's line or the caller's path). Asked before the
// controlling terminal is opened and again before the console first draws.
void CursesTerminalSetRefusal(bool (*refused)());
// Gives the terminal back as it was (process exit). Idempotent.
void CursesTerminalRestore();

// Opens the terminal on fd (which it then owns) for tests and for the start.
// nullptr with a reason when ncurses cannot drive it.
Terminal* CursesTerminalOpen(int fd, bool quitAtEnd, char* reason, std::size_t reasonSize);

// Restores and lets go of the terminal (tests).
void CursesTerminalClose();

// Counts for tests and benchmarks: write calls and bytes sent to the terminal.
struct CursesTerminalStats {
  long writeCalls;
  long bytes;
};
CursesTerminalStats CursesTerminalCounts();
