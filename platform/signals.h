// Signals on Linux. SIGPIPE is ignored (a write to a gone caller fails with
// EPIPE instead). SIGHUP, SIGTERM and SIGINT only set a flag and wake the
// waits through a pipe; the visit ends at the next safe point (a sleep, a wait
// for input, a blocked write), never in the middle of writing a file.
#pragma once

void SignalsInstall();
// Readable while a caught signal is pending (for poll), or -1.
int SignalWakeFd();
// The pending signal number, or 0.
int PendingSignal();

// What a signal or a caller's hang-up ends, told by the program that runs the
// visit. Left empty (the viewer), a signal ends the process at once.
struct HangupSeam {
  // True while a visit is open: a signal then ends it as a lost carrier does.
  bool (*visitOpen)() = nullptr;
  // The port (0-based) whose hang-up ends the visit now, or -1 while none does.
  int (*watchedPort)() = nullptr;
  // Ends the visit as a lost carrier does; when it returns, the visit goes on.
  void (*carrierLost)() = nullptr;
  // The exit code of a visit that a signal ended.
  int (*exitCode)() = nullptr;
  // True once the visit's time limit or inactivity limit has run out, as the
  // next wait for a key would find: a write to a caller who takes bytes too
  // slowly to finish a screen asks it, since no key wait comes meanwhile.
  bool (*pastLimits)() = nullptr;
};
void SignalsSetHangup(const HangupSeam& seam);

// A safe point: when a signal is pending, or the watched line hung up since the
// last look, the visit ends as a lost carrier ends it. A signal ends the process
// even when the visit's carrier-lost action returns.
void PlatformSafePoint();

// Whether the visit has run past its limits while output waits (see HangupSeam).
bool VisitPastLimits();

// For tests: forget a pending signal.
void SignalsReset();
