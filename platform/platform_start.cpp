// Bringing up the Linux side of both programs.
#include "platform/platform.h"

#include <cstdlib>

#include "console/process.h"
#include "platform/line_driver.h"
#include "platform/real_clock.h"
#include "platform/signals.h"

namespace {

void RestoreAll() { LineDriverRestore(); }

void PlatformExit(int) { RestoreAll(); }

void Common() {
  SignalsInstall();
  RealClockInstall();
  SetExitHandler(PlatformExit);
  std::atexit(RestoreAll);  // also when something ends the process past ProcessExit
}

}  // namespace

void PlatformStartConsole() { Common(); }

void PlatformStartDoor() {
  Common();
  LineDriverInstall();
}
