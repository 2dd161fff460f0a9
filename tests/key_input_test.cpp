// Key input and the session timers, run on the fake clock: the live cells, the
// inactivity and time-limit watches, the carrier, the keys, and the idle wait.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

// Session times are measured from t0, which Open reads after OpenSession has returned, so any time
// spent opening is left out. Tests that open more than one session get a new t0 each time.
class KeyInputTest : public KitTest {
 protected:
  int64_t t0 = 0;  // when the session opened

  void Open(int32_t baud = 0, int32_t seconds = 3600, uint8_t statusRow = 25) {
    OpenSession(baud, EmuAnsi, statusRow, seconds);
    t0 = clock.nowMs;
  }
  // One non-waiting poll at t0 + seconds.
  uint8_t PollAt(int64_t seconds) {
    clock.AdvanceTo(t0 + seconds * 1000);
    // The flag is left false, so a direct DoorGetKey after PollAt does not wait either unless
    // something sets it back.
    SessionState.waitForKey = false;
    return DoorGetKey();
  }
  // The time here is in milliseconds, where PollAt takes seconds. The key is queued when the fake
  // clock reaches that moment, which can be in the middle of a waiting DoorGetKey.
  void KeyAt(int64_t ms, int key) {
    clock.At(t0 + ms, [this, key] { term.keys.push_back(key); });
  }
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  static int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
    return n;
  }
};

// ---- live cells ----

TEST_F(KeyInputTest, IdleCellShowsTheIdleTimeFromSixteenSeconds) {
  Open();
  // The rows share one session and must stay in ascending order, because the clock runs forward
  // from one row to the next.
  struct {
    int at;
    const char* cell;
  } rows[] = {{0, "0:00"}, {15, "0:00"}, {16, "0:16"}, {75, "1:15"}};
  for (const auto& r : rows) {
    EXPECT_EQ(PollAt(r.at), 0);
    EXPECT_EQ(Cells(65, 25, 4), r.cell) << r.at;
    EXPECT_TRUE(AttrsAre(65, 25, 4, 0x1B)) << r.at;
  }
}

TEST_F(KeyInputTest, TimeLeftCell) {
  struct {
    // Minutes are not folded into hours: 59999 seconds is 999 minutes and 59 seconds, which fills
    // all six columns. Shorter texts are padded with blanks so that no digit of a longer one is
    // left behind.
    int32_t seconds;
    const char* cell;
    uint8_t attr;
  } rows[] = {{59999, "999:59", 0x1B}, {3600, "60:00 ", 0x1B}, {61, "1:01  ", 0x1B}, {5, "0:05  ", 0x1B}};
  for (const auto& r : rows) {
    Open(0, r.seconds);
    // The 5-second row starts inside the last minute, so the hook is replaced to keep the warning
    // out of a test about the cell.
    SessionState.hooks.onMinuteLeft = NoAction;
    PollAt(0);
    EXPECT_EQ(Cells(74, 25, 6), r.cell) << r.seconds;
    EXPECT_TRUE(AttrsAre(74, 25, 6, r.attr)) << r.seconds;
  }
}

// ---- inactivity ----

TEST_F(KeyInputTest, IdleWarningOnceAtTheLastMinuteThenTimeout) {
  Open(2400);
  std::string sent119, sent121, cell121;
  uint8_t attr119 = 0, attr121 = 0;
  // The snapshots fall between two whole seconds, so each sees the finished result of the poll
  // before it. With the limit at 180 the warning is due at 120: nothing is sent by 119.5, and by
  // 121.7 there are three bells, not six, although two polls have passed the mark.
  clock.At(t0 + 119500, [&] {
    sent119 = line.sent;
    attr119 = ConAttrAt(65, 25);
  });
  clock.At(t0 + 121700, [&] {
    sent121 = line.sent;
    attr121 = ConAttrAt(65, 25);
    cell121 = Cells(65, 25, 4);
  });
  // The exit is caught inside the test process, so the line, the clock and the captured locals can
  // still be checked afterwards.
  EXPECT_EXIT_WITH(DoorGetKey(), 0);
  EXPECT_EQ(sent119, "");
  EXPECT_EQ(attr119, 0x1B);
  EXPECT_EQ(sent121, "\x07\x07\x07");
  EXPECT_EQ(attr121, 0x9A);
  EXPECT_EQ(cell121, "2:01");
  EXPECT_EQ(line.sent, "\x07\x07\x07\x1B[1;31;40m\r\n* Keyboard inactivity timeout!\r\n");
  EXPECT_EQ((clock.nowMs - t0) / 1000, 180);  // 180 idle seconds, then the exit's 500 ms pause
  EXPECT_EQ(term.beeps, 0);                   // no local bell in a remote session
  EXPECT_LE(clock.waits, 185);
}

