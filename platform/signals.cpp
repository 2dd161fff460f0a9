#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/process.h"
#include "platform/line_driver.h"

namespace {

int wakePipe[2] = {-1, -1};
volatile sig_atomic_t pending = 0;
bool ending = false;
HangupSeam hangup;

void OnSignal(int sig) {
  int saved = errno;
  pending = sig;
  if (wakePipe[1] >= 0) {
    char b = 1;
    ssize_t r = write(wakePipe[1], &b, 1);
    (void)r;
  }
  errno = saved;
}

}  // namespace

void SignalsInstall() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ,
         SIG_IGN);  // past a file size limit a write fails (EFBIG, 101) instead of killing the door mid-save
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked call returns and the wait sees the flag
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int SignalWakeFd() { return wakePipe[0]; }
int PendingSignal() { return pending; }

void SignalsReset() {
  pending = 0;
  ending = false;
  char buf[64];
  if (wakePipe[0] >= 0)
    while (read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

void SignalsSetHangup(const HangupSeam& seam) { hangup = seam; }

bool VisitPastLimits() { return hangup.pastLimits && hangup.pastLimits(); }

void PlatformSafePoint() {
  if (ending) return;
  int sig = pending;
  if (sig != 0) {
    ending = true;
    // The host sends these when the caller has gone: the line is treated as hung up.
    LineDriverHangUpAll();
    bool open = hangup.visitOpen && hangup.visitOpen();
    if (open && hangup.carrierLost) hangup.carrierLost();
    ProcessExit(open && hangup.exitCode ? hangup.exitCode() : 128 + sig);
  }
  int port = hangup.watchedPort ? hangup.watchedPort() : -1;
  if (port >= 0 && LineDriverTakeHangup(port) && hangup.carrierLost) {
    ending = true;
    hangup.carrierLost();
    ending = false;  // an action that returns lets the visit go on
  }
}
