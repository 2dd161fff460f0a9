// The utility module's cursor shapes, the fixed-seed generator and Typewriter.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/utility.h"
#include "kit_fixture.h"

namespace {

class UtilityTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ResetRandom();
  }
};

TEST_F(UtilityTest, CursorShapes) {
  HideCursor();
  EXPECT_EQ(term.cursorStart, 0x26);
  EXPECT_EQ(term.cursorEnd, 0x07);
  ShowCursor();
  EXPECT_EQ(term.cursorStart, 0x05);
  EXPECT_EQ(term.cursorEnd, 0x06);
}

TEST_F(UtilityTest, RandomRepeatsFromTheFixedStartAndStaysInRange) {
  std::vector<int32_t> first;
  for (int i = 0; i < 200; ++i) first.push_back(Random(30));
  ResetRandom();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(Random(30), first[static_cast<std::size_t>(i)]);
  for (int32_t v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 30);
  }
  // Not a constant or a short cycle.
  int distinct[30] = {};
  for (int32_t v : first) distinct[v] = 1;
  int seen = 0;
  for (int d : distinct) seen += d;
  EXPECT_EQ(seen, 30);
  // Degenerate ranges give 0 and never loop.
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

TEST_F(UtilityTest, RandomIsRoughlyUniform) {
  int counts[7] = {};
  const int draws = 70000;
  for (int i = 0; i < draws; ++i) ++counts[Random(7)];
  for (int c : counts) {
    EXPECT_GT(c, draws / 7 * 9 / 10);
    EXPECT_LT(c, draws / 7 * 11 / 10);
  }
  // A range near the top of 32 bits still stays inside it.
  for (int i = 0; i < 1000; ++i) {
    int32_t v = Random(INT32_MAX);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, INT32_MAX);
  }
}

TEST_F(UtilityTest, TypewriterStrikesEachVisibleCharacterTwice) {
  ConReset();
  conAttr = 0x07;
  ConGoto(10, 5);
  Typewriter("a b", 15);
  EXPECT_EQ(Cells(10, 5, 3), "a b");
  EXPECT_EQ(ConAttrAt(10, 5), 0x0F);  // second stroke, white
  EXPECT_EQ(ConAttrAt(11, 5), 0x87);  // the space, struck once in blinking grey
  EXPECT_EQ(ConAttrAt(12, 5), 0x0F);
  EXPECT_EQ(ConColumn(), 13);
  EXPECT_EQ(ConRow(), 5);
  EXPECT_EQ(conAttr, 0x0F);
  EXPECT_EQ(clock.sleeps, 5);  // two per letter, one for the space
  // The delays are 20 to 69 ms and repeat from the fixed start.
  int64_t slept = clock.sleptMs;
  EXPECT_GE(slept, 5 * 20);
  EXPECT_LE(slept, 5 * 69);
  ResetRandom();
  int64_t before = clock.sleptMs;
  Typewriter("a b", 15);
  EXPECT_EQ(clock.sleptMs - before, slept);
}

// Shows what a cell held at every sync point (each delay begins with one).
class CellWatcher : public FakeTerminal {
 public:
  int column = 1, row = 1;
  std::vector<std::pair<uint8_t, uint8_t>> seen;  // character, attribute
  void Draw(const uint8_t* cells, int, int) override {
    const uint8_t* c = &cells[((row - 1) * 80 + column - 1) * 2];
    seen.emplace_back(c[0], c[1]);
  }
};

TEST_F(UtilityTest, TypewriterFirstStrokeColours) {
  struct Case {
    uint16_t base;
    uint8_t first, second;  // attributes on a black background
  } cases[] = {
      {15, 0x87, 0x0F},  // 23: blinking light grey
      {8, 0x0F, 0x08},   // white, not blinking black
      {3, 0x0B, 0x03},
      {0, 0x08, 0x00},
  };
  for (const Case& c : cases) {
    CellWatcher watch;
    ConAttachTerminal(&watch);
    ConReset();
    Typewriter("x", c.base);
    SyncOutput();
    // Before the first delay: blank; before the second: the first stroke; at the end: the second.
    ASSERT_EQ(watch.seen.size(), 3u) << "base " << c.base;
    EXPECT_EQ(watch.seen[0].first, ' ');
    EXPECT_EQ(watch.seen[1], std::make_pair(uint8_t{'x'}, c.first)) << "base " << c.base;
    EXPECT_EQ(watch.seen[2], std::make_pair(uint8_t{'x'}, c.second)) << "base " << c.base;
    ConAttachTerminal(&term);
  }
}

TEST_F(UtilityTest, TypewriterEmptyTextDoesNothing) {
  ConReset();
  Typewriter("", 15);
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(conAttr, 0);
}

TEST_F(UtilityTest, TypewriterInTheLastColumnStrikesAgainInColumnOne) {
  ConReset();
  conAttr = 0x07;
  ConGoto(80, 3);
  Typewriter("z", 15);
  EXPECT_EQ(ConCharAt(80, 3), 'z');
  EXPECT_EQ(ConAttrAt(80, 3), 0x87);  // only the first stroke
  EXPECT_EQ(ConCharAt(1, 4), 'z');    // the second one, on the next row
  EXPECT_EQ(ConAttrAt(1, 4), 0x0F);
  EXPECT_EQ(ConColumn(), 2);
  EXPECT_EQ(ConRow(), 4);
}

}  // namespace
