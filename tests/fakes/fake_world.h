// Resetting the kit's world and attaching the fakes: a fresh SessionState and
// door record, a reset console, the fake line, a terminal and the fake clock,
// and the exit handler that decides what an exit does. The test fixture, the fuzz targets
// and the micro-benchmarks all start from here.
#pragma once

#include "runtime/clock.h"
#include "console/console.h"
#include "runtime/process.h"
#include "doorkit/dos_services.h"
#include "doorkit/fossil.h"
#include "doorkit/poll_pacing.h"
#include "doorkit/session_state.h"
#include "door/door_record.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_line.h"

inline void AttachFakes(FakeLine& line, Terminal& term, FakeClock& clock, ExitHandler onExit) {
  SessionState = SessionRecord{};
  ResetDoorState();
  ConReset();
  ResetDosServices();
  ResetPollPacing();
  ConAttachTerminal(&term);
  FossilAttach(&line);
  ClockAttach(&clock);
  clock.inputPending = [&line, &term] { return !line.input.empty() || term.KeyPressed(); };
  SetExitHandler(onExit);
}

inline void DetachFakes() {
  ConAttachTerminal(nullptr);
  FossilAttach(nullptr);
  ClockAttach(nullptr);
  SetExitHandler(nullptr);
}
