// Output and screen control: the bytes the caller receives, what
// the local console shows, and lastError.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

// Tests call Remote for a caller's session, or OpenSession with baud 0 for a local one, and then
// compare line.sent with the screen cells. Starting at 3,4 rather than 1,1 lets a test tell a
// cursor that was left alone from one sent home.
class OutputTest : public KitTest {
 protected:
  // A remote session in the given emulation, cursor at 3,4 of the window.
  void Remote(uint8_t emulation) {
    OpenSession(2400, emulation);
    ConGoto(3, 4);
  }
};

struct BytesCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only letters
  // and digits.
  const char* name;
  uint8_t emulation;
  // Held as a callable so that it runs after Remote has opened the session, not while the table is
  // being built.
  std::function<void()> op;
  std::string sent;
  uint8_t error;
};

class OutputBytesTest : public OutputTest, public ::testing::WithParamInterface<BytesCase> {};

// Compares everything on the line, so the rows that expect "" also prove that opening the session
// sends nothing itself.
TEST_P(OutputBytesTest, SendsExactly) {
  const BytesCase& c = GetParam();
  Remote(c.emulation);
  c.op();
  EXPECT_EQ(line.sent, c.sent);
  EXPECT_EQ(SessionState.lastError, c.error);
}

// Backspacing 100 needs 300 bytes (100 back, 100 blanks, 100 back), but the output stops at 255,
// which leaves room for just 55 of the last hundred.
const std::string kBs100 = std::string(100, '\b') + std::string(100, ' ') + std::string(55, '\b');