TEST_F(KeyInputTest, LimitUnderSixtySecondsGivesNoWarning) {
  Open(2400);
  // The warning comes 60 seconds before the limit, a point that a limit of 30 does not have. The
  // cell keeps its normal colour until the time-out.
  SessionState.idleLimit = 30;
  uint8_t attr29 = 0;
  clock.At(t0 + 29500, [&] { attr29 = ConAttrAt(65, 25); });
  EXPECT_EXIT_WITH(DoorGetKey(), 0);
  EXPECT_EQ(attr29, 0x1B);
  EXPECT_EQ(line.sent, "\x1B[1;31;40m\r\n* Keyboard inactivity timeout!\r\n");
  EXPECT_EQ((clock.nowMs - t0) / 1000, 30);
}

TEST_F(KeyInputTest, LimitOfSixtyWarnsFromTheFirstPoll) {
  Open(2400);
  SessionState.idleLimit = 60;  // the 16-bit threshold is 0
  EXPECT_EQ(PollAt(0), 0);
  EXPECT_EQ(line.sent, "\x07\x07\x07");
  EXPECT_EQ(ConAttrAt(65, 25), 0x9A);
  PollAt(1);
  EXPECT_EQ(line.sent, "\x07\x07\x07\x07\x07\x07");  // once per DoorGetKey call
}

TEST_F(KeyInputTest, NoLimitNoWatchAndNoIdleCell) {
  Open();
  SessionState.idleLimit = 0;
  EXPECT_EQ(PollAt(1000), 0);
  EXPECT_EQ(Cells(65, 25, 4), "    ");
  // Idle seconds are still counted with the limit off; what stops is the watch and the cell. The
  // time left runs on as well: 3600 - 1000 = 2600 seconds, or 43:20.
  EXPECT_EQ(SessionState.idleSeconds, 1000);
  EXPECT_EQ(Cells(74, 25, 6), "43:20 ");
}

// ---- time limit ----

TEST_F(KeyInputTest, MinuteWarningOnceAndAgainAfterTimeIsAdded) {
  // Starting at 61 puts the first poll just outside the last minute and the second, at 60 left, on
  // its edge.
  Open(2400, 61);
  const std::string warning = "\r\n* You have less then 1 minute left online!\r\n";
  PollAt(0);
  EXPECT_EQ(line.sent, "");
  PollAt(1);
  EXPECT_EQ(line.sent, "\x07\x07\x1B[1;31;40m" + warning + "\x1B[0;40m");  // the colour comes back
  EXPECT_TRUE(SessionState.minuteWarned);
  PollAt(2);
  EXPECT_EQ(Count(line.sent, warning), 1);
  // The next poll is at the same second, so no time is taken off and it sees just the added time,
  // which clears the flag. From 100 at second 2, second 41 leaves 61 and second 42 leaves 60,
  // where the warning is due again.
  SessionState.secondsLeft = 100;
  PollAt(2);
  EXPECT_FALSE(SessionState.minuteWarned);
  PollAt(41);
  EXPECT_EQ(Count(line.sent, warning), 1);
  PollAt(42);  // 60 left again
  EXPECT_EQ(Count(line.sent, warning), 2);
}

// The hook is a plain function that cannot capture locals, so it hands its snapshot to the test
// through these globals.
std::string cellAtTimeOut;
uint8_t attrAtTimeOut;
void RecordAndTimeOut() {
  cellAtTimeOut.clear();
  for (int c = 74; c < 80; ++c) cellAtTimeOut.push_back(static_cast<char>(ConCharAt(c, 25)));
  attrAtTimeOut = ConAttrAt(74, 25);
  // This call ends the visit, so the cell has to be recorded before it.
  TimeExceeded();
}

