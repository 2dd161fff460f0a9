/*
 * Sends waits to one current clock, a plain sleeping one until another is attached. The free
 * functions sync output before they wait; a call made directly on TheClock() skips that.
 */
#include "runtime/clock.h"

#include <chrono>
#include <thread>

#include "runtime/process.h"

namespace {

// Used when no platform clock is attached: it cannot see input arriving, so its
// wait is a short sleep.
class SteadyClock : public Clock {
 public:
  int64_t Seconds() override {
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void WaitForInput() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  // Nothing cuts the sleep short, so no time is left over; zero or negative ms returns at once.
  int WaitForInputMs(int ms) override {
    SleepMs(ms);
    return 0;
  }
};

SteadyClock steadyClock;
Clock* current = &steadyClock;

}  // namespace

// Null brings the fallback back, so current is never null; an attached clock stays the caller's
// and must outlive its use.
void ClockAttach(Clock* clock) { current = clock ? clock : &steadyClock; }
Clock& TheClock() { return *current; }

void ClockSleep(int ms) {
  SyncOutput();
  current->SleepMs(ms);
}

void ClockWaitForInput() {
  SyncOutput();
  current->WaitForInput();
}

void ClockWaitForInputUntil(int64_t second) {
  SyncOutput();
  current->WaitForInputUntil(second);
}

int ClockWaitForInputMs(int ms) {
  SyncOutput();
  return current->WaitForInputMs(ms);
}
