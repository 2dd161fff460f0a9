#include "platform/real_clock.h"

#include <time.h>

#include <cerrno>

#include "console/clock.h"
#include "platform/now_ms.h"
#include "platform/signals.h"

namespace {

constexpr int kMaxSources = 4;
constexpr int kMaxFds = 16;
const WaitSource* sources[kMaxSources];
int sourceCount = 0;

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
  int r = poll(fds, static_cast<nfds_t>(n), timeoutMs);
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

  void WaitForInput() override {
    PlatformSafePoint();
    if (AnyBuffered()) return;
    // Until the next whole second begins, so that the live cells still tick.
    timespec ts = Now();
    int toNextSecond = static_cast<int>((1000000000L - ts.tv_nsec) / 1000000L) + 1;
    PollOnce(toNextSecond, true);
    PlatformSafePoint();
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
