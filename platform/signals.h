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

// A safe point: when a signal is pending, or a caller's line hung up since the
// last look, the visit ends as a lost carrier ends it (the onCarrierLost hook of
// an open session). A signal ends the process even when the hook returns.
void PlatformSafePoint();

// For tests: forget a pending signal.
void SignalsReset();
