// DoorWriteAvatar: bytes in; the local cells, cursor and attribute, and the
// caller's bytes out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kit_fixture.h"

namespace {

class AvatarTest : public KitTest {
 protected:
  // The session is opened for AVATAR, since DoorWriteAvatar refuses others, and the attribute is
  // set last so that tests start from 07h.
  void SetUp() override {
    KitTest::SetUp();
    OpenSession(38400, EmuAvatar);
    conAttr = 0x07;
  }
  // Passing the length keeps zero bytes in the text, which some rows use as a count or a
  // coordinate.
  static TextView View(const std::string& s) { return TextView(s.data(), s.size()); }
};

// The cursor starts at (5, 3) in attribute attr0.
struct AvatarRow {
  const char* name;
  uint8_t attr0;
  std::string input;
  int col, row;
  uint8_t attr;
  std::string drawn;  // the characters expected from (5, 3) on; empty: row 3 stays blank
};

using namespace std::string_literals;

// A literal is split before A because A is a hex digit and would join the escape; the s suffix
// keeps a zero byte from ending the string. In ClearToEndOfLine abc leaves the cursor at 8, two
// moves left bring it to 6, and the clear leaves only the a. In RepeatOfAControlCharacter two
// backspaces go from 7 back to 5 without erasing xy. Blink turns 1Eh into 9Eh by adding 80h, and a
// second time changes nothing.
const AvatarRow kRows[] = {
    {"RepeatDrawsTheCharacter", 0x07,
     "\x19"
     "A\x05",
     10, 3, 0x07, "AAAAA"},
    {"RepeatZeroDrawsNothing", 0x07,
     "\x19"
     "A\x00"s,
     5, 3, 0x07, ""},
    {"RepeatOfAControlCharacter", 0x07, "xy\x19\x08\x02", 5, 3, 0x07, "xy"},
    {"PositionRowComesFirst", 0x07, "\x16\x08\x05\x0a", 10, 5, 0x07, ""},
    {"PositionOutsideTheWindowIsIgnored", 0x07, "\x16\x08\x00\x0a"s, 5, 3, 0x07, ""},
    {"UnknownCommandIsTwoGlyphs", 0x07, "\x16\x09", 7, 3, 0x07, "\x16\x09"},
    {"SetAttributeTakesAllEightBits", 0x07, "\x16\x01\x9ex", 6, 3, 0x9E, "x"},
    {"BlinkAddsBitSeven", 0x1E, "\x16\x02", 5, 3, 0x9E, ""},
    {"BlinkKeepsBitSeven", 0x9E, "\x16\x02", 5, 3, 0x9E, ""},
    {"Up", 0x07, "\x16\x03", 5, 2, 0x07, ""},
    {"Down", 0x07, "\x16\x04", 5, 4, 0x07, ""},
    {"Left", 0x07, "\x16\x05", 4, 3, 0x07, ""},
    {"Right", 0x07, "\x16\x06", 6, 3, 0x07, ""},
    {"ClearToEndOfLine", 0x07, "abc\x16\x05\x16\x05\x16\x07", 6, 3, 0x07, "a  "},
    {"ClearScreenSetsCyan", 0x07, "zz\x0c", 1, 1, 0x03, ""},
    {"AnsiIsPlainText", 0x07, "\x1b[2J", 9, 3, 0x07, "\x1b[2J"},
    // Codes cut off by the end of the text show nothing and change nothing.
    {"CutOffCommand", 0x07, "x\x16", 6, 3, 0x07, "x"},
    {"CutOffAttribute", 0x07, "x\x16\x01", 6, 3, 0x07, "x"},
    {"CutOffPosition", 0x07, "x\x16\x08\x05", 6, 3, 0x07, "x"},
    {"CutOffRepeatCount", 0x07,
     "x\x19"
     "A",
     6, 3, 0x07, "x"},
    {"CutOffRepeat", 0x07, "x\x19", 6, 3, 0x07, "x"},
};

// Prints the name in place of the control bytes when GoogleTest shows the parameter.
void PrintTo(const AvatarRow& r, std::ostream* os) { *os << r.name; }

class AvatarRowTest : public AvatarTest, public ::testing::WithParamInterface<AvatarRow> {};

TEST_P(AvatarRowTest, DrawsLocallyAndSendsTheBytesUnchanged) {
  const AvatarRow& r = GetParam();
  ConGoto(5, 3);
  conAttr = r.attr0;
  DoorWriteAvatar(View(r.input), 0);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(ConColumn(), r.col);
  EXPECT_EQ(ConRow(), r.row);
  EXPECT_EQ(conAttr, r.attr);
  // Row 3 is the starting row, so it must be blank even where the cursor has moved elsewhere.
  if (r.drawn.empty())
    EXPECT_EQ(Row(3), std::string(80, ' '));
  else
    EXPECT_EQ(Cells(5, 3, static_cast<int>(r.drawn.size())), r.drawn);
  // Codes that are cut off or ignored locally still go to the caller in full.
  EXPECT_EQ(line.sent, r.input);
}

// Row names end up in test names, so they need to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, AvatarRowTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AvatarTest, BlinkCodeSetsTheFlag) {
  DoorWriteAvatar("\x16\x02", 0);
  // The AVATAR code sets the same session flag that ANSI colour sequences use.
  EXPECT_TRUE(SessionState.ansiBlink);
}

