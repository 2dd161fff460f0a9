#include "kit_fixture.h"

#include "doorkit/poll_pacing.h"

namespace {

void ThrowingExit(int code) { throw ExitCalled{code}; }

}  // namespace

void KitTest::SetUp() {
  SessionState = SessionRecord{};
  ConReset();
  ResetDosServices();
  ResetPollPacing();
  ConAttachTerminal(&term);
  FossilAttach(&line);
  ClockAttach(&clock);
  clock.nowMs = 1000000;  // a clock that does not start at 0
  clock.inputPending = [this] { return !line.input.empty() || !term.keys.empty(); };
  SetExitHandler(ThrowingExit);
}

void KitTest::TearDown() {
  ConAttachTerminal(nullptr);
  FossilAttach(nullptr);
  ClockAttach(nullptr);
  SetExitHandler(nullptr);
}

void KitTest::OpenSession(int32_t baud, uint8_t emulation, uint8_t statusRow, int32_t seconds) {
  DoorInit();
  DoorOpen(1, baud, baud, "Joe Caller", "Joe Caller", seconds, emulation, statusRow);
  line.sent.clear();
  line.calls.clear();
}

std::string KitTest::Row(int row) { return Cells(1, row, 80); }

std::string KitTest::Cells(int column, int row, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(ConCharAt(column + i, row)));
  return s;
}

bool KitTest::AttrsAre(int column, int row, int n, uint8_t attr) {
  for (int i = 0; i < n; ++i)
    if (ConAttrAt(column + i, row) != attr) return false;
  return true;
}
