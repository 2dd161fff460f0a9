// What every fuzz target shares: a fresh kit with the fake line, terminal and
// clock attached, and exits turned into a return to the target.
#pragma once

#include <cstdint>

#include "runtime/clock.h"
#include "console/console.h"
#include "runtime/process.h"
#include "doorkit/dos_services.h"
#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_line.h"
#include "fakes/fake_terminal.h"
#include "fakes/fake_world.h"

// Undefined behaviour stops the target like a crash, so that it is a finding.
extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

struct FuzzExit {
  int code;
};

inline void FuzzThrowingExit(int code) { throw FuzzExit{code}; }

struct FuzzWorld {
  FakeLine line;
  FakeTerminal term;
  FakeClock clock;

  // A session opened as the given emulation, remote at 38400 bauds.
  explicit FuzzWorld(uint8_t emulation = EmuAnsi, int32_t baud = 38400) {
    AttachFakes(line, term, clock, FuzzThrowingExit);
    clock.maxWaits = 100000;
    DoorInit();
    DoorOpen(1, baud, baud, "Fuzz Caller", "Fuzzy", 3600, emulation, 25);
    line.sent.clear();
  }
  ~FuzzWorld() { DetachFakes(); }
};

// The console's invariants: cursor inside the window, window inside the screen.
inline void CheckConsole() {
  ConWindowRect w = ConWindow();
  if (w.left < 1 || w.right > 80 || w.left > w.right || w.top < 1 || w.bottom > 25 || w.top > w.bottom)
    __builtin_trap();
  int x = ConScreenColumn(), y = ConScreenRow();
  if (x < w.left || x > w.right || y < w.top || y > w.bottom) __builtin_trap();
}
