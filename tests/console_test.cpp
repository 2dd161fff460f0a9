#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace {

class ConsoleTest : public KitTest {};

TEST_F(ConsoleTest, PutCharDrawsInConAttrAndWrapsAtTheRightEdge) {
  conAttr = 0x1E;
  ConSetWindow(1, 1, 10, 5);
  ConPutText("abcdefghijkl");
  EXPECT_EQ(Cells(1, 1, 10), "abcdefghij");
  EXPECT_EQ(Cells(1, 2, 2), "kl");
  EXPECT_TRUE(AttrsAre(1, 1, 10, 0x1E));
  EXPECT_EQ(ConColumn(), 3);
  EXPECT_EQ(ConRow(), 2);
  EXPECT_EQ(ConCharAt(11, 1), ' ');  // outside the window: untouched
}

TEST_F(ConsoleTest, ControlCharacters) {
  ConPutText("ab\x08");
  EXPECT_EQ(ConColumn(), 2);
  EXPECT_EQ(Cells(1, 1, 2), "ab");  // BS erases nothing
  ConPutText("\x08\x08\x08");
  EXPECT_EQ(ConColumn(), 1);  // not past the left edge
  ConPutText("xyz\r");
  EXPECT_EQ(ConColumn(), 1);
  ConPutText("\n");
  EXPECT_EQ(ConRow(), 2);
  EXPECT_EQ(ConColumn(), 1);
  ConPutChar(0x07);
  EXPECT_EQ(term.beeps, 1);
  EXPECT_EQ(ConColumn(), 1);
  ConPutChar(0x01);  // any other byte is a glyph
  EXPECT_EQ(ConCharAt(1, 2), 0x01);
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsTheWindowOnly) {
  conAttr = 0x07;
  ConPutText("top");
  ConSetWindow(1, 2, 80, 4);
  ConPutText("one\r\ntwo\r\nthree");
  conAttr = 0x20;
  ConNewLine();
  EXPECT_EQ(Cells(1, 1, 3), "top");  // above the window
  EXPECT_EQ(Cells(1, 2, 3), "two");
  EXPECT_EQ(Cells(1, 3, 5), "three");
  EXPECT_EQ(Cells(1, 4, 3), "   ");
  EXPECT_TRUE(AttrsAre(1, 4, 80, 0x20));
  EXPECT_EQ(ConRow(), 3);
}

TEST_F(ConsoleTest, WrapAtTheBottomRightScrolls) {
  ConSetWindow(1, 1, 80, 2);
  ConGoto(80, 2);
  ConPutChar('z');
  EXPECT_EQ(ConCharAt(80, 1), 'z');
  EXPECT_EQ(ConRow(), 2);
  EXPECT_EQ(ConColumn(), 1);
}

TEST_F(ConsoleTest, WindowAndGotoRules) {
  ConSetWindow(5, 5, 4, 10);  // left > right: ignored
  EXPECT_EQ(ConWindow().left, 1);
  ConSetWindow(0, 1, 80, 25);
  EXPECT_EQ(ConWindow().left, 1);
  ConSetWindow(1, 1, 80, 26);
  EXPECT_EQ(ConWindow().bottom, 25);
  ConSetWindow(11, 3, 20, 8);
  EXPECT_EQ(ConScreenColumn(), 11);
  EXPECT_EQ(ConScreenRow(), 3);
  ConGoto(10, 6);
  EXPECT_EQ(ConColumn(), 10);
  EXPECT_EQ(ConRow(), 6);
  ConGoto(11, 1);  // outside: ignored
  ConGoto(1, 7);
  ConGoto(0, 1);
  EXPECT_EQ(ConColumn(), 10);
  EXPECT_EQ(ConRow(), 6);
}

TEST_F(ConsoleTest, ClearWindowAndClearEol) {
  ConPutText("xxxxxxxxxxxxxxxxxxxx");
  ConSetWindow(3, 1, 8, 2);
  conAttr = 0x4F;
  ConGoto(3, 1);
  ConClearEol();
  EXPECT_EQ(Cells(1, 1, 10), "xxxx    xx");
  EXPECT_EQ(ConColumn(), 3);
  ConClearWindow();
  EXPECT_EQ(Cells(1, 1, 10), "xx      xx");
  EXPECT_TRUE(AttrsAre(3, 2, 6, 0x4F));
  EXPECT_EQ(ConScreenColumn(), 3);
  EXPECT_EQ(ConScreenRow(), 1);
}

TEST_F(ConsoleTest, ForegroundAndBackgroundRules) {
  conAttr = 0x4F;
  ConSetForeground(2);
  EXPECT_EQ(conAttr, 0x42);
  ConSetForeground(0x1E);  // above 15: low nibble plus blink
  EXPECT_EQ(conAttr, 0xCE);
  ConSetForeground(7);  // blink cleared again
  EXPECT_EQ(conAttr, 0x47);
  ConSetBackground(9);  // only c AND 7
  EXPECT_EQ(conAttr, 0x17);
}

TEST_F(ConsoleTest, ExtendedKeyArrivesAsZeroThenScanCode) {
  term.keys = {'a', kExtendedKey + 0x48};
  EXPECT_TRUE(ConKeyPressed());
  EXPECT_EQ(ConReadKey(), 'a');
  EXPECT_EQ(ConReadKey(), 0);
  EXPECT_TRUE(ConKeyPressed());
  EXPECT_EQ(ConReadKey(), 0x48);
  EXPECT_FALSE(ConKeyPressed());
}

}  // namespace
