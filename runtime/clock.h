// The clock seam: whole seconds for the session clock, sleeping for delays, and
// waiting for input without spinning.
#pragma once

#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds of a monotonic clock; only differences are meaningful.
  virtual int64_t Seconds() = 0;
  // Waits ms milliseconds.
  virtual void SleepMs(int ms) = 0;
  // Returns when input may be waiting on either side (the caller's line or the
  // local keyboard), or when the next whole second of Seconds() begins.
  virtual void WaitForInput() = 0;
  // Returns when input may be waiting on either side, or once Seconds() has
  // reached second. It may return sooner (the default waits as WaitForInput):
  // callers look again and wait again.
  virtual void WaitForInputUntil(int64_t second) {
    (void)second;
    WaitForInput();
  }
  // Returns when input may be waiting on either side, or once ms milliseconds
  // have passed: one wait, not a poll every few milliseconds. Returns the
  // milliseconds of the span still left (0 once it has passed), so that a
  // caller who finds nothing it wants waits the rest.
  virtual int WaitForInputMs(int ms) = 0;
};

// The clock in use; until one is attached, a standard-library steady clock.
void ClockAttach(Clock* clock);
Clock& TheClock();

// These run the sync handlers first, so what was written is seen before the wait.
void ClockSleep(int ms);
void ClockWaitForInput();
void ClockWaitForInputUntil(int64_t second);
int ClockWaitForInputMs(int ms);
