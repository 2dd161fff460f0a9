// Kit start-up, the status bar, and opening and closing the session.
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "screen_golden.h"

namespace {

// Runs the door session's life against the fixture's fake clock, line and terminal. DoorInit fills
// the global SessionState, a test then changes fields of it, and DoorOpen or DoorReopen starts the
// session and draws the bar; DoorExit and LostCarrier end it. Results are read back from the
// record, the screen cells, the list of driver calls and the milliseconds slept. Order matters:
// machine settings must be in place before DoorInit, which reads them, while record fields must be
// set after it, because it resets them, and before the call that draws from them.
class SessionTest : public KitTest {};

TEST_F(SessionTest, InitDefaults) {
  DoorInit();
  const SessionRecord& s = SessionState;
  EXPECT_EQ(conAttr, 0x07);
  EXPECT_EQ(s.sysopName, "SysOp");
  EXPECT_EQ(s.osName, "DOS v5.00");
  EXPECT_EQ(s.multitasker, MtNone);
  EXPECT_FALSE(s.shareLoaded);
  EXPECT_EQ(s.kitName, "bmFossil Driver Unit");
  EXPECT_EQ(s.kitVersion, "1.02");
  EXPECT_EQ(s.statusRow, 25);
  EXPECT_EQ(s.statusGap, 1);
  EXPECT_EQ(s.idleLimit, 180);
  EXPECT_EQ(s.lineCount, 1);
  EXPECT_EQ(s.nodeNumber, 1);
  EXPECT_EQ(s.savedX, 1);
  EXPECT_TRUE(s.localBell && s.giveTimeSlices && s.localInput && s.remoteInput && s.localOutput &&
              s.remoteOutput && s.waitForKey && s.countTime && s.ttyLocalPlain);
  EXPECT_FALSE(s.sessionOpen || s.online || s.showNode || s.monoAdapter);
  EXPECT_EQ(s.barColor, 0x1B);
  EXPECT_EQ(s.idleWarnColor, 0x9A);
  EXPECT_EQ(s.aliasColor, 0x1F);
  EXPECT_EQ(s.hooks.onCarrierLost, &LostCarrier);
  EXPECT_EQ(s.hooks.onLocalKey('x'), 'x');
  EXPECT_EQ(clock.sleptMs, 0);  // no banner, no pause
}

// A second start-up leaves nothing of the first visit: every field is back to
// its default, whatever the visit changed.
TEST_F(SessionTest, InitAgainForgetsTheVisit) {
  DoorInit();
  SessionRecord& s = SessionState;
  s.userName = "Joe Caller";
  s.emulation = EmuAvatar;
  s.secondsLeft = 600;
  s.localOutput = false;
  s.statusRow = 1;
  s.exitCode = 3;
  s.dropFileKind = DropDoor32;
  s.dropFilePath = "/tmp/door32.sys";
  s.lineArgument = "COM2";
  s.fossilInfo[4] = 9;
  s.cursorX = 7;
  s.statusText = "left";
  s.kitExtra = "extra";
  DoorInit();
  EXPECT_EQ(s.userName, "");
  EXPECT_EQ(s.emulation, EmuTty);
  EXPECT_EQ(s.secondsLeft, 0);
  EXPECT_TRUE(s.localOutput);
  EXPECT_EQ(s.statusRow, 25);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.dropFileKind, DropNone);
  EXPECT_EQ(s.dropFilePath, "");
  EXPECT_EQ(s.lineArgument, "");
  EXPECT_EQ(s.fossilInfo[4], 0);
  EXPECT_EQ(s.cursorX, 0);
  EXPECT_EQ(s.statusText, "");
  EXPECT_EQ(s.kitExtra, "");
  EXPECT_EQ(s.barColor, 0x1B);
  EXPECT_EQ(s.hooks.onFileLine, &PassLine);
}

TEST_F(SessionTest, MonochromeDisplay) {
  // Set before DoorInit, which picks the colours from the video mode: in mode 7 the three colours
  // checked here become 0x70, black on grey, where the bar is otherwise 0x1B.
  term.videoMode = 7;
  DoorInit();
  EXPECT_TRUE(SessionState.monoAdapter);
  EXPECT_EQ(SessionState.barColor, 0x70);
  EXPECT_EQ(SessionState.identityColor, 0x70);
  EXPECT_EQ(SessionState.idleWarnColor, 0x70);
}

