// A clock for tests: time moves only when the program sleeps or waits, and
// scripted events (a key, a dropped carrier) fire when their time is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "runtime/clock.h"

class FakeClock : public Clock {
 public:
  int64_t nowMs = 0;
  int64_t sleptMs = 0;
  int waits = 0;
  int sleeps = 0;
  // The span of each WaitForInputMs, in order.
  std::vector<int> inputWaitsMs;
  // Whether input is waiting on either side; WaitForInput returns at once then.
  std::function<bool()> inputPending = [] { return false; };
  // A wait past this many calls means the program spins: the test fails.
  int maxWaits = 1000000;

  // Runs fn once the clock reaches ms (several at one time run in order given).
  void At(int64_t ms, std::function<void()> fn) { events_.emplace(ms, std::move(fn)); }

  int64_t Seconds() override { return nowMs / 1000; }
  void SleepMs(int ms) override {
    ++sleeps;
    sleptMs += ms;
    AdvanceTo(nowMs + ms);
  }
  void WaitForInput() override { WaitForInputUntil(nowMs / 1000 + 1); }
  void WaitForInputUntil(int64_t second) override {
    if (++waits > maxWaits) throw std::runtime_error("the program waited without end");
    if (inputPending()) return;
    int64_t next = second * 1000;
    if (!events_.empty() && events_.begin()->first < next) next = events_.begin()->first;
    AdvanceTo(next < nowMs ? nowMs : next);
  }
  int WaitForInputMs(int ms) override {
    if (++waits > maxWaits) throw std::runtime_error("the program waited without end");
    inputWaitsMs.push_back(ms);
    const int64_t deadline = nowMs + (ms > 0 ? ms : 0);
    if (inputPending()) return static_cast<int>(deadline - nowMs);
    int64_t next = deadline;
    if (!events_.empty() && events_.begin()->first < next) next = events_.begin()->first;
    AdvanceTo(next < nowMs ? nowMs : next);
    return deadline > nowMs ? static_cast<int>(deadline - nowMs) : 0;
  }
  void AdvanceTo(int64_t t) {
    while (!events_.empty() && events_.begin()->first <= t) {
      auto it = events_.begin();
      if (it->first > nowMs) nowMs = it->first;
      auto fn = std::move(it->second);
      events_.erase(it);
      fn();
    }
    if (t > nowMs) nowMs = t;
  }

 private:
  std::multimap<int64_t, std::function<void()>> events_;
};