// A zero or negative count sends no line ends and no backspaces, yet the text of DoorWriteLn still
// goes out.
INSTANTIATE_TEST_SUITE_P(
    Operations, OutputBytesTest,
    ::testing::Values(
        BytesCase{"WriteText", EmuAnsi, [] { DoorWrite("Hi\x07!"); }, "Hi\x07!", ErrNone},
        BytesCase{"WriteEmpty", EmuAnsi, [] { DoorWrite(""); }, "", ErrNone},
        BytesCase{"WriteLnTwo", EmuTty, [] { DoorWriteLn("ab", 2); }, "ab\r\n\r\n", ErrNone},
        BytesCase{"WriteLnZero", EmuTty, [] { DoorWriteLn("ab", 0); }, "ab", ErrNone},
        BytesCase{"WriteLnNegative", EmuTty, [] { DoorWriteLn("ab", -3); }, "ab", ErrNone},
        BytesCase{"RemoteWriteLn", EmuAnsi, [] { DoorRemoteWriteLn("x", 1); }, "x\r\n", ErrNone},
        BytesCase{"Backspace3", EmuTty, [] { DoorBackspace(3); }, "\b\b\b   \b\b\b", ErrNone},
        BytesCase{"Backspace100", EmuTty, [] { DoorBackspace(100); }, kBs100, ErrNone},
        BytesCase{"Backspace0", EmuTty, [] { DoorBackspace(0); }, "", ErrNone},
        BytesCase{"BackspaceNegative", EmuTty, [] { DoorBackspace(-2); }, "", ErrNone},
        BytesCase{"MoveCursorSendsNothing", EmuAnsi, [] { DoorMoveCursor(2, 'R'); }, "", ErrNone}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OutputTest, EachCharacterReachesTheConsoleBeforeTheLine) {
  struct OrderLine : FakeLine {
    std::vector<int> columns;
    void Transmit(int port, uint8_t ch) override {
      // Sampled before the byte is passed on: 'a' written at column 1 has already moved the
      // console to 2, hence 2, 3, 4.
      columns.push_back(ConColumn());
      FakeLine::Transmit(port, ch);
    }
  } order;
  Remote(EmuAnsi);
  FossilAttach(&order);
  ConGoto(1, 1);
  DoorWrite("abc");
  EXPECT_EQ(order.columns, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(Cells(1, 1, 3), "abc");
}

TEST_F(OutputTest, BellReachesTheConsoleOnlyWithLocalBell) {
  OpenSession(0, EmuAnsi);
  DoorWrite("\x07");
  EXPECT_EQ(term.beeps, 1);
  Remote(EmuAnsi);  // a remote session clears localBell
  // The literal is split because a hex escape takes in every hex digit after it: "\x07b" would be
  // one character.
  DoorWrite(
      "a\x07"
      "b");
  EXPECT_EQ(term.beeps, 1);
  EXPECT_EQ(line.sent,
            "a\x07"
            "b");
  // The bell takes no cell: 'b' stands right after 'a'.
  EXPECT_EQ(Cells(3, 4, 3), "ab ");
}

TEST_F(OutputTest, NothingIsSentInALocalSessionOrWithRemoteOutputOff) {
  OpenSession(0, EmuAnsi);
  DoorWriteLn("local", 1);
  DoorClrScr();
  EXPECT_EQ(line.sent, "");
  Remote(EmuAnsi);
  SessionState.remoteOutput = false;
  DoorWriteLn("hidden", 1);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(Cells(3, 4, 6), "hidden");
}

// The count starts at 1 and takes the argument as it is, negative too: 1 + 2 = 3, then 3 - 5 = -2.
// 32767 + 1 wraps to -32768, and clearing the screen sets it back to 1.
TEST_F(OutputTest, LineCountInSixteenBits) {
  OpenSession();
  DoorWriteLn("", 2);
  EXPECT_EQ(SessionState.lineCount, 3);
  DoorWriteLn("", -5);
  EXPECT_EQ(SessionState.lineCount, -2);
  SessionState.lineCount = 32767;
  DoorWriteLn("", 1);
  EXPECT_EQ(SessionState.lineCount, -32768);
  DoorClrScr();
  EXPECT_EQ(SessionState.lineCount, 1);
}

TEST_F(OutputTest, RemoteWriteLeavesTheConsoleAlone) {
  Remote(EmuAnsi);
  // Both starting values are tried, since the call must leave localOutput as it found it, not
  // merely switched on.
  for (bool local : {true, false}) {
    SessionState.localOutput = local;
    DoorRemoteWriteLn("xyz", 2);
    EXPECT_EQ(SessionState.localOutput, local);
  }
  EXPECT_EQ(Cells(1, 4, 10), "          ");
  EXPECT_EQ(ConColumn(), 3);
  EXPECT_EQ(ConRow(), 4);
  EXPECT_EQ(line.sent, "xyz\r\n\r\nxyz\r\n\r\n");
}

TEST_F(OutputTest, ClearScreenClearsTheLocalWindowInEveryEmulation) {
  for (uint8_t emulation : {0, 1, 2, 3}) {
    Remote(emulation);
    DoorWrite("junk");
    // Set after the junk is written, so the check shows that clearing fills the window with the
    // current attribute.
    conAttr = 0x1E;
    DoorClrScr();
    EXPECT_EQ(Row(4), std::string(80, ' ')) << int{emulation};
    EXPECT_TRUE(AttrsAre(1, 23, 80, 0x1E)) << int{emulation};
    EXPECT_EQ(ConColumn(), 1);
    EXPECT_EQ(ConRow(), 1);
    EXPECT_EQ(ConCharAt(1, 25), ' ');  // the bar is outside the window
    EXPECT_EQ(ConAttrAt(1, 25), 0x1B);
  }
}

TEST_F(OutputTest, ClearToEndOfLineLocally) {
  for (uint8_t emulation : {0, 1, 2, 3}) {
    Remote(emulation);
    ConGoto(1, 4);
    DoorWrite("abcdef");
    ConGoto(3, 4);
    DoorClrEol();
    // In the other two emulations the call leaves the local text standing as well.
    const bool clears = emulation == EmuAnsi || emulation == EmuAvatar;
    EXPECT_EQ(Cells(1, 4, 6), clears ? "ab    " : "abcdef") << int{emulation};
    EXPECT_EQ(ConColumn(), 3);
  }
}

TEST_F(OutputTest, GotoMovesTheLocalCursorOnlyInsideTheWindow) {
  Remote(EmuAnsi);
  DoorGotoXY(5, 10);
  EXPECT_EQ(ConColumn(), 5);
  EXPECT_EQ(ConRow(), 10);
  DoorGotoXY(80, 25);  // the window ends at row 23
  EXPECT_EQ(ConColumn(), 5);
  EXPECT_EQ(ConRow(), 10);
  // The move outside the window is still sent to the caller, row before column; only the local
  // cursor refuses it.
  EXPECT_EQ(line.sent, "\x1B[10;5H\x1B[25;80H");
  Remote(EmuTty);
  DoorGotoXY(5, 10);
  EXPECT_EQ(ConColumn(), 3);
  EXPECT_EQ(ConRow(), 4);
}

TEST_F(OutputTest, BackspaceErasesOnBothSides) {
  Remote(EmuAnsi);
  ConGoto(1, 4);
  DoorWrite("hello");
  DoorBackspace(3);
  // "hello" ends with the cursor at column 6; three back is column 3, with columns 3 to 5 blanked.
  EXPECT_EQ(Cells(1, 4, 5), "he   ");
  EXPECT_EQ(ConColumn(), 3);
}

// Moves stop at the screen's edge: 78 + 5 gives 80, 2 - 3 gives 1, 20 + 9 gives 25. Either case of
// the letter works, and an unknown one leaves the cursor where it is.
TEST_F(OutputTest, MoveCursorClampsAndChecksTheDirection) {
  OpenSession(0, EmuAnsi, 0);  // no bar: the window is the whole screen
  struct {
    int x, y;
    uint8_t count;
    char dir;
    int toX, toY;
    uint8_t error;
  } rows[] = {{78, 5, 5, 'R', 80, 5, ErrNone},
              {10, 2, 3, 'u', 10, 1, ErrNone},
              {10, 5, 20, 'l', 1, 5, ErrNone},
              {10, 20, 9, 'D', 10, 25, ErrNone},
              {10, 5, 1, 'X', 10, 5, ErrDirection}};
  for (const auto& r : rows) {
    ConGoto(r.x, r.y);
    // Reset for each row because a successful move doesn't clear an earlier error, as the last
    // check shows.
    SessionState.lastError = ErrNone;
    DoorMoveCursor(r.count, r.dir);
    EXPECT_EQ(ConColumn(), r.toX) << r.dir;
    EXPECT_EQ(ConRow(), r.toY) << r.dir;
    EXPECT_EQ(SessionState.lastError, r.error) << r.dir;
  }
  SessionState.lastError = ErrEmulation;  // no readiness test: the code stays
  DoorMoveCursor(1, 'r');
  EXPECT_EQ(SessionState.lastError, ErrEmulation);
}

// The text is refused with ErrNotOpen, but DoorWriteLn still does its line end: the console goes
// to row 2, the count from 1 to 2, and CR LF reaches the line.
TEST_F(OutputTest, BeforeTheSessionOpens) {
  DoorInit();
  SessionState.baudRate = 2400;  // even so, nothing but the line end goes anywhere
  DoorWrite("a");
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  DoorWriteLn("b", 1);
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  EXPECT_EQ(Cells(1, 1, 2), "  ");
  EXPECT_EQ(ConRow(), 2);
  EXPECT_EQ(SessionState.lineCount, 2);
  EXPECT_EQ(line.sent, "\r\n");
  // Row 2 afterwards shows that none of these calls acted: a clear would have homed the cursor to
  // row 1, the goto moved it to row 5.
  for (auto op : {DoorClrScr, DoorClrEol}) op();
  DoorGotoXY(5, 5);
  EXPECT_EQ(ConRow(), 2);
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
}

}  // namespace