TEST_F(KeyInputTest, NoTimeLeftShowsTheOverrunAndEnds) {
  struct {
    int32_t seconds;
    const char* cell;
    const char* text;
  } rows[] = {{0, "-0:00 ", "00:00:00"}, {-5, "-0:05 ", "-00:00:05"}};
  for (const auto& r : rows) {
    Open(2400, r.seconds);
    SessionState.hooks.onTimeOut = RecordAndTimeOut;
    EXPECT_EXIT_WITH(DoorGetKey(), 0);
    EXPECT_EQ(cellAtTimeOut, r.cell);
    EXPECT_EQ(attrAtTimeOut, 0x1C);
    EXPECT_EQ(line.sent,
              "\x1B[1;31;40m" + std::string(r.text) + "\r\n\r\n* Daily time limit has been exceeded!\r\n");
    // The order matters: the output is flushed before the port is released.
    EXPECT_EQ(line.calls, (std::vector<std::string>{"flush 0", "deinit 0"}));
  }
}

// With a console that nobody watches, the waits end only where a poll can
// change something; the caller gets the same bytes at the same times.
TEST_F(KeyInputTest, UnwatchedConsoleWaitsOnlyForWhatChangesSomething) {
  struct Row {
    const char* what;
    int32_t seconds;
    uint16_t idleLimit;
    int64_t endsAt;
    // The probes sit around the moment of change. With 125 seconds and no idle limit the minute
    // warning is due at 65, hence 64, 65 and 66; with 100 seconds it is due at 40, and the visit
    // ends before the idle warning at 120.
    int probes[4];  // seconds (plus a half) at which the sent bytes are compared
  } rows[] = {
      {"inactivity warning, then time-out", 3600, 180, 180, {119, 120, 121, 179}},
      {"minute warning, then the time limit", 125, 0, 125, {64, 65, 66, 124}},
      {"time limit before the inactivity warning", 100, 180, 100, {39, 40, 41, 99}},
      {"limit under a minute", 3600, 30, 30, {1, 15, 28, 29}},
  };
  struct Run {
    std::vector<std::string> atProbes;
    std::string sent;
    int64_t endMs;
    int waits;
  };
  auto run = [this](const Row& r, bool shows, int64_t phaseMs) {
    term.shows = shows;
    clock.nowMs = 1000000 + phaseMs;  // both runs in the same phase of the second
    clock.waits = 0;
    Open(2400, r.seconds);
    SessionState.idleLimit = r.idleLimit;
    Run out;
    // The callbacks hold a reference to the local result, so each probe must fire before
    // DoorGetKey ends and this lambda returns.
    for (int p : r.probes) clock.At(t0 + p * 1000 + 500, [this, &out] { out.atProbes.push_back(line.sent); });
    EXPECT_EXIT_WITH(DoorGetKey(), 0);
    out.sent = line.sent;
    out.endMs = clock.nowMs - t0;
    out.waits = clock.waits;
    return out;
  };
  for (const Row& r : rows)
    for (int64_t phase : {0, 700}) {
      const Run watched = run(r, true, phase), unwatched = run(r, false, phase);
      EXPECT_EQ(unwatched.atProbes, watched.atProbes) << r.what;
      EXPECT_EQ(unwatched.sent, watched.sent) << r.what;
      // The session counts whole seconds of the clock, so a run that starts 700 ms into a second
      // can end that much sooner. Adding the phase before dividing evens this out.
      EXPECT_EQ((watched.endMs + phase) / 1000, r.endsAt) << r.what;
      EXPECT_EQ(unwatched.endMs, watched.endMs) << r.what;
      EXPECT_GE(watched.waits, r.endsAt) << r.what;  // once a second
      EXPECT_LE(unwatched.waits, 12) << r.what;      // the probes, the warnings, the end
    }
}

TEST_F(KeyInputTest, KeyInThePollWhereTimeRunsOutIsReadThenTheVisitEnds) {
  Open(0, 1);
  SessionState.hooks.onMinuteLeft = NoAction;
  KeyAt(1000, 'k');
  EXPECT_EXIT_WITH(DoorGetKey(), 0);
  // The key has been taken from the queue and recorded, but DoorGetKey does not return it, because
  // the visit ends in the same poll.
  EXPECT_EQ(SessionState.lastKey, 'k');
  EXPECT_TRUE(term.keys.empty());
  EXPECT_EQ(SessionState.secondsLeft, 0);
}

int timeOuts;
// Unlike TimeExceeded this hook returns, so polling can go on after the time has run out.
void CountTimeOut() { ++timeOuts; }

