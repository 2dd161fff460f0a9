#include "platform/real_clock.h"

#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "runtime/clock.h"
#include "platform/now_ms.h"
#include "platform/signals.h"

namespace {

constexpr int kMaxSources = 4;
constexpr int kMaxFds = 16;
const WaitSource* sources[kMaxSources];
int sourceCount = 0;

// The C library's poll itself, called through a pointer: where the array's
// size is known, _FORTIFY_SOURCE turns a direct call into its checked form
// (__poll_chk; fds below has room for every descriptor counted), which a
// preloaded library that scales time (faketime) does not replace. Through
// poll, a door under faketime waits its deadlines in faked time too.
int (*const volatile cPoll)(pollfd*, nfds_t, int) = ::poll;

timespec Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

// One poll over the signal pipe and every source; returns after timeoutMs at most.
void PollOnce(int timeoutMs, bool input) {
  pollfd fds[kMaxFds];
  int counts[kMaxSources];
  int n = 0;
  if (SignalWakeFd() >= 0) fds[n++] = {SignalWakeFd(), POLLIN, 0};
  for (int i = 0; i < sourceCount; ++i) {
    counts[i] = sources[i]->addFds(fds + n, kMaxFds - n, input);
    n += counts[i];
  }
  // Output that waits for room (a caller who reads slowly) is looked at again
  // at the next whole second at the latest, as a waiting door always did: how
  // long the caller has taken nothing is judged then.
  for (int i = 0; i < n; ++i)
    if (fds[i].events & POLLOUT) {
      const int toNextSecond = static_cast<int>((1000000000L - Now().tv_nsec) / 1000000L) + 1;
      if (timeoutMs < 0 || timeoutMs > toNextSecond) timeoutMs = toNextSecond;
      break;
    }
  // A key held back bounds a wait for input only: a sleep is not for keys.
  for (int i = 0; input && i < sourceCount; ++i) {
    const int held = sources[i]->heldMs ? sources[i]->heldMs() : -1;
    if (held >= 0 && (timeoutMs < 0 || timeoutMs > held)) timeoutMs = held;
  }
  int r = cPoll(fds, static_cast<nfds_t>(n), timeoutMs);
  // A time-out is news too: nothing came on any of them.
  if (r < 0) return;
  int at = SignalWakeFd() >= 0 ? 1 : 0;
  for (int i = 0; i < sourceCount; ++i) {
    sources[i]->noteEvents(fds + at, counts[i]);
    at += counts[i];
  }
}

bool AnyBuffered() {
  for (int i = 0; i < sourceCount; ++i)
    if (sources[i]->buffered()) return true;
  return false;
}

class RealClock : public Clock {
 public:
  int64_t Seconds() override { return Now().tv_sec; }

  // A sleep watches for a hang-up and a signal only, so that a gone caller
  // ends the door within the sleep and not after it.
  void SleepMs(int ms) override {
    long deadline = NowMs() + (ms > 0 ? ms : 0);
    for (;;) {
      PlatformSafePoint();
      long left = deadline - NowMs();
      if (left <= 0) return;
      PollOnce(static_cast<int>(left), false);
    }
  }

  void WaitForInput() override { WaitForInputUntil(Now().tv_sec + 1); }

  // Until the given whole second begins (1 ms past it, so that a poll then
  // reads the new second), or input, a hang-up or a signal.
  void WaitForInputUntil(int64_t second) override {
    PlatformSafePoint();
    if (AnyBuffered()) return;
    timespec ts = Now();
    if (ts.tv_sec >= second) return;
    int64_t ms = (second - ts.tv_sec) * 1000 - ts.tv_nsec / 1000000L + 1;
    PollOnce(ms > INT_MAX ? INT_MAX : static_cast<int>(ms), true);
    PlatformSafePoint();
  }

  int WaitForInputMs(int ms) override {
    const long deadline = NowMs() + (ms > 0 ? ms : 0);
    PlatformSafePoint();
    if (ms > 0 && !AnyBuffered()) PollOnce(ms, true);
    PlatformSafePoint();
    const long left = deadline - NowMs();
    return left > 0 ? static_cast<int>(left) : 0;
  }
};

RealClock realClock;

}  // namespace

void AddWaitSource(const WaitSource* source) {
  for (int i = 0; i < sourceCount; ++i)
    if (sources[i] == source) return;
  if (sourceCount < kMaxSources) sources[sourceCount++] = source;
}

void RealClockInstall() { ClockAttach(&realClock); }
