#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/process.h"
#include "doorkit/session_state.h"
#include "platform/line_driver.h"

namespace {

int wakePipe[2] = {-1, -1};
volatile sig_atomic_t pending = 0;
bool ending = false;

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
  signal(SIGXFSZ, SIG_IGN);  // past a file size limit a write fails (EFBIG, 101) instead of killing the door mid-save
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

void PlatformSafePoint() {
  if (ending) return;
  SessionRecord& s = SessionState;
  int sig = pending;
  if (sig != 0) {
    ending = true;
    // The host sends these when the caller has gone: the line is treated as hung up.
    LineDriverHangUpAll();
    if (s.sessionOpen && s.hooks.onCarrierLost) s.hooks.onCarrierLost();
    ProcessExit(s.sessionOpen ? s.exitCode : 128 + sig);
  }
  if (s.sessionOpen && s.online && s.baudRate != 0 && LineDriverTakeHangup(s.comPort - 1) &&
      s.hooks.onCarrierLost) {
    ending = true;
    s.hooks.onCarrierLost();
    ending = false;  // a hook that returns lets the visit go on
  }
}