TEST_F(KeyInputTest, ExtremeTimesWrapWithoutOverflow) {
  // The status row is 24 here, so row 25 must stay blank, which is checked below.
  Open(0, INT32_MIN, 24);
  timeOuts = 0;
  SessionState.hooks.onTimeOut = CountTimeOut;
  PollAt(0);
  EXPECT_EQ(timeOuts, 1);
  EXPECT_EQ(Cells(74, 24, 7), "-357913");  // "-35791394:08" stops at the screen's edge
  EXPECT_EQ(Cells(1, 25, 8), "        ");
  // The magnitude 2147483648 does not fit in a signed 32-bit integer, so the value cannot simply
  // be negated in that width. It is 596523 hours with 848 seconds over, which is 14:08.
  EXPECT_EQ(FormatTimeLeft(), "-596523:14:08");
  PollAt(1);  // one more second wraps to the largest time left
  EXPECT_EQ(SessionState.secondsLeft, INT32_MAX);
  EXPECT_EQ(timeOuts, 1);
  // The largest value is 35791394:07, cut after seven columns. As it is positive, the time-out
  // hook is not called a second time.
  EXPECT_EQ(Cells(74, 24, 7), "3579139");
}

TEST_F(KeyInputTest, SessionClockWrapsInThirtyTwoBits) {
  // The session clock is the fake clock in seconds, held in 32 bits. Two seconds past INT32_MAX it
  // reads INT32_MIN + 1, yet the difference must still come out as 2.
  clock.nowMs = int64_t{INT32_MAX} * 1000;
  Open();
  EXPECT_EQ(SessionState.lastClock, INT32_MAX);
  PollAt(2);
  EXPECT_EQ(SessionState.nowClock, INT32_MIN + 1);
  EXPECT_EQ(SessionState.clockDelta, 2);
  EXPECT_EQ(SessionState.secondsLeft, 3598);
  EXPECT_EQ(SessionState.idleSeconds, 2);
}

TEST(FormatTimeLeftTest, HoursMinutesSeconds) {
  struct {
    int32_t seconds;
    const char* text;
  } rows[] = {{3725, "01:02:05"},           {-5, "-00:00:05"},
              {360000, "100:00:00"},        {0, "00:00:00"},
              {INT32_MIN, "-596523:14:08"}, {INT32_MAX, "596523:14:07"}};
  for (const auto& r : rows) {
    // FormatTimeLeft reads this global, so no session is needed, and the check below makes sure
    // that formatting leaves it unchanged.
    SessionState.secondsLeft = r.seconds;
    EXPECT_EQ(FormatTimeLeft(), r.text);
    EXPECT_EQ(SessionState.secondsLeft, r.seconds);
  }
}

// ---- polls and keys ----

TEST_F(KeyInputTest, SinglePollCountsOnceAndReturnsNoKey) {
  Open();
  EXPECT_EQ(PollAt(5), 0);
  EXPECT_EQ(SessionState.secondsLeft, 3595);
  EXPECT_EQ(SessionState.idleSeconds, 5);
  EXPECT_EQ(Cells(74, 25, 6), "59:55 ");
  // Five seconds are charged in one step by a single poll, which neither waits nor moves the
  // clock.
  EXPECT_EQ(clock.waits, 0);
  EXPECT_EQ(clock.nowMs, t0 + 5000);
}

TEST_F(KeyInputTest, CountTimeOffKeepsTheCountsButWritesTheCells) {
  Open();
  SessionState.countTime = false;
  // The counts do not change in this test, so filler is put in both cells first to prove that the
  // poll rewrites them.
  StatusPut(65, 25, "ZZZZ", 0x07);
  StatusPut(74, 25, "ZZZZZZ", 0x07);
  PollAt(20);
  EXPECT_EQ(SessionState.secondsLeft, 3600);
  EXPECT_EQ(SessionState.idleSeconds, 0);
  EXPECT_EQ(SessionState.clockDelta, 20);
  EXPECT_EQ(Cells(65, 25, 4), "0:00");
  EXPECT_EQ(Cells(74, 25, 6), "60:00 ");
}

TEST_F(KeyInputTest, RemoteNulIsNotAKey) {
  Open(2400);
  // The explicit length keeps the leading NUL, at which a plain literal would end. It costs one
  // receive and is dropped, and the second receive gives the x.
  line.Type(std::string("\0x", 2));
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_EQ(line.receiveCalls, 2);
  EXPECT_EQ(line.lastPort, 0);
}

// The hook's result replaces the key, and 0 means that there is none.
uint8_t SwallowA(uint8_t key) { return key == 'a' ? 0 : key; }

