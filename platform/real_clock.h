// The real clock: monotonic whole seconds, sleeping, and waiting for input with
// poll() on the descriptors of the caller's lines, the local terminal and the
// signal pipe, never longer than to the start of the whole second asked for.
#pragma once

#include <poll.h>

// Something the clock watches while the program sleeps or waits.
struct WaitSource {
  // Adds descriptors (input false: only a hang-up matters); how many were added.
  int (*addFds)(pollfd* fds, int room, bool input);
  // Looks at what poll reported for them, after every poll that completed
  // (a time-out included, when nothing is reported).
  void (*noteEvents)(const pollfd* fds, int n);
  // Input already taken in and waiting: the wait returns at once.
  bool (*buffered)();
  // Input held back for a moment (a key not yet whole): the ms until it is
  // given up waiting for, which bounds the poll; -1 for none. May be null.
  int (*heldMs)();
};
void AddWaitSource(const WaitSource* source);

void RealClockInstall();
