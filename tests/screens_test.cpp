// The door's screens as the sysop's console shows them, status bar included,
// each compared whole with its golden: one visit in this process, from the
// title through a message typed, signed, saved and read back, to the closing
// effects. The visit is the one scripts/demo gives a local caller.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "common/utility.h"
#include "door/door.h"
#include "e2e_support.h"
#include "fakes/fake_world.h"
#include "kit_fixture.h"
#include "screen_golden.h"

namespace {

// One key of the visit, and the screen to keep just before the door gets it
// (nullptr: none).
struct Step {
  int key;
  const char* screen;
};

// A clock that hands the door the next key whenever it waits for one, keeping
// the screen first when the step names it; and that keeps the closing frames
// at their pauses.
class VisitClock : public FakeClock {
 public:
  std::deque<Step> steps;
  FakeTerminal* term = nullptr;
  std::map<std::string, std::string> screens;
  int sleepsAfterLastKey = 0;

  void WaitForInput() override {
    if (!steps.empty() && !term->KeyPressed()) {
      const Step s = steps.front();
      steps.pop_front();
      if (s.screen) screens[s.screen] = ConsoleCells();
      term->keys.push_back(s.key);
      return;
    }
    FakeClock::WaitForInput();
  }
  void SleepMs(int ms) override {
    if (steps.empty() && !term->KeyPressed()) {
      // The closing effects: the last of the wipe's 13 pauses, and half way
      // through the rule's 40.
      ++sleepsAfterLastKey;
      if (sleepsAfterLastKey == 13) screens["closing-wipe"] = ConsoleCells();
      if (sleepsAfterLastKey == 13 + 20) screens["closing-rule"] = ConsoleCells();
    }
    FakeClock::SleepMs(ms);
  }
};

std::deque<Step> Visit() {
  std::deque<Step> steps = {{' ', "title"}, {'E', "menu"}};
  for (char c : std::string("Hello to whoever calls next!\r") + "The coffee pot on node 2 is fixed.\r")
    steps.push_back({static_cast<uint8_t>(c), nullptr});
  steps.push_back({0x1B, "editor"});
  steps.push_back({'S', "save-abort"});
  steps.push_back({'H', "sign-off"});
  steps.push_back({'R', "menu-after-save"});
  steps.push_back({' ', "message"});
  steps.push_back({'Q', nullptr});
  return steps;
}

// Every screen of the visit, by name; "closing-end" is the last frame.
std::map<std::string, std::string> RunVisit() {
  Node node;
  PutFile(node.node + "/DORINFO1.DEF",
          "THE VELK DEMO BOARD\r\nPAT\r\nSYSOP\r\nCOM1\r\n0 BAUD,N,8,1\r\n 0\r\n"
          "ALEX\r\nCALLER\r\nLINUX BOX\r\n1\r\n100\r\n60\r\n");
  FakeLine line;
  FakeTerminal term;
  VisitClock clock;
  clock.term = &term;
  clock.steps = Visit();
  AttachFakes(line, term, clock, [](int code) { throw ExitCalled{code}; });
  clock.nowMs = 1000000;
  ResetRandom();
  ScopedEnv ra("RA", node.host.c_str());
  ScopedChdir cd(node.node);
  try {
    DoorMain();
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  clock.screens["closing-end"] = ConsoleCells();
  DetachFakes();
  return clock.screens;
}

class DoorScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(DoorScreens, GoldenScreen) {
  const std::map<std::string, std::string> screens = RunVisit();
  const auto it = screens.find(GetParam());
  ASSERT_NE(it, screens.end()) << "the visit never reached " << GetParam();
  EXPECT_TRUE(ScreenIsGolden(GetParam(), it->second, Documented::Yes));
}

INSTANTIATE_TEST_SUITE_P(Visit, DoorScreens,
                         ::testing::Values("title", "menu", "editor", "save-abort", "sign-off",
                                           "menu-after-save", "message", "closing-wipe", "closing-rule",
                                           "closing-end"),
                         [](const auto& p) {
                           std::string n;
                           for (const char* c = p.param; *c; ++c)
                             if (*c != '-') n += *c;
                           return n;
                         });

}  // namespace