TEST_F(KeyInputTest, SwallowedKeyResetsTheIdleCountAndTheWaitGoesOn) {
  Open();
  SessionState.hooks.onLocalKey = SwallowA;
  KeyAt(50000, 'a');
  KeyAt(60000, 'b');
  int64_t idleAfterA = -1;
  // The swallowed key at 50 seconds sets the idle count to zero, so by 55.5 it has reached 5
  // rather than 55.
  clock.At(t0 + 55500, [&] { idleAfterA = SessionState.idleSeconds; });
  EXPECT_EQ(DoorGetKey(), 'b');
  EXPECT_EQ(idleAfterA, 5);
  EXPECT_EQ(SessionState.idleSeconds, 0);
}

TEST_F(KeyInputTest, ExtendedLocalKeyGivesItsScanCode) {
  Open();
  // One call gives the bare scan code, with no leading zero and nothing left to read.
  term.keys.push_back(kExtendedKey + 0x48);
  EXPECT_EQ(DoorGetKey(), 0x48);
  EXPECT_FALSE(ConKeyPressed());
}

TEST_F(KeyInputTest, LocalKeyIsTakenBeforeTheCaller) {
  Open(2400);
  // The caller's key is queued first, so the order below comes from the local side's priority, not
  // from arrival. The losing key waits for the next call.
  line.Type("r");
  term.keys.push_back('l');
  EXPECT_EQ(DoorGetKey(), 'l');
  EXPECT_EQ(DoorGetKey(), 'r');
}

TEST_F(KeyInputTest, LocalInputOffLetsTheCallerThrough) {
  Open(2400);
  SessionState.localInput = false;
  term.keys.push_back('l');
  line.Type("r");
  EXPECT_EQ(DoorGetKey(), 'r');
  // A key on the switched-off side is left in the queue, not thrown away.
  EXPECT_EQ(term.keys.size(), 1u);
}

TEST_F(KeyInputTest, InputOnASwitchedOffSideDoesNotSpin) {
  Open(2400);
  // The unread r stays pending for the whole wait and must not turn it into a busy loop. The
  // bounds allow one sleep per 50 ms, 200 in ten seconds, and let the local key be noticed up to
  // 50 ms late.
  SessionState.remoteInput = false;
  line.Type("r");
  KeyAt(10000, 'l');
  EXPECT_EQ(DoorGetKey(), 'l');
  EXPECT_EQ(line.input.size(), 1u);
  EXPECT_LE(clock.sleeps, 10000 / 50 + 2);  // and the pause of the opening
  EXPECT_LE(clock.nowMs - t0, 10050);
}

TEST_F(KeyInputTest, CarrierLossEndsThroughTheHook) {
  Open(2400);
  line.carrier = false;
  EXPECT_EXIT_WITH(DoorGetKey(), 0);
  EXPECT_FALSE(SessionState.online);
  EXPECT_TRUE(line.calls.empty());  // neither flushed nor released
  EXPECT_EQ(line.sent, "");
}

int carrierCalls;
void CountCarrier() { ++carrierCalls; }

TEST_F(KeyInputTest, ReturningCarrierHookLetsThePollGoOn) {
  Open(2400);
  carrierCalls = 0;
  SessionState.hooks.onCarrierLost = CountCarrier;
  // The carrier stays down to the end, so each poll that checks it calls the hook again, and the z
  // is still read.
  line.carrier = false;
  clock.At(t0 + 3000, [this] { line.Type("z"); });
  EXPECT_EQ(DoorGetKey(), 'z');
  EXPECT_EQ(carrierCalls, 4);  // at 0, 1, 2 and 3 seconds
}

TEST_F(KeyInputTest, WithoutASession) {
  // With no session opened, DoorGetKey returns 0 at once with an error set, without asking the
  // driver or waiting.
  DoorInit();
  line.Type("r");
  EXPECT_EQ(DoorGetKey(), 0);
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  EXPECT_FALSE(DoorRemoteWaiting());
  EXPECT_EQ(line.statusCalls, 0);
  EXPECT_EQ(clock.waits, 0);
}

TEST_F(KeyInputTest, WaitingTests) {
  Open();
  line.Type("r");
  EXPECT_FALSE(DoorRemoteWaiting());  // a local session asks no driver
  EXPECT_EQ(line.statusCalls, 0);
  Open(2400);
  EXPECT_TRUE(DoorRemoteWaiting());
  // The waiting tests report pending input even where the switches would stop DoorGetKey from
  // reading it.
  SessionState.localInput = SessionState.remoteInput = false;
  EXPECT_TRUE(DoorKeyWaiting());
  line.input.clear();
  EXPECT_FALSE(DoorKeyWaiting());
  term.keys.push_back('l');
  EXPECT_TRUE(DoorKeyWaiting());
}

