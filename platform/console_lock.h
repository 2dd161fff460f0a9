// At most one door's console on a terminal at a time. Doors of several nodes
// that a host starts from its own terminal all find that terminal as theirs:
// each drawing its status bar there and reading keys from it garbles the
// picture, hands a sysop key to whichever door read first, and leaves the
// terminal raw (each door gives back the modes it found, the later one the
// earlier one's raw ones). The first door to draw takes the terminal's
// console lock and keeps it until it ends; the others run without a console.
//
// The lock is an exclusive record lock of the open file description (an
// fcntl OFD lock) on a file named for the terminal's device number in
// /run/lock (/tmp where that is missing or not writable): the kernel lets go of it however the
// door ends, and doors running as different users share it.
#pragma once

#include <cstddef>

#include "doorkit/handover.h"

// What the lock of terminal (its device number; 0 for none) says now: Free
// when nobody holds it or this process does.
ConsoleLock ConsoleLockLook(unsigned long terminal);
// Takes the lock of terminal for the rest of the process: false when another
// program holds it (*error EAGAIN or EACCES) or the lock file cannot be
// opened (*error says why).
bool ConsoleLockTake(unsigned long terminal, int* error);
// Lets go of the lock this process holds (tests; the end of the process lets
// go of it too).
void ConsoleLockRelease();
// The lock file's path for terminal.
void ConsoleLockPath(unsigned long terminal, char* out, std::size_t size);
