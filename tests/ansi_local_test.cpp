// DoorWriteAnsi: bytes in; the local cells, cursor and attribute, and the
// caller's bytes out.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

class AnsiTest : public KitTest {
 protected:
  // The base fixture is set up first, then the session is opened, and the attribute last, so each
  // test starts in light grey on black (07h) whatever opening the session left there.
  void SetUp() override {
    KitTest::SetUp();
    OpenSession(38400, EmuAnsi);
    conAttr = 0x07;
  }
  static TextView View(const std::string& s) { return TextView(s.data(), s.size()); }
};

// Cursor moves and text: the cursor starts at (col0, row0).
struct CursorRow {
  const char* name;
  int col0, row0;
  std::string input;
  // Where the cursor must stand afterwards, column first, although the ANSI position sequence
  // gives the row first.
  int col, row;
  std::string drawn;  // the characters expected from (col0, row0) on
};

const CursorRow kCursorRows[] = {
    {"HomeWithoutParameters", 5, 3, "\x1b[H", 1, 1, ""},
    {"RowOnly", 5, 3, "\x1b[5H", 1, 5, ""},
    {"RowZeroMeansRowOne", 5, 3, "\x1b[0;10H", 10, 1, ""},
    {"RowAndColumnWithF", 5, 3, "\x1b[3;7f", 7, 3, ""},
    {"RowZeroAloneStays", 5, 3, "\x1b[0H", 5, 3, ""},
    {"ColumnMissingStays", 5, 3, "\x1b[5;H", 5, 3, ""},
    {"BothMissingStays", 5, 3, "\x1b[;H", 5, 3, ""},
    {"ColumnIsTheWholeRest", 5, 3, "\x1b[2;4;6H", 5, 3, ""},
    {"PositionModulo256", 5, 3, "\x1b[258;259H", 3, 2, ""},
    {"RightByDefaultOne", 1, 1, "\x1b[C", 2, 1, ""},
    {"RightZeroIsOne", 1, 1, "\x1b[0C", 2, 1, ""},
    {"Right79ReachesTheEdge", 1, 1, "\x1b[79C", 80, 1, ""},
    {"Right99StopsAtTheEdge", 1, 1, "\x1b[99C", 80, 1, ""},
    {"CountModulo256", 5, 3, "\x1b[260C", 9, 3, ""},
    {"CountOf256IsOne", 5, 3, "\x1b[256C", 6, 3, ""},
    {"UpStopsAtRowOne", 5, 3, "\x1b[9A", 5, 1, ""},
    {"Down", 5, 3, "\x1b[B", 5, 4, ""},
    {"Left", 5, 3, "\x1b[3D", 2, 3, ""},
    {"SaveAndRestore", 5, 3, "\x1b[s\x1b[10;20Hxy\x1b[u", 5, 3, ""},
    {"SequencesBetweenText", 1, 1, "ab\x1b[2Ccd", 7, 1, "ab  cd"},
    // The scans look at eight bytes at a time: a control among glyphs below
    // 1Ch, or after high bytes, within the same eight; parameter text that
    // runs past eight bytes, or holds high bytes and letters that are no final.
    {"GlyphsBelow1ChBeforeABackspace", 1, 1,
     "ab\x01\x02\x03"
     "de\x08X",
     8, 1,
     "ab\x01\x02\x03"
     "dX"},
    {"HighBytesThenACarriageReturn", 1, 1, "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\rZ", 2, 1,
     "Z\xdb\xdb\xdb\xdb\xdb\xdb"},
    {"ParametersPastEightBytes", 1, 1, "\x1b[;;;;;;;;;;;sab", 3, 1, "ab"},
    {"HighBytesAndLettersInParameters", 1, 1, "\x1b[1\xffzh\xfe;9sok", 3, 1, "ok"},
    // h is not a final: the H of Hello ends the sequence, parameter text "?7h".
    {"PrivateModeRunsOnToTheNextH", 5, 3, "\x1b[?7hHello", 9, 3, "ello"},
    {"UnfinishedSequenceIsText", 5, 3, "\x1b[12", 9, 3, "\x1b[12"},
    {"UnfinishedEmptySequenceIsText", 5, 3, "x\x1b[", 8, 3, "x\x1b["},
    {"LoneEscAtTheEnd", 5, 3, "abc\x1b", 9, 3, "abc\x1b"},
    {"EscWithoutBracketIsAGlyph", 5, 3, "\x1bX", 7, 3, "\x1bX"},
    {"EscBeforeASequence", 5, 3, "\x1b\x1b[Cz", 8, 3, "\x1b z"},
    {"EscInsideParametersIsCollected", 5, 3, "\x1b[1\x1b[m", 5, 3, ""},
    // Parameter text keeps its first 255 characters: the 7 is cut off.
    {"ParameterTextIsCutAt255", 1, 1, "\x1b[" + std::string(254, ' ') + "57C", 6, 1, ""},
};

