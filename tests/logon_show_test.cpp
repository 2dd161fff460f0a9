// velkdoor --logon in this process, on the fake line and clock: a show at
// logon sleeps through none of the visit's pauses.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "dosfiles/dos_files.h"
#include "e2e_support.h"
#include "fakes/fake_terminal.h"
#include "fakes/fake_world.h"
#include "kit_fixture.h"

namespace {

struct LogonRun {
  int code = -1;
  std::string sent;
  int64_t sleptMs = 0;
};

// One show at logon for a caller on COM1 at 38400 bps; typed is what the
// caller has typed ahead.
LogonRun RunLogon(const std::string& stored, const std::string& typed) {
  Node node;
  if (!stored.empty()) {
    PutFile(node.txt + "/VELK.ANS", stored);
    PutFile(node.txt + "/VELK.ASC", stored);
  }
  FakeLine line;
  FakeTerminal term;
  FakeClock clock;
  AttachFakes(line, term, clock, [](int code) { throw ExitCalled{code}; });
  line.Type(typed);
  ScopedEnv ra("RA", node.host.c_str());
  ScopedChdir cd(node.node);
  LogonRun run;
  try {
    ShowAtLogon();
  } catch (const ExitCalled& e) {
    run.code = e.code;
  }
  run.sent = line.sent;
  run.sleptMs = clock.sleptMs;
  DetachFakes();
  // The lock wait the show set is the process's: the next test's is the visit's.
  DosSetLockWait(0);
  DosSetLockPause(nullptr);
  return run;
}

TEST(LogonShow, SleepsThroughNoPause) {
  // Nothing stored: nothing sent and nothing slept.
  const LogonRun none = RunLogon("", "");
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.sent, "");
  EXPECT_EQ(none.sleptMs, 0);
  // A message: shown at once, and the key typed ahead ends it at once.
  const LogonRun shown = RunLogon("Hello\r\n\x01\r\n", "\r");
  EXPECT_EQ(shown.code, 0);
  EXPECT_NE(shown.sent.find("Hello"), std::string::npos) << shown.sent;
  EXPECT_EQ(shown.sleptMs, 0);
}

}  // namespace
