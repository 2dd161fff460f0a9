// The closing effects: what they leave on the screen, what they send, and how
// long they wait.
#include <string>
#include <vector>

#include "common/utility.h"
#include "door/door.h"
#include "kit_fixture.h"

namespace {

class ClosingEffectsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ResetRandom();
    OpenSession(2400);
  }
  // Every cell of rows 1-24 an "X" in colour 1Eh; the cells written directly.
  void FillScreen() {
    for (int row = 1; row <= 24; ++row)
      for (int column = 1; column <= 80; ++column) {
        ConCellsInPlace()[((row - 1) * 80 + column - 1) * 2] = 'X';
        ConCellsInPlace()[((row - 1) * 80 + column - 1) * 2 + 1] = 0x1E;
      }
  }
};

TEST_F(ClosingEffectsTest, SparkleDrawsADotThenABulletAndWaits) {
  int64_t before = clock.sleptMs;
  Sparkle(7, 80, 41, 12);
  EXPECT_EQ(line.sent, "\x1B[12;41H\x1B[0;40m\xFA\x1B[12;41H\xF9");
  EXPECT_EQ(ConCharAt(41, 12), 0xF9);
  EXPECT_EQ(ConAttrAt(41, 12), 7);
  EXPECT_EQ(clock.sleptMs - before, 80);
  EXPECT_EQ(clock.waits, 0);
}

TEST_F(ClosingEffectsTest, WipeBlanksTowardsTheMiddleAndLeavesTheStatusBar) {
  FillScreen();
  std::string status = Row(25);
  conAttr = 0x07;
  ConGoto(5, 5);
  WipeScreen();
  // The caller: 79 spaces from the top down, a clear to the line's end from
  // row 24 up, never a colour and never row 25.
  std::string expected;
  for (int top = 1, bottom = 24; top <= 13; ++top, --bottom)
    expected += "\x1B[" + std::to_string(top) + ";1H" + std::string(79, ' ') + "\r\n\x1B[" +
                std::to_string(bottom) + ";1H\x1B[K";
  EXPECT_EQ(line.sent, expected);
  // The local window ends at row 23, above the gap row and the status bar.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(Cells(1, row, 79), std::string(79, ' ')) << row;
  EXPECT_EQ(ConCharAt(80, 11), 'X');
  EXPECT_EQ(ConCharAt(80, 12), ' ');
  EXPECT_TRUE(AttrsAre(1, 1, 79, 0x07));
  EXPECT_EQ(Row(25), status);
}

TEST_F(ClosingEffectsTest, WipeWaitsThirteenSteps_SameOnEveryRun) {
  std::vector<int64_t> first, second;
  for (std::vector<int64_t>* run : {&first, &second}) {
    ResetRandom();
    int64_t t = clock.sleptMs;
    int sleeps = clock.sleeps;
    WipeScreen();
    EXPECT_EQ(clock.sleeps - sleeps, 13);
    run->push_back(clock.sleptMs - t);
  }
  EXPECT_EQ(first, second);
  EXPECT_GE(first[0], 13 * 20);
  EXPECT_LE(first[0], 13 * 49);
}

TEST_F(ClosingEffectsTest, CollapseLeavesOneGreyDotInTheMiddle) {
  FillScreen();
  ConClearWindow();
  int64_t t = clock.sleptMs;
  CollapseLine();
  EXPECT_EQ(line.sent.rfind(std::string("\x1B[1;37;40m\x1B[12;1H") + std::string(76, '\xC4'), 0), 0u);
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column)
      if (row != 12 || column != 41) {
        ASSERT_EQ(ConCharAt(column, row), ' ') << column << "," << row;
      }
  EXPECT_EQ(ConCharAt(41, 12), 0xF9);
  EXPECT_EQ(ConAttrAt(41, 12), 7);
  EXPECT_EQ(ConColumn(), 42);
  EXPECT_EQ(ConRow(), 12);
  EXPECT_EQ(conAttr, 7);
  // 40 steps of 15 ms, the seven twinkles, and the final half second.
  EXPECT_EQ(clock.sleptMs - t, 40 * 15 + 3 * 80 + 4 * 40 + 500);
  EXPECT_EQ(clock.waits, 0);
  // The last fade step is the pair (41, 40), each cell fading grey, dark grey, blank.
  EXPECT_NE(line.sent.find("\x1B[12;40H\x1B[0;40m\xC4\x1B[12;40H\x1B[1;30;40m\xC4\x1B[12;40H \x1B[12;41H"),
            std::string::npos);
}

}  // namespace
