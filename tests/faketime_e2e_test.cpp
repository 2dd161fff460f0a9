// The real door in faked time (libfaketime, sixty times as fast): a dynamically
// linked door takes the C library's clock and waits from whatever the system
// preloads, as sysops' tools expect of a program of their distribution.
#include "e2e_support.h"
#include "faketime.h"

namespace {

// The inactivity limit (three minutes) passes in seconds: the warning's bells
// at two minutes, then the time-out's notice and a normal end.
TEST(DoorUnderFaketime, TheInactivityLimitRunsInFakedTime) {
  Node node;
  if (std::string why = FaketimeSkipReason(node.program); !why.empty()) GTEST_SKIP() << why;
  Door door(node, false, FaketimeEnv());
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(door.WaitForText("P R E S E N T S"));
  door.Send(" ");
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  const std::size_t atMenu = door.received.size();
  // 180 faked seconds are 3 real ones; without faked time nothing comes for
  // two minutes.
  ASSERT_TRUE(door.WaitForText("Keyboard inactivity timeout!", 30000))
      << "the inactivity limit did not run in faked time; stderr: " << door.Stderr();
  const std::string after = door.received.substr(atMenu);
  EXPECT_NE(after.find("\x07\x07"), std::string::npos) << "no warning bells before the time-out";
  EXPECT_LT(after.find('\x07'), after.find("inactivity")) << "the warning came after the time-out";
  EXPECT_EQ(door.WaitExit(10000), 0) << door.Stderr();
}

}  // namespace