// GoogleTest finds this by argument lookup when it prints a parameter. Giving the name alone keeps
// escape bytes out of the test output.
void PrintTo(const CursorRow& r, std::ostream* os) { *os << r.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second test base
// beside the one AnsiTest already has.
class AnsiCursorTest : public AnsiTest, public ::testing::WithParamInterface<CursorRow> {};

TEST_P(AnsiCursorTest, DrawsLocallyAndSendsTheBytesUnchanged) {
  const CursorRow& r = GetParam();
  ConGoto(r.col0, r.row0);
  DoorWriteAnsi(View(r.input), 0);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(ConColumn(), r.col);
  EXPECT_EQ(ConRow(), r.row);
  // An empty drawn asks for more than no comparison: the whole starting row must still be blank.
  if (!r.drawn.empty()) {
    EXPECT_EQ(Cells(r.col0, r.row0, static_cast<int>(r.drawn.size())), r.drawn);
  } else {
    EXPECT_EQ(Row(r.row0), std::string(80, ' '));  // nothing drawn
  }
  // The caller's terminal interprets the codes itself, so the bytes must arrive as they came in,
  // unfinished sequences included.
  EXPECT_EQ(line.sent, r.input);
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, AnsiCursorTest, ::testing::ValuesIn(kCursorRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Colours: the attribute and flags before, the text, the attribute and flags after.
struct ColourRow {
  const char* name;
  uint8_t attr0;
  // The flags are kept apart from the attribute byte, so a row can start with a pair that
  // disagrees.
  bool bold0, blink0;
  std::string input;
  uint8_t attr;
  bool bold, blink;
};

// The attribute holds the foreground in bits 0 to 2, bold in bit 3, the background in bits 4 to 6
// and blink in bit 7. Colour numbers change on the way: 31 is red, 4, and 44 is blue, 1, which
// gives 14h; with blink it is 94h. 287 less 256 is 31 again. In TooLargeIsZero the 31 takes effect
// first, then the number read as 0 resets to 07h. In the last row 07h less 8 wraps to FFh; the
// upper half F0h stays, and green 2 and bold 8 make FAh.
const ColourRow kColourRows[] = {
    {"ResetBoldYellow", 0x07, false, false, "\x1b[0;1;33m", 0x0E, true, false},
    {"ResetBoldOnLightGrey", 0x07, false, false, "\x1b[0;1;47m", 0x7F, true, false},
    {"BlinkThenReset", 0x07, false, false, "\x1b[5m\x1b[0m", 0x07, false, false},
    {"BlinkSetsBitSeven", 0x07, false, false, "\x1b[5m", 0x87, false, true},
    {"Reverse", 0x07, false, false, "\x1b[7m", 0x70, false, false},
    {"ReverseClearsBoldAndBlink", 0x8F, true, true, "\x1b[7m", 0x70, false, false},
    {"Hidden", 0x1E, false, false, "\x1b[8m", 0x00, false, false},
    {"EmptyParameterResets", 0x1F, true, false, "\x1b[m", 0x07, false, false},
    {"EmptyPieceIsZero", 0x1E, false, false, "\x1b[;1m", 0x0F, true, false},
    {"UnderlineIsRed", 0x17, false, false, "\x1b[4m", 0x14, false, false},
    {"ForeAndBack", 0x07, false, false, "\x1b[31;44m", 0x14, false, false},
    {"AllForegrounds", 0x07, false, false, "\x1b[30m\x1b[36m", 0x03, false, false},
    {"BackKeepsBold", 0x0F, true, false, "\x1b[42m", 0x2F, true, false},
    {"ColourModulo256", 0x07, false, false, "\x1b[287m", 0x04, false, false},
    // Numbers are read as StrToInt reads them: spaces, a sign, hex, leading zeros.
    {"SignSpaceAndHex", 0x07, false, false, "\x1b[+31; 44;$5m", 0x94, false, true},
    {"TenDigitsAreStillANumber", 0x07, false, false, "\x1b[0000000032m", 0x02, false, false},
    {"TooLargeIsZero", 0x07, false, false, "\x1b[31;99999999999m", 0x07, false, false},
    {"UnknownCodeDoesNothing", 0x1E, false, false, "\x1b[2;22;38;99m", 0x1E, false, false},
    // The flags are trusted as they stand: 07h less the bold bit wraps to FFh.
    {"StaleBoldWrapsInEightBits", 0x07, true, false, "\x1b[32m", 0xFA, true, false},
};

void PrintTo(const ColourRow& r, std::ostream* os) { *os << r.name; }

class AnsiColourTest : public AnsiTest, public ::testing::WithParamInterface<ColourRow> {};

TEST_P(AnsiColourTest, SetsConAttrAndFlags) {
  const ColourRow& r = GetParam();
  // Attribute and flags are set separately and after SetUp, so each row controls all three inputs.
  conAttr = r.attr0;
  SessionState.ansiBold = r.bold0;
  SessionState.ansiBlink = r.blink0;
  // The added x proves that the new attribute is used for the next character, not merely stored.
  DoorWriteAnsi(View(r.input + "x"), 0);
  EXPECT_EQ(conAttr, r.attr);
  EXPECT_EQ(SessionState.ansiBold, r.bold);
  EXPECT_EQ(SessionState.ansiBlink, r.blink);
  EXPECT_EQ(ConCharAt(1, 1), 'x');
  EXPECT_EQ(ConAttrAt(1, 1), r.attr);
  EXPECT_EQ(line.sent, r.input + "x");
}

INSTANTIATE_TEST_SUITE_P(Rows, AnsiColourTest, ::testing::ValuesIn(kColourRows),
                         [](const auto& row) { return std::string(row.param.name); });

// The outcome of a short colour sequence is remembered for the state it met:
// met again, in its own state or after others in theirs, it gives the same.
TEST_F(AnsiTest, ColoursMetAgainGiveTheSameOutcome) {
  std::vector<ColourRow> rows(std::begin(kColourRows), std::end(kColourRows));
  // The same text and flags on two attributes.
  rows.push_back({"BackOnWhite", 0x0F, false, false, "\x1b[42m", 0x2F, false, false});
  rows.push_back({"BackOnGrey", 0x07, false, false, "\x1b[42m", 0x27, false, false});
  for (int pass = 0; pass < 2; ++pass) {
    for (const ColourRow& r : rows) {
      conAttr = r.attr0;
      SessionState.ansiBold = r.bold0;
      SessionState.ansiBlink = r.blink0;
      DoorWriteAnsi(View(r.input), 0);
      EXPECT_EQ(conAttr, r.attr) << r.name << " pass " << pass;
      EXPECT_EQ(SessionState.ansiBold, r.bold) << r.name << " pass " << pass;
      EXPECT_EQ(SessionState.ansiBlink, r.blink) << r.name << " pass " << pass;
    }
  }
}

TEST_F(AnsiTest, EveryClearScreenFormClearsTheWholeWindow) {
  // The number makes no difference here: the forms that elsewhere clear part of the screen must
  // clear it whole and send the cursor home.
  for (const char* seq : {"\x1b[2J", "\x1b[J", "\x1b[1J", "\x1b[0J"}) {
    ConGoto(1, 1);
    DoorWriteAnsi("top", 0);
    ConGoto(30, 12);
    DoorWriteAnsi("middle", 0);
    // A colour different from the text's shows that the blanks take the current attribute.
    conAttr = 0x1F;
    DoorWriteAnsi(seq, 0);
    EXPECT_EQ(Row(1), std::string(80, ' ')) << seq;
    EXPECT_EQ(Row(12), std::string(80, ' ')) << seq;
    EXPECT_TRUE(AttrsAre(1, 12, 80, 0x1F)) << seq;
    EXPECT_EQ(ConColumn(), 1);
    EXPECT_EQ(ConRow(), 1);
    // Back to grey, so the next pass draws text whose attribute differs from the 1Fh expected
    // after clearing.
    conAttr = 0x07;
  }
}

TEST_F(AnsiTest, EveryClearLineFormClearsToTheEndOfTheLine) {
  // 1K and 2K must not touch what is left of the cursor either: from column 4 on the cells go
  // blank, abc stays, and the cursor does not move.
  for (const char* seq : {"\x1b[K", "\x1b[0K", "\x1b[1K", "\x1b[2K"}) {
    ConGoto(1, 4);
    DoorWriteAnsi("abcdefgh", 0);
    ConGoto(4, 4);
    DoorWriteAnsi(seq, 0);
    EXPECT_EQ(Cells(1, 4, 9), "abc      ") << seq;
    EXPECT_EQ(ConColumn(), 4);
  }
}

TEST_F(AnsiTest, BellIsDrawnWhateverLocalBellSays) {
  SessionState.localBell = false;
  DoorWriteAnsi("a\ab", 0);
  // The bell sounds once and takes no cell, so b follows a directly in column 2.
  EXPECT_EQ(term.beeps, 1);
  EXPECT_EQ(Cells(1, 1, 2), "ab");
}

TEST_F(AnsiTest, LineEndsFollowOnBothSides) {
  SessionState.lineCount = 1;
  // The second argument is the number of line ends. Two of them take the cursor from row 1 to row
  // 3, send two CR LF pairs and raise lineCount from 1 to 3.
  DoorWriteAnsi("\x1b[1mab", 2);
  EXPECT_EQ(Cells(1, 1, 2), "ab");
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), 3);
  EXPECT_EQ(line.sent, "\x1b[1mab\r\n\r\n");
  EXPECT_EQ(SessionState.lineCount, 3);

  line.sent.clear();
  // A negative count adds no line end: c goes out alone and the cursor stays in row 3.
  DoorWriteAnsi("c", -1);
  EXPECT_EQ(line.sent, "c");
  EXPECT_EQ(ConRow(), 3);
}

TEST_F(AnsiTest, WithoutLocalOutputOnlyTheCallerGetsIt) {
  SessionState.localOutput = false;
  // The clear, the move, the text and the line end would each show locally, so an untouched cursor
  // and row 5 prove that the local side was skipped.
  DoorWriteAnsi("\x1b[2J\x1b[5;5Hhi", 1);
  EXPECT_EQ(line.sent, "\x1b[2J\x1b[5;5Hhi\r\n");
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), 1);
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(conAttr, 0x07);
}

