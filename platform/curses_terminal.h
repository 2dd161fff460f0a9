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

// Gives the terminal back as it was (process exit). Idempotent.
void CursesTerminalRestore();

// Opens the terminal on fd (which it then owns): nullptr with a reason when
// ncurses cannot drive it. quitAtEnd: when the terminal's input ends, a single
// "q" is reported (the viewer ends as if q was pressed). mayTake, when given,
// is asked before the terminal is first touched; false leaves it as it is.
// Which terminal is the console is the hand-over's choice
// (platform/local_console.h).
Terminal* CursesTerminalOpen(int fd, bool quitAtEnd, bool (*mayTake)(), char* reason, std::size_t reasonSize);

// Restores and lets go of the terminal (tests).
void CursesTerminalClose();

// Counts for tests and benchmarks: write calls and bytes sent to the terminal.
struct CursesTerminalStats {
  long writeCalls;
  long bytes;
};
CursesTerminalStats CursesTerminalCounts();
