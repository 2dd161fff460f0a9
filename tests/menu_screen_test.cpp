// The menu screen and the menu text writer.
#include <string>

#include "door/door.h"
#include "kit_fixture.h"
#include "screen_golden.h"

namespace {

class MenuScreenTest : public KitTest {};

TEST_F(MenuScreenTest, WriteMenuTextSetsAColourBeforeEveryCharacter) {
  OpenSession(2400);
  WriteMenuText(TextView("Ab.", 3));
  // A in cyan (3), b in white (15), the full stop in white again: set twice.
  EXPECT_EQ(line.sent, "\x1B[0;36;40mA\x1B[1;37;40mb\x1B[40m.");
  EXPECT_EQ(Cells(1, 1, 3), "Ab.");
  EXPECT_EQ(ConAttrAt(1, 1), 3);
  EXPECT_EQ(ConAttrAt(2, 1), 15);
  EXPECT_EQ(ConAttrAt(3, 1), 15);
}

TEST_F(MenuScreenTest, WriteMenuTextColourClasses) {
  OpenSession();
  struct Case {
    uint8_t ch;
    uint8_t colour;
  } cases[] = {
      {'.', 15}, {0xF9, 15}, {0xFA, 15}, {0xFE, 7},  {0xC4, 8},  {0x01, 4}, {' ', 4},
      {'0', 4},  {'@', 4},   {'A', 3},   {'Z', 3},   {'[', 13},  {'`', 13}, {'a', 15},
      {'z', 15}, {'{', 13},  {0x7F, 13}, {0xFF, 13}, {0xDB, 13}, {'-', 4},
  };
  for (const Case& c : cases) {
    ConGoto(1, 1);
    conAttr = 0x70;
    const char ch = static_cast<char>(c.ch);
    WriteMenuText(TextView(&ch, 1));
    EXPECT_EQ(conAttr, c.colour) << "character " << int(c.ch);
  }
}

TEST_F(MenuScreenTest, WriteMenuTextSkipsNulAndEmptyTextSendsNothing) {
  OpenSession(2400);
  WriteMenuText(TextView("", 0));
  EXPECT_EQ(line.sent, "");
  WriteMenuText(TextView("\0A\0", 3));
  EXPECT_EQ(line.sent, "\x1B[0;36;40mA");
  EXPECT_EQ(ConColumn(), 2);
}

class DrawMenuScreenTest : public KitTest {
 protected:
  void Draw(const char* bbs) {
    OpenSession(2400);
    SessionState.bbsName = bbs;
    DoorClrScr();
    DoorSetColor(15);
    DrawMenuScreen();
  }
};

TEST_F(DrawMenuScreenTest, ItemsAndBoxAtTheirColumns) {
  Draw("The Nest");
  EXPECT_EQ(Cells(24, 10, 33), "\xC4\xFE R \xFE\xC4  Read The Current Message");
  EXPECT_EQ(Cells(24, 11, 28), "\xC4\xFE E \xFE\xC4  Enter A New Message");
  EXPECT_EQ(Cells(24, 12, 30), "\xC4\xFE Q \xFE\xC4  Quit Back To The Nest");
  EXPECT_EQ(Cells(24, 14, 7), "\xC4\xFE   \xFE\xC4");
  EXPECT_EQ(ConColumn(), 27);
  EXPECT_EQ(ConRow(), 14);
  // The key letters in cyan, the frames dark grey and light grey, small letters white.
  EXPECT_EQ(ConAttrAt(27, 10), 3);
  EXPECT_EQ(ConAttrAt(24, 10), 8);
  EXPECT_EQ(ConAttrAt(25, 10), 7);
  EXPECT_EQ(ConAttrAt(34, 10), 15);
  EXPECT_EQ(ConAttrAt(26, 10), 4);
  // Item rows replace the star rows only as far as they reach.
  EXPECT_EQ(ConCharAt(65, 12), 0xF9);
  EXPECT_EQ(ConCharAt(2, 10), 0xFA);
  EXPECT_EQ(ConCharAt(9, 10), 0xF9);
  EXPECT_EQ(ConCharAt(1, 10), ' ');
  EXPECT_EQ(ConCharAt(4, 11), '.');
  EXPECT_EQ(ConCharAt(8, 14), 0xF9);
  EXPECT_EQ(ConCharAt(19, 12), 0xFA);
}

// The star rows, the banner and a short BBS name, cell by cell.
TEST_F(DrawMenuScreenTest, GoldenStarRowsAndBanner) {
  Draw("X");
  EXPECT_TRUE(ScreenIsGolden("menu-short-name", ConsoleCells()));
}

TEST_F(DrawMenuScreenTest, LongBbsNameFillsTheQuitRow) {
  Draw("Thirty-Five Characters Long BBS Nam");
  ASSERT_EQ(SessionState.bbsName.size(), 35u);
  EXPECT_EQ(Cells(46, 12, 35), "Thirty-Five Characters Long BBS Nam");
}

TEST_F(DrawMenuScreenTest, StarRowsTakeTheColourLastSet) {
  OpenSession(2400);
  SessionState.bbsName = "X";
  DoorClrScr();
  DoorSetColor(7);  // as after a shown message whose last code was ESC[0m
  DrawMenuScreen();
  EXPECT_EQ(ConAttrAt(1, 1), 7);
  EXPECT_EQ(ConAttrAt(13, 2), 7);
  EXPECT_EQ(ConAttrAt(18, 4), 7);
  EXPECT_EQ(ConAttrAt(1, 5), 7);
}

TEST_F(DrawMenuScreenTest, CallerReceivesTheSamePictureAsTheConsole) {
  Draw("The Nest");
  // The star rows go out as plain text with CR LF; the cursor ends in the box.
  EXPECT_EQ(line.sent.substr(0, 11), std::string("\x1B[2J\x1B[H") + "\x1B[1;");
  EXPECT_NE(line.sent.find("\xF9\r\n            .                        .    "), std::string::npos);
  EXPECT_EQ(line.sent.substr(line.sent.size() - 8), "\x1B[14;27H");
}

}  // namespace

#include "door/screen_text.h"

namespace {

class TitleScreenTest : public KitTest {};

TEST_F(TitleScreenTest, GoldenTwentyOneRows) {
  OpenSession(2400);
  ShowTitleScreen();
  EXPECT_TRUE(ScreenIsGolden("title-remote", ConsoleCells()));
  // The plate ends at column 61; the gap after it is not grey.
  EXPECT_EQ(ConAttrAt(61, 15), 0x7F);
  EXPECT_EQ(ConAttrAt(62, 15), 15);
  // The caller gets the rows as written: black background and a clear first,
  // gaps as cursor-forward sequences, one CR LF after each row, plain at the end.
  EXPECT_EQ(line.sent.rfind("\x1B[40m\x1B[2J\x1B[H\x1B[0;1m.\x1B[57C\xFA\r\n", 0), 0u);
  EXPECT_NE(line.sent.find("\x1B[23C\xF9\x1B[0m\r\n"), std::string::npos);
  // A short gap after the plate is written in the colour of what follows it.
  EXPECT_NE(line.sent.find("\xB0\xB0\xB0\x1B[0;1m \xFA\r\n"), std::string::npos);
  EXPECT_EQ(SessionState.lineCount, 1 + 21);
  EXPECT_EQ(ConRow(), 22);
}

}  // namespace