TEST_F(SessionTest, CreditsBannerWhenRightShiftIsHeld) {
  term.shiftFlags = 1;
  DoorInit();
  EXPECT_EQ(Cells(1, 2, 54), "This program uses software from Brindlemoor Systems...");
  EXPECT_EQ(Cells(1, 4, 49), "Driver: Brindlemoor Fossil/Door Driver Unit v1.02");
  EXPECT_EQ(Cells(1, 5, 8), "Author: ");
  EXPECT_EQ(clock.sleptMs, 2500);
  EXPECT_EQ(ConRow(), 7);
}

// One machine as start-up finds it, and what it must report. In dv a first value of 0xFF means
// that DESQview does not answer; otherwise the next two are its version, so {0, 2, 5} reads as
// v2.05. In windows the low byte is the major version and the high byte the minor: 0x0A03 is 3 and
// 10, hence v3.10.
struct DetectCase {
  const char* name;
  uint8_t dosMajor, dosMinor;
  DesqviewAnswer dv;
  uint16_t windows;
  const char* osName;
  uint8_t multitasker;
};

class DetectTest : public KitTest, public ::testing::WithParamInterface<DetectCase> {};

// The service lambdas below capture nothing, so they reach the case through this variable.
DetectCase current;

TEST_P(DetectTest, FirstTestThatSucceedsDecides) {
  current = GetParam();
  dosServices.dosVersion = [](uint8_t& major, uint8_t& minor) {
    major = current.dosMajor;
    minor = current.dosMinor;
  };
  dosServices.desqviewPresent = [] { return current.dv; };
  dosServices.desqviewStart = []() -> uint8_t { return 0x42; };
  dosServices.windowsQuery = [] { return current.windows; };
  DoorInit();
  EXPECT_EQ(SessionState.osName, current.osName);
  EXPECT_EQ(SessionState.multitasker, current.multitasker);
  // 0x42 is the fake desqviewStart answer; it may show up in the record only when DESQview won.
  EXPECT_EQ(SessionState.dvResult, current.multitasker == MtDesqview ? 0x42 : 0);
}

