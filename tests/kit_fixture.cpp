/*
 * Puts the fakes in place before a test and detaches them after it; between, helpers open a
 * session and read the console back cell by cell.
 */
#include "kit_fixture.h"

#include "fakes/fake_world.h"

namespace {

void ThrowingExit(int code) { throw ExitCalled{code}; }

}  // namespace

void KitTest::SetUp() {
  AttachFakes(line, term, clock, ThrowingExit);
  clock.nowMs = 1000000;  // a clock that does not start at 0
}

void KitTest::TearDown() { DetachFakes(); }

void KitTest::OpenSession(int32_t baud, uint8_t emulation, uint8_t statusRow, int32_t seconds) {
  DoorInit();
  DoorOpen(1, baud, baud, "Joe Caller", "Joe Caller", seconds, emulation, statusRow);
  // Drops what opening the session sent, so a test can compare line.sent with its own output from
  // the first byte.
  line.sent.clear();
  line.calls.clear();
}

std::string KitTest::Row(int row) { return Cells(1, row, 80); }

std::string KitTest::Cells(int column, int row, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(ConCharAt(column + i, row)));
  return s;
}

// Stops at the first cell that differs; an n of 0 gives true.
bool KitTest::AttrsAre(int column, int row, int n, uint8_t attr) {
  for (int i = 0; i < n; ++i)
    if (ConAttrAt(column + i, row) != attr) return false;
  return true;
}