TEST_F(AvatarTest, BellIsDrawnWhateverLocalBellSays) {
  SessionState.localBell = false;
  DoorWriteAvatar("a\ab", 0);
  EXPECT_EQ(term.beeps, 1);
  EXPECT_EQ(Cells(1, 1, 2), "ab");
}

TEST_F(AvatarTest, ClearScreenBlanksInCyan) {
  ConGoto(10, 10);
  DoorWriteAvatar("text\x0c", 0);
  EXPECT_EQ(Row(10), std::string(80, ' '));
  // The whole row must be in 03h, not just the cells the text had covered, although drawing
  // started in 07h.
  EXPECT_TRUE(AttrsAre(1, 10, 80, 0x03));
}

TEST_F(AvatarTest, LineEndsFollowOnBothSides) {
  SessionState.lineCount = 1;
  // A dash repeated 3 times, then two line ends: the cursor goes from row 1 to row 3 and lineCount
  // from 1 to 3. The caller gets the repeat code itself, not three dashes.
  DoorWriteAvatar("\x19-\x03", 2);
  EXPECT_EQ(Cells(1, 1, 4), "--- ");
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), 3);
  EXPECT_EQ(line.sent, "\x19-\x03\r\n\r\n");
  EXPECT_EQ(SessionState.lineCount, 3);
}

TEST_F(AvatarTest, WithoutLocalOutputOnlyTheCallerGetsIt) {
  SessionState.localOutput = false;
  // Clear, position and text would change cursor, row 5 and attribute, so each check below would
  // notice a local write.
  DoorWriteAvatar("\x0c\x16\x08\x05\x05hi", 1);
  EXPECT_EQ(line.sent, "\x0c\x16\x08\x05\x05hi\r\n");
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), 1);
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(conAttr, 0x07);
}

TEST_F(AvatarTest, WrongEmulationWritesNothing) {
  // Emulation 3 is an error here, while DoorWriteAnsi passes over it silently. The braces give the
  // list elements one type, which the deduced list needs.
  for (uint8_t emu : {uint8_t{EmuTty}, uint8_t{EmuAnsi}, uint8_t{3}}) {
    SessionState.emulation = emu;
    DoorWriteAvatar("x\x0c", 1);
    // Printed as an int, since a uint8_t would come out as a character.
    EXPECT_EQ(SessionState.lastError, ErrEmulation) << int{emu};
  }
  SessionState.emulation = 4;  // beyond the known values: silently nothing
  DoorWriteAvatar("x", 1);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(ConCharAt(1, 1), ' ');
  // Still 07h: the clear screen code in the refused texts would have set cyan.
  EXPECT_EQ(conAttr, 0x07);
}

}  // namespace
