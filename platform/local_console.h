// The local console on the terminal the hand-over chose (doorkit/handover.h):
// for the door the line driver's decision, made again before the console
// first draws (the drop file read since the start may give the terminal to
// the caller); for the viewer a decision of its own, with no caller. The
// terminal's console lock (platform/console_lock.h) is taken before the
// first drawing, so a terminal carries one door's console at a time.
#pragma once

#include "console/terminal.h"

// The console to attach, or nullptr for none; when a console the sysop named,
// or one another door's console keeps this one off, is not to be had, a note
// says why in the decision's words.
Terminal* LocalConsoleStart(bool door);