// ---- the idle wait ----

int slices;
void CountSlice(uint8_t) { ++slices; }

std::string MultitaskerName(const ::testing::TestParamInfo<uint8_t>& p) {
  // The multitasker value is the index, so this list must follow the order of the constants,
  // starting at 0.
  static const char* const names[] = {"MtNone", "MtDesqview", "MtOs2", "MtWindows"};
  return names[p.param];
}

class IdleWaitTest : public KeyInputTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(IdleWaitTest, TenMinutesIdleIsAboutSixHundredWaits) {
  Open(2400);
  slices = 0;
  dosServices.giveSlice = CountSlice;
  SessionState.multitasker = GetParam();
  // Ten minutes without a key would otherwise run into the inactivity limit.
  SessionState.idleLimit = 0;
  std::string tl300;
  clock.At(t0 + 300500, [&] { tl300 = Cells(74, 25, 6); });
  clock.At(t0 + 600000, [this] { line.Type("k"); });
  EXPECT_EQ(DoorGetKey(), 'k');
  EXPECT_EQ(clock.nowMs - t0, 600000);  // the key is taken the moment it arrives
  EXPECT_GE(clock.waits, 600);          // one a second, and one more for the snapshot at 300.5 s
  EXPECT_LE(clock.waits, 602);
  EXPECT_EQ(tl300, "55:00 ");  // the cells still change once a second
  // Each wait gives up exactly one time slice, and none when there is no multitasker.
  EXPECT_EQ(slices, GetParam() == MtNone ? 0 : clock.waits);
}

INSTANTIATE_TEST_SUITE_P(EveryMultitasker, IdleWaitTest,
                         ::testing::Values(MtNone, MtDesqview, MtOs2, MtWindows), MultitaskerName);

// A keyboard that has a key only after many looks.
class LateKeyTerminal : public FakeTerminal {
 public:
  int looks = 0;
  // Readiness depends on the number of looks, not on time, so a loop that never moves the clock
  // can still finish.
  bool KeyPressed() override { return ++looks > 5000; }
  int ReadKey() override { return 'q'; }
};

TEST_F(KeyInputTest, NoTimeSlicesMeansTheBareLoop) {
  Open();
  LateKeyTerminal late;
  ConAttachTerminal(&late);
  slices = 0;
  dosServices.giveSlice = CountSlice;
  SessionState.multitasker = MtDesqview;
  // This switch outweighs the multitasker set above: the loop neither waits, sleeps nor gives a
  // slice.
  SessionState.giveTimeSlices = false;
  EXPECT_EQ(DoorGetKey(), 'q');
  EXPECT_EQ(clock.waits, 0);
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_EQ(slices, 0);
}

TEST_F(KeyInputTest, ApplicationLoopingOnASinglePollDoesNotSpin) {
  Open();
  SessionState.idleLimit = 0;
  SessionState.waitForKey = false;
  int calls = 0;
  // The cap on calls ends the test if polling ever stops moving the clock, which would otherwise
  // hang it.
  while (clock.nowMs - t0 < 60000 && calls < 1000000) {
    EXPECT_EQ(DoorGetKey(), 0);
    ++calls;
  }
  EXPECT_LE(clock.waits, 61);
  // The bound leaves room for 100 immediate polls and one that waits in each of 61 rounds, 6161
  // calls in all.
  EXPECT_LE(calls, 61 * 101);
  term.keys.push_back('k');
  const int64_t before = clock.nowMs;
  EXPECT_EQ(DoorGetKey(), 'k');
  // A key that is already there is returned without any wait, even after a long run of empty
  // polls.
  EXPECT_EQ(clock.nowMs, before);
}

TEST_F(KeyInputTest, SinglePollsBetweenOtherWorkAreNeverHeldUp) {
  Open();
  SessionState.idleLimit = 0;
  SessionState.waitForKey = false;
  for (int i = 0; i < 1000; ++i) {  // output between the calls
    DoorWrite(".");
    DoorGetKey();
  }
  EXPECT_EQ(clock.waits, 0);
  // The 500 delays of 20 ms make up the whole 10000 ms checked below, so the polls themselves add
  // nothing.
  for (int i = 0; i < 500; ++i) {  // fifty calls a second
    ConDelay(20);
    DoorGetKey();
  }
  EXPECT_EQ(clock.waits, 0);
  EXPECT_EQ(clock.nowMs - t0, 10000);
}

}  // namespace