TEST_F(AnsiTest, WrongEmulationWritesNothing) {
  for (uint8_t emu : {EmuTty, EmuAvatar}) {
    SessionState.emulation = emu;
    DoorWriteAnsi("x\x1b[2J", 1);
    EXPECT_EQ(SessionState.lastError, ErrEmulation);
  }
  SessionState.emulation = 3;  // an unknown emulation: silently nothing
  // lastError still holds ErrEmulation from the loop, so finding ErrNone shows that this call
  // resets it.
  DoorWriteAnsi("x", 1);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  // sent is not cleared in between, so this covers all three calls.
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(ConCharAt(1, 1), ' ');
  EXPECT_EQ(ConColumn(), 1);
}

TEST_F(AnsiTest, ClosedSessionWritesNothing) {
  // The emulation is still right for the call, so the closed session alone accounts for the error.
  SessionState.sessionOpen = false;
  DoorWriteAnsi("x", 1);
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(ConCharAt(1, 1), ' ');
}

// DoorSetColor leaves ansiBold alone, so the next colour sequence takes conAttr
// apart with the flag it finds.
TEST_F(AnsiTest, ColourSequencesAfterDoorSetColor) {
  struct Case {
    const char* seq;
    uint8_t attr;
  };
  // Colour 15 is 0Fh with the bold flag off. 31 alone replaces the foreground and loses the
  // brightness: 04h. 1 adds 8 to 0Fh, giving 17h. With 1;31 that 17h then loses the 8 again, takes
  // red 4 and gets bold back: 0Ch.
  for (Case c : {Case{"\x1b[31m", 0x04}, Case{"\x1b[1;31m", 0x0C}, Case{"\x1b[1m", 0x17}}) {
    // The case with 1;31 leaves the flag set, so it is cleared before each pass.
    SessionState.ansiBold = false;
    DoorSetColor(15);
    DoorWriteAnsi(c.seq, 0);
    // One byte further on skips the ESC, so a failure message does not carry a live sequence.
    EXPECT_EQ(conAttr, c.attr) << c.seq + 1;
  }
}