// The rows fix the order of the tests. Os2 has DESQview and Windows answering as well, yet OS/2
// wins; Desqview has Windows answering too, and DESQview wins. OS/2 shows itself by DOS major
// version 20, reported as 2. Low bytes 80h and 01h from the Windows query do not count as Windows,
// so those rows fall through to plain DOS.
INSTANTIATE_TEST_SUITE_P(
    Machines, DetectTest,
    ::testing::Values(DetectCase{"Os2", 20, 30, {0, 2, 0}, 0x0A03, "OS/2 v2.30", MtOs2},
                      DetectCase{"Dos500", 5, 0, {0xFF, 0, 0}, 0, "DOS v5.00", MtNone},
                      DetectCase{"Dos622", 6, 22, {0xFF, 0, 0}, 0, "DOS v6.22", MtNone},
                      DetectCase{"Desqview", 6, 22, {0, 2, 5}, 0x0A03, "DESQview v2.05", MtDesqview},
                      DetectCase{"Windows", 6, 22, {0xFF, 0, 0}, 0x0A03, "Windows v3.10", MtWindows},
                      DetectCase{"Windows80h", 6, 22, {0xFF, 0, 0}, 0x0080, "DOS v6.22", MtNone},
                      DetectCase{"Windows01h", 6, 22, {0xFF, 0, 0}, 0x0001, "DOS v6.22", MtNone}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SessionTest, IsLiveBeforeAndAfterOpen) {
  DoorInit();
  DoorIsLive();
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  EXPECT_EQ(SessionState.statusRowDrawn, 0);
  EXPECT_EQ(Row(25), std::string(80, ' '));
  DoorOpen(1, 0, 0, "Joe", "Joe", 600, EmuAnsi, 25);
  ConCellsInPlace()[(24 * 80) * 2] = 'Z';  // only a moved bar is redrawn
  DoorIsLive();
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(ConCharAt(1, 25), 'Z');
  // statusRow is the wanted row and statusRowDrawn the one on screen. When they differ, DoorIsLive
  // draws the bar anew and blanks the old row in 0x07, which wipes the Z.
  SessionState.statusRow = 1;
  DoorIsLive();
  EXPECT_EQ(SessionState.statusRowDrawn, 1);
  EXPECT_EQ(ConCharAt(1, 25), ' ');
  EXPECT_EQ(ConAttrAt(1, 25), 0x07);
}

// ---- status bar ----

class StatusBarTest : public KitTest {
 protected:
  // showNode has to be set between the two calls, since DoorInit clears it and DoorOpen draws from
  // it. A baud of 0 makes the session local.
  void Draw(const char* name, const char* alias, int32_t baud = 0, uint8_t emulation = EmuAnsi) {
    DoorInit();
    SessionState.showNode = true;
    DoorOpen(1, baud, baud, name, alias, 600, emulation, 25);
  }
};

TEST_F(StatusBarTest, GoldenBarOfALocalSession) {
  Draw("Joe Caller", "Joe Caller");
  // The string is counted from 0 and the screen from 1, so offset 37 here is column 38 in the
  // colour checks below.
  std::string bar(80, ' ');
  bar.replace(1, 10, "Joe Caller");
  bar.replace(37, 5, "Node1");
  bar.replace(48, 5, "Local");
  bar.replace(54, 4, "Ansi");
  bar.replace(60, 13, "KP:      TL: ");
  EXPECT_EQ(Row(25), bar);
  EXPECT_TRUE(AttrsAre(2, 25, 10, 0x1E));
  EXPECT_TRUE(AttrsAre(1, 25, 1, 0x1B));
  EXPECT_TRUE(AttrsAre(38, 25, 5, 0x19));
  EXPECT_TRUE(AttrsAre(61, 25, 13, 0x19));
  EXPECT_TRUE(AttrsAre(74, 25, 7, 0x1B));
  // The bar takes row 25 and the default statusGap of 1 keeps row 24 free, which leaves rows 1 to
  // 23 for the window.
  EXPECT_EQ(ConWindow().bottom, 23);
}

// A caller on a line, with a handle, and the identity line above the bar.
TEST_F(StatusBarTest, GoldenRemoteBarWithIdentityLine) {
  DoorInit();
  SessionState.showNode = true;
  SessionState.showIdentityLine = true;
  SessionState.nodeNumber = 3;
  DoorOpen(1, 38400, 38400, "Alex Caller", "Night Owl", 3599, EmuAnsi, 25);
  EXPECT_TRUE(ScreenIsGolden("status-bar-remote", ConsoleCells()));
}

TEST_F(StatusBarTest, AliasEqualIgnoringCaseShowsOnlyTheName) {
  Draw("Joe Caller", "JOE caller");
  EXPECT_EQ(Cells(1, 25, 12), " Joe Caller ");
}

// The alias starts in column 2 and two blanks follow it, so a three-letter alias puts the name in
// column 2 + 3 + 2 = 7. The blanks carry the alias colour.
TEST_F(StatusBarTest, ShortAliasThenRealName) {
  Draw("Joe Caller", "Zed");
  EXPECT_EQ(Cells(2, 25, 15), "Zed  Joe Caller");
  EXPECT_TRUE(AttrsAre(2, 25, 5, 0x1F));
  EXPECT_TRUE(AttrsAre(7, 25, 10, 0x1E));
}

TEST_F(StatusBarTest, LongNamesShowTheirFirst21) {
  Draw("Abcdefghijklmnopqrstuvwxyz Abcd", "Abcdefghijklmnopqrstuvwxyz Abcd");
  EXPECT_EQ(Cells(2, 25, 22), "Abcdefghijklmnopqrstu ");
}

TEST_F(StatusBarTest, NodeNumbers) {
  DoorInit();
  SessionState.showNode = true;
  SessionState.nodeNumber = 255;
  DoorOpen(1, 0, 0, "A", "A", 60, EmuAnsi, 25);
  // The node text ends in column 42 and grows to the left: Node1 begins in column 38, Node255 in
  // column 36.
  EXPECT_EQ(Cells(35, 25, 8), " Node255");
}

TEST_F(StatusBarTest, SpeedsEndInColumn53) {
  for (int32_t baud : {2400, 14400, 115200}) {
    // gtest runs SetUp once per test, so the loop calls it again to give the next speed a fresh
    // fixture.
    SetUp();
    Draw("A", "A", baud);
    std::string digits = std::to_string(baud);
    EXPECT_EQ(Cells(54 - static_cast<int>(digits.size()), 25, static_cast<int>(digits.size()) + 1),
              digits + " ")
        << baud;
    EXPECT_EQ(ConCharAt(53 - static_cast<int>(digits.size()), 25), ' ');
  }
}

TEST_F(StatusBarTest, EmulationWords) {
  const char* words[] = {"Mono", "Ansi", "Avt0", "    "};
  for (uint8_t e = 0; e <= 3; ++e) {
    SetUp();
    Draw("A", "A", 0, e);
    EXPECT_EQ(Cells(55, 25, 4), words[e]) << int(e);
  }
}

TEST_F(StatusBarTest, IdentityLine) {
  DoorInit();
  SessionState.showIdentityLine = true;
  SessionState.kitExtra = "extra";
  DoorOpen(1, 0, 0, "A", "A", 60, EmuAnsi, 25);
  std::string expect = std::string(" bmFossil Driver Unit v1.02  by ") + kKitAuthor + "  extra";
  expect.resize(80, ' ');
  EXPECT_EQ(Row(24), expect);
  EXPECT_TRUE(AttrsAre(1, 24, 80, 0x1B));
  // A version of 0.00 and an empty author drop out of the line together with the "v" and "by"
  // before them.
  SessionState.kitVersion = "0.00";
  SessionState.kitAuthor = "";
  SessionState.kitExtra = "";
  // With the drawn row set to 0 it differs from statusRow, so DoorIsLive redraws the bar and the
  // identity line.
  SessionState.statusRowDrawn = 0;
  DoorIsLive();
  expect = " bmFossil Driver Unit  ";
  expect.resize(80, ' ');
  EXPECT_EQ(Row(24), expect);
}

TEST_F(StatusBarTest, WindowArrangements) {
  // Up to row 10 the window lies below the bar and starts at row + 2; from row 11 on it lies above
  // and ends at row - 2. Row 0 means no bar and the full 25 rows.
  struct Case {
    uint8_t row;
    int top, bottom;
  } cases[] = {{0, 1, 25}, {1, 3, 25}, {10, 12, 25}, {11, 1, 9}, {25, 1, 23}};
  for (const auto& c : cases) {
    SetUp();
    DoorInit();
    DoorOpen(1, 0, 0, "A", "A", 60, EmuAnsi, c.row);
    EXPECT_EQ(ConWindow().top, c.top) << int(c.row);
    EXPECT_EQ(ConWindow().bottom, c.bottom) << int(c.row);
    EXPECT_EQ(SessionState.statusRowDrawn, c.row);
    if (c.row) {
      EXPECT_EQ(Cells(61, c.row, 3), "KP:");
    }
  }
}

TEST_F(StatusBarTest, RowZeroBlanksAnEarlierBar) {
  Draw("A", "A");
  DoorReopen(0);
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_TRUE(AttrsAre(1, 25, 80, 0x07));
  EXPECT_EQ(ConWindow().bottom, 25);
}

TEST_F(StatusBarTest, CursorOnRow25ScrollsTwoLines) {
  DoorInit();
  ConGoto(1, 25);
  ConPutText("last");
  // Opening needs rows 24 and 25, so it scrolls the screen by two lines: the text and the cursor
  // move from row 25 to row 23, and the cursor keeps its column.
  ConGoto(3, 25);
  DoorOpen(1, 0, 0, "A", "A", 60, EmuAnsi, 25);
  EXPECT_EQ(SessionState.cursorY, 23);
  EXPECT_EQ(Cells(1, 23, 4), "last");
  EXPECT_EQ(ConRow(), 23);
  EXPECT_EQ(ConColumn(), 3);
  EXPECT_EQ(ConWindow().bottom, 23);
}

TEST_F(StatusBarTest, CursorOnRow10DoesNotScroll) {
  DoorInit();
  ConGoto(4, 10);
  ConPutText("text");
  DoorOpen(1, 0, 0, "A", "A", 60, EmuAnsi, 25);
  EXPECT_EQ(Cells(4, 10, 4), "text");
  EXPECT_EQ(ConRow(), 10);
  EXPECT_EQ(ConColumn(), 8);
}

TEST_F(StatusBarTest, StatusPutWritesNothingOutsideTheScreen) {
  DoorInit();
  StatusPut(0, 5, "x", 0x1F);
  StatusPut(5, 0, "x", 0x1F);
  StatusPut(1, 26, "x", 0x1F);
  StatusPut(1, 200, "x", 0x1F);
  StatusPut(74, 25, "-1000:00", 0x1C);  // the last two characters fall off the screen
  EXPECT_EQ(Cells(74, 25, 7), "-1000:0");
  StatusPut(79, 1, "abcd", 0x1F);  // carries on into the next row
  EXPECT_EQ(Cells(79, 1, 2), "ab");
  EXPECT_EQ(Cells(1, 2, 2), "cd");
  EXPECT_EQ(ConRow(), 1);
  EXPECT_EQ(ConColumn(), 1);
}

// ---- open and close ----

TEST_F(SessionTest, OpenArguments) {
  DoorInit();
  // Ports below 1 become 1, and a time above 60000 seconds becomes 59999, while 60000 itself and a
  // negative time are kept.
  DoorOpen(0, 0, 0, "Name", "Alias", 60001, EmuAnsi, 25);
  EXPECT_EQ(SessionState.comPort, 1);
  EXPECT_EQ(SessionState.secondsLeft, 59999);
  EXPECT_TRUE(SessionState.localBell);
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(clock.sleptMs, 0);
  EXPECT_EQ(Cells(49, 25, 5), "Local");
  DoorOpen(-3, 0, 0, "Name", "Alias", 60000, EmuAnsi, 25);
  EXPECT_EQ(SessionState.comPort, 1);
  EXPECT_EQ(SessionState.secondsLeft, 60000);
  DoorOpen(2, 0, 0, "Name", "Alias", -20, EmuAnsi, 25);
  EXPECT_EQ(SessionState.secondsLeft, -20);
  EXPECT_EQ(SessionState.lastClock, 1000);
  EXPECT_EQ(SessionState.idleSeconds, 0);
  EXPECT_TRUE(SessionState.online && SessionState.sessionOpen);
}

TEST_F(SessionTest, RemoteOpenWithADriver) {
  DoorInit();
  std::string seenDuringInit;
  // The driver message stands only during the opening pause, and the full bar then replaces it. A
  // callback one millisecond into that pause catches it.
  clock.At(clock.nowMs + 1, [&] { seenDuringInit = Row(25); });
  DoorOpen(2, 2400, 2400, "Name", "Name", 600, EmuAnsi, 25);
  std::string expect = " Driver: Fake FOSSIL line";
  expect.resize(80, ' ');
  EXPECT_EQ(seenDuringInit, expect);
  EXPECT_EQ(line.calls, (std::vector<std::string>{"init 1", "info 1"}));
  EXPECT_EQ(SessionState.fossilIdent, "Fake FOSSIL line");
  EXPECT_EQ(SessionState.fossilSpec, 5);
  EXPECT_EQ(SessionState.fossilRevision, 7);
  EXPECT_FALSE(SessionState.localBell);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(clock.sleptMs, 1000);
  EXPECT_EQ(Cells(50, 25, 4), "2400");
}

TEST_F(SessionTest, RemoteOpenWithoutADriver) {
  line.answers = false;
  DoorInit();
  std::string seenDuringInit;
  clock.At(clock.nowMs + 1, [&] { seenDuringInit = Row(25); });
  DoorOpen(1, 2400, 2400, "Name", "Name", 600, EmuAnsi, 25);
  std::string expect = " Initializing Fossil Communications Driver... ";
  expect.resize(80, ' ');
  EXPECT_EQ(seenDuringInit, expect);
  EXPECT_EQ(SessionState.lastError, ErrNoDriver);
  // No info call follows a failed init. The session still pauses and draws its bar, and lastError
  // carries the failure.
  EXPECT_EQ(line.calls, (std::vector<std::string>{"init 0"}));
  EXPECT_EQ(clock.sleptMs, 1000);
  EXPECT_EQ(Cells(61, 25, 3), "KP:");  // the full bar afterwards
}

TEST_F(SessionTest, ReopenTakesTheRecordsValues) {
  DoorInit();
  SessionState.comPort = 3;
  SessionState.baudRate = 19200;
  SessionState.baudCopy = 19200;
  SessionState.userName = "Some Caller";
  SessionState.userAlias = "Handle";
  SessionState.secondsLeft = 1200;
  SessionState.emulation = EmuAvatar;
  DoorReopen(25);
  EXPECT_EQ(line.calls.front(), "init 2");
  EXPECT_EQ(SessionState.userAlias, "Handle");
  EXPECT_EQ(SessionState.secondsLeft, 1200);
  EXPECT_EQ(Cells(55, 25, 4), "Avt0");
}

TEST_F(SessionTest, ExitOfARemoteSessionFlushesPausesAndReleases) {
  OpenSession(2400);
  SessionState.exitCode = 3;
  int64_t before = clock.sleptMs;
  // The exit reaches the tests as an exception, so the process lives on and the screen can be
  // checked afterwards.
  EXPECT_EXIT_WITH(DoorExit(), 3);
  // Flush has to come before deinit, so that queued output can go out before the port is given up.
  EXPECT_EQ(line.calls, (std::vector<std::string>{"flush 0", "deinit 0"}));
  EXPECT_EQ(clock.sleptMs - before, 500);
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_TRUE(AttrsAre(1, 25, 80, 0x07));
  EXPECT_EQ(conAttr & 0x0F, 7);
}

TEST_F(SessionTest, ExitOfALocalSessionMakesNoDriverCall) {
  OpenSession(0);
  SessionState.showIdentityLine = true;
  SessionState.statusRowDrawn = 0;
  DoorIsLive();
  EXPECT_NE(Row(24), std::string(80, ' '));
  EXPECT_EXIT_WITH(DoorExit(), 0);
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(clock.sleptMs, 0);
  EXPECT_EQ(Row(24), std::string(80, ' '));
}

TEST_F(SessionTest, LostCarrierTellsOnlyTheSysop) {
  OpenSession(2400);
  ConGoto(1, 5);
  EXPECT_EXIT_WITH(LostCarrier(), 0);
  EXPECT_FALSE(SessionState.online);
  EXPECT_TRUE(line.calls.empty());  // no flush, no deinit
  EXPECT_TRUE(line.sent.empty());
  // The cursor was on row 5, so the message starts a fresh line on row 6 and leaves the cursor on
  // row 7.
  EXPECT_EQ(Cells(1, 6, 15), "* Lost Carrier!");
  // The background is kept and the foreground becomes 12: 0x07 & 0x70 is 0, which gives 0x0C,
  // light red on black.
  EXPECT_TRUE(AttrsAre(1, 6, 15, static_cast<uint8_t>((0x07 & 0x70) | 12)));
  EXPECT_EQ(ConRow(), 7);
}

TEST_F(SessionTest, ExitHookRunsLast) {
  OpenSession(0);
  // Static, because the hook lambda captures nothing; it is cleared here since a static keeps its
  // value when the test is repeated.
  static bool ran;
  ran = false;
  SessionState.hooks.onExit = [] { ran = true; };
  EXPECT_EXIT_WITH(DoorExit(), 0);
  EXPECT_TRUE(ran);
}

TEST_F(SessionTest, ClockSecondsIsMonotonicWholeSeconds) {
  clock.nowMs = 5999;
  EXPECT_EQ(ClockSeconds(), 5);
  clock.nowMs = 6000;
  EXPECT_EQ(ClockSeconds(), 6);
  // This is 2^32 + 7 seconds, of which 32 bits keep the 7. The values above show that milliseconds
  // are cut off, not rounded.
  clock.nowMs = (int64_t{1} << 32) * 1000 + 7000;  // wraps in 32 bits
  EXPECT_EQ(ClockSeconds(), 7);
}

}  // namespace
