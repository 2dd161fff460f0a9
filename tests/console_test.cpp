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

// Text drawn in one call leaves the cells, the cursor and the beeps exactly as
// its characters drawn one by one do: runs across the right edge, controls
// among them, scrolling, in windows of several shapes.
TEST_F(ConsoleTest, PutTextIsPutCharOfEachCharacter) {
  struct Case {
    ConWindowRect win;
    int column, row;
  };
  const Case cases[] = {
      {{1, 1, 80, 25}, 1, 1}, {{1, 1, 80, 25}, 75, 25}, {{5, 3, 30, 8}, 20, 6}, {{10, 10, 10, 12}, 1, 3}};
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    static const char kSome[] = "ab \x07\x08\r\n\x1b\xdb";
    text.push_back(i % 13 == 0 ? kSome[(i / 13) % 9] : static_cast<char>('A' + i % 26));
  }
  for (const Case& c : cases) {
    auto draw = [&](bool whole) {
      ConReset();
      term.beeps = 0;
      for (int i = 0; i < kCellBytes; ++i) ConCellsInPlace()[i] = static_cast<uint8_t>(i * 31);
      ConSetWindow(c.win.left, c.win.top, c.win.right, c.win.bottom);
      ConGoto(c.column, c.row);
      conAttr = 0x1F;
      if (whole)
        ConPutText(TextView(text.data(), text.size()));
      else
        for (char ch : text) ConPutChar(static_cast<uint8_t>(ch));
      return std::string(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes) + "@" +
             std::to_string(ConScreenColumn()) + "," + std::to_string(ConScreenRow()) + " beeps " +
             std::to_string(term.beeps);
    };
    std::string one = draw(false);
    EXPECT_TRUE(draw(true) == one) << "window " << c.win.left << "," << c.win.top;
  }
}

// A console that nobody sees turns the rows of its window instead of moving
// them; whoever reads the cells afterwards finds them where a drawn console
// has them, the cells beside the window included.
TEST_F(ConsoleTest, UnseenConsoleKeepsTheSameCells) {
  struct Case {
    ConWindowRect win;
    int lines;
  } cases[] = {{{1, 1, 80, 25}, 61},
               {{1, 1, 80, 24}, 24},
               {{11, 3, 70, 20}, 40},
               {{5, 7, 5, 9}, 5},
               {{1, 25, 80, 25}, 3}};
  for (const Case& c : cases) {
    auto draw = [&](bool shows) {
      term.shows = shows;
      ConAttachTerminal(&term);
      ConReset();
      for (int i = 0; i < kCellBytes; ++i) ConCellsInPlace()[i] = static_cast<uint8_t>(i * 31);
      ConSetWindow(c.win.left, c.win.top, c.win.right, c.win.bottom);
      std::string seen;
      for (int i = 0; i < c.lines; ++i) {
        conAttr = static_cast<uint8_t>(i);
        ConPutText("line " + IntToStr(i) + " of the text that runs on past the right edge of the window\r\n");
        if (i % 7 == 3) ConClearEol();
        if (i == c.lines / 2) seen += Row(c.win.top) + Row(c.win.bottom);  // a read between the scrolls
      }
      return seen + std::string(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes) + "@" +
             std::to_string(ConScreenColumn()) + "," + std::to_string(ConScreenRow());
    };
    const std::string drawn = draw(true);
    EXPECT_TRUE(draw(false) == drawn) << "window " << c.win.left << "," << c.win.top << " lines " << c.lines;
  }
}

// With no terminal for the visit the cells are not kept, but everything that
// can be asked is as a drawn console has it: the cursor after wraps, scrolls,
// controls and clears, in and beside windows. A terminal attached afterwards
// starts from blank cells, not from stale ones.
TEST_F(ConsoleTest, NoTerminalKeepsTheCursorAndTheWindowButNoCells) {
  const ConWindowRect windows[] = {{1, 1, 80, 25}, {11, 3, 70, 20}, {5, 7, 5, 9}, {1, 25, 80, 25}};
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "word " + std::to_string(i) + (i % 9 == 0 ? "\r\n" : i % 13 == 0 ? "\x08\x08" : "");
  for (const ConWindowRect& w : windows) {
    auto draw = [&](Terminal* t) {
      ConAttachTerminal(t);
      ConReset();
      ConSetWindow(w.left, w.top, w.right, w.bottom);
      conAttr = 0x1E;
      std::string at;
      for (int step = 0; step < 4; ++step) {
        ConPutText(TextView(text.data(), text.size()));
        if (step == 1) ConClearEol();
        if (step == 2) ConClearWindow();
        ConPutChar('x');
        at += std::to_string(ConScreenColumn()) + "," + std::to_string(ConScreenRow()) + " ";
      }
      const ConWindowRect now = ConWindow();
      return at + std::to_string(now.left) + std::to_string(now.top) + std::to_string(now.right) +
             std::to_string(now.bottom) + " " + std::to_string(conAttr);
    };
    const std::string drawn = draw(&term);
    EXPECT_EQ(draw(nullptr), drawn) << "window " << w.left << "," << w.top;
  }
  // Cells drawn before the visit went without a terminal are stale by then.
  ConAttachTerminal(&term);
  ConPutText(TextView(text.data(), text.size()));
  ConAttachTerminal(nullptr);
  ConPutText(TextView(text.data(), text.size()));
  ConAttachTerminal(&term);
  for (int i = 0; i < kCellBytes; i += 2) {
    ASSERT_EQ(ConCellsInPlace()[i], ' ') << "cell " << i / 2;
    ASSERT_EQ(ConCellsInPlace()[i + 1], 0x07) << "cell " << i / 2;
  }
}

}  // namespace