// The caller's line, when the first byte goes out, sees a finished local picture.
class WatchingLine : public FakeLine {
 public:
  std::string screenAtFirstByte;
  void Transmit(int port, uint8_t ch) override {
    // sent stays empty until the base class records a byte, so the picture is taken once and must
    // be taken before the call below. Five cells cover the text of the test.
    if (sent.empty())
      for (int c = 1; c <= 5; ++c) screenAtFirstByte.push_back(static_cast<char>(ConCharAt(c, 1)));
    FakeLine::Transmit(port, ch);
  }
};

TEST_F(AnsiTest, WholeTextIsDrawnBeforeAnythingIsSent) {
  WatchingLine watch;
  FossilAttach(&watch);
  DoorWriteAnsi("ab\x1b[Ccd", 0);
  // The blank in column 3 is the one the cursor move skipped. Had sending begun earlier, cd would
  // be missing.
  EXPECT_EQ(watch.screenAtFirstByte, "ab cd");
  EXPECT_EQ(watch.sent, "ab\x1b[Ccd");
  // watch ends with this test, so the fixture's line is attached again first. The checks above are
  // EXPECTs, which let a failing test still get here.
  FossilAttach(&line);
}

}  // namespace

namespace {

// With no terminal for the visit, glyph runs between colour sequences move
// the cursor in one go: whatever reads or moves the cursor next (a sequence,
// a control, an ESC that starts none, a sequence cut off by the end) finds it
// where a drawn console has it, in and beside windows, across wraps and
// scrolls.
TEST_F(AnsiTest, NoTerminalLeavesTheCursorAsADrawnConsoleDoes) {
  const ConWindowRect windows[] = {{1, 1, 80, 25}, {11, 3, 70, 20}, {5, 24, 9, 25}};
  const char* const acts[] = {"\x1b[s", "\x1b[3C", "\x1b[2D", "\x1b[A", "\x1b[5;5H", "\x1b[K", "\x1b[J",
                              "\r",     "\x08",    "\n",      "\x07",   "\x1bX",     "\x1b",   "\x1b[1;3"};
  std::string runs;
  for (int i = 0; i < 9; ++i) runs += "\x1b[0;1;31mHello \x1b[36mthere\x1b[m ";
  for (const ConWindowRect& w : windows) {
    for (const char* act : acts) {
      auto draw = [&](Terminal* t) {
        ConAttachTerminal(t);
        ConReset();
        ConSetWindow(w.left, w.top, w.right, w.bottom);
        conAttr = 0x07;
        SessionState.ansiBold = SessionState.ansiBlink = false;
        const std::string text = runs + act;
        DoorWriteAnsi(View(text), 0);
        std::string at = std::to_string(ConScreenColumn()) + "," + std::to_string(ConScreenRow()) + " " +
                         std::to_string(SessionState.savedX) + "," + std::to_string(SessionState.savedY) +
                         " " + std::to_string(conAttr);
        DoorWriteAnsi(View(runs), 0);  // and after the next line's runs
        return at + " " + std::to_string(ConScreenColumn()) + "," + std::to_string(ConScreenRow());
      };
      const std::string drawn = draw(&term);
      EXPECT_EQ(draw(nullptr), drawn)
          << "window " << w.left << "," << w.top << " act " << testing::PrintToString(std::string(act));
    }
  }
  ConAttachTerminal(&term);
}

}  // namespace
