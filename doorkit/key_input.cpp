// Key input and the session timers: the poll of DoorGetKey, which counts the time
// left and the idle time, takes keys from either side, keeps the two live cells of
// the status bar, and watches the inactivity limit, the time limit and the carrier.
#include "runtime/clock.h"
#include "console/console.h"
#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"
#include "doorkit/poll_pacing.h"

namespace {

// The session clock and its counts wrap in 32 bits; the sums are taken unsigned
// so that the wrap is defined.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// minutes:seconds of a magnitude (up to 2^31, so it is taken in 64 bits).
Text255 MinutesSeconds(int64_t v) {
  return IntToStr(static_cast<int32_t>(v / 60)) + ":" + TwoDigits(static_cast<int32_t>(v % 60));
}

// A live cell never runs past the right edge of the screen into the row below.
void PutCell(uint8_t column, const Text255& text, uint8_t attr) {
  const SessionRecord& s = SessionState;
  if (s.statusRow == 0) return;
  StatusPut(column, s.statusRow, text.substr(0, 81u - column), attr);
}

void PutIdleCell(uint8_t attr, bool warning) {
  const int32_t idle = SessionState.idleSeconds;
  Text255 t = (idle <= 15 && !warning) ? Text255("0:00") : MinutesSeconds(idle);
  PutCell(65, t, attr);
}

void PutTimeLeftCell() {
  const SessionRecord& s = SessionState;
  const int64_t left = s.secondsLeft;
  if (left <= 0)
    PutCell(74, PadRight("-" + MinutesSeconds(-left), 6), s.timeOverColor);
  else
    PutCell(74, PadRight(MinutesSeconds(left), 6), s.timeLeftColor);
}

// Whether the key taken last was a local extended key's second code.
bool lastKeyExtended = false;

// What one poll found at its input step.
enum class Input {
  Taken,    // a key was read from one side (a filter may still have swallowed it)
  None,     // nothing is waiting on either side
  Ignored,  // something waits, but only on a side whose input is switched off
};

// The clock's own second read by the last poll, and whether that poll found
// the carrier gone: what the quiet wait below reckons from.
int64_t pollSecond = 0;
bool pollLostCarrier = false;

Input Poll() {
  SessionRecord& s = SessionState;

  // ClockSeconds() of the same reading.
  pollSecond = TheClock().Seconds();
  s.nowClock = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(pollSecond)));
  s.clockDelta = WrapSub(s.nowClock, s.lastClock);
  s.lastClock = s.nowClock;

  if (s.countTime) {
    s.secondsLeft = WrapSub(s.secondsLeft, s.clockDelta);
    s.idleSeconds = WrapAdd(s.idleSeconds, s.clockDelta);
  }

  Input input = Input::None;
  if (DoorKeyWaiting()) {
    input = Input::Ignored;
    if (ConKeyPressed() && s.localInput) {
      lastKeyExtended = ConScanPending();
      s.lastKey = ConReadKey();
      s.lastKey = s.hooks.onLocalKey(s.lastKey);
      s.idleSeconds = 0;
      input = Input::Taken;
    } else if (s.baudRate != 0 && s.remoteInput) {
      // The driver's receive waits for a character, even when it was a local key
      // (with local input off) that made the input look waiting.
      lastKeyExtended = false;
      s.lastKey = TheFossil().Receive(s.comPort - 1);
      s.lastKey = s.hooks.onRemoteKey(s.lastKey);
      s.idleSeconds = 0;
      input = Input::Taken;
    }
  } else if (s.giveTimeSlices) {
    DoorGiveSlice();
  }

  if (s.idleLimit > 0) {
    // The warning threshold is worked out in 16 bits: a limit under 60 puts it
    // above 65475, so no warning comes before the limit.
    const uint16_t threshold = static_cast<uint16_t>(s.idleLimit - 60);
    if (s.idleSeconds >= s.idleLimit) {
      s.hooks.onIdleTimeout();
    } else if (s.idleSeconds >= threshold) {
      PutIdleCell(s.idleWarnColor, true);
      if (!s.idleWarned) {
        DoorWrite("\x07\x07");
        ConDelay(500);
        DoorWrite("\x07");
        s.idleWarned = true;
      }
    } else {
      PutIdleCell(s.idleColor, false);
    }
  }

  if (s.secondsLeft <= 0) {
    PutTimeLeftCell();
    s.hooks.onTimeOut();
  } else if (s.secondsLeft <= 60) {
    if (!s.minuteWarned) s.hooks.onMinuteLeft();
    PutTimeLeftCell();
  } else {
    s.minuteWarned = false;
    PutTimeLeftCell();
  }

  pollLostCarrier = s.baudRate != 0 && !(TheFossil().Status(s.comPort - 1) & kStatusCarrier);
  if (pollLostCarrier) s.hooks.onCarrierLost();

  return input;
}

// With nobody to see the live cells tick, a wait need not end before the next
// poll that can change something else: how many seconds that is from the last
// poll. A hook that the last poll ran (and that let the visit go on) runs again
// at every poll, so then it is the next second, as with a terminal attached.
constexpr int64_t kLongestQuietWait = 3600;

int64_t SecondsToNextChange() {
  const SessionRecord& s = SessionState;
  const bool idleHooked = s.idleLimit > 0 && s.idleSeconds >= s.idleLimit;
  if (s.secondsLeft <= 0 || (s.secondsLeft <= 60 && !s.minuteWarned) || idleHooked || pollLostCarrier)
    return 1;
  if (!s.countTime) return kLongestQuietWait;  // the counts stand still
  int64_t wait = s.secondsLeft > 60 ? int64_t{s.secondsLeft} - 60 : s.secondsLeft;
  auto sooner = [&wait](int64_t at) {
    if (at > 0 && at < wait) wait = at;
  };
  if (s.idleLimit > 0) {
    // The warning threshold as the poll works it out, in 16 bits.
    const uint16_t threshold = static_cast<uint16_t>(s.idleLimit - 60);
    sooner(int64_t{threshold} - s.idleSeconds);
    sooner(int64_t{s.idleLimit} - s.idleSeconds);
  }
  return wait < kLongestQuietWait ? wait : kLongestQuietWait;
}

}  // namespace

// The counts of the last poll carried on to now, as the next poll will count
// them: for waits that cannot come back to a poll in time.
bool DoorPastLimits() {
  const SessionRecord& s = SessionState;
  if (!s.sessionOpen || !s.countTime) return false;
  const int64_t elapsed = WrapSub(ClockSeconds(), s.lastClock);
  const int64_t left = int64_t{s.secondsLeft} - elapsed;
  const int64_t idle = int64_t{s.idleSeconds} + elapsed;
  return left <= 0 || (s.idleLimit > 0 && idle >= s.idleLimit);
}

namespace {

// Between two polls that took nothing, the door waits rather than spins: until
// input arrives on either side or the next whole second begins, so the live cells
// still change once a second and a key is taken the moment it arrives. When the
// console shows nothing to anyone, the wait lasts until the next second at which
// a poll can change something: a caller sees the same at the same times. Input that
// waits on a switched-off side would end that wait at once; then a short sleep
// keeps the loop from spinning while the other side is still heard within 50 ms.
constexpr int kIgnoredInputSleepMs = 50;

void IdleWait(Input input, bool untilChange) {
  if (input == Input::None && untilChange && !ConShowsAnything())
    ClockWaitForInputUntil(pollSecond + SecondsToNextChange());
  else if (input == Input::None)
    ClockWaitForInput();
  else if (input == Input::Ignored)
    ClockSleep(kIgnoredInputSleepMs);
}

// An application that calls DoorGetKey with waitForKey false in a bare loop would
// hold a whole core. Such calls are counted while they come within one clock
// second, find nothing and have no output between them; past kBareLoopPolls of
// them, the next call first waits as a waiting poll does. An application that
// writes between its calls, or calls fewer times a second, is never held up.
constexpr int kBareLoopPolls = 100;

struct QuietCalls {
  int32_t second = 0;
  uint32_t output = 0;
  int count = 0;
  Input input = Input::None;
};
QuietCalls quiet;

void BeforeSinglePoll() {
  if (quiet.count < kBareLoopPolls || !SessionState.giveTimeSlices) return;
  if (quiet.output != DoorOutputCount() || ClockSeconds() != quiet.second) return;
  IdleWait(quiet.input, false);  // an application's own loop may watch the time
  quiet.count = 0;
}

void AfterSinglePoll(Input input) {
  const SessionRecord& s = SessionState;
  if (input == Input::Taken || s.lastKey != 0) {
    quiet.count = 0;
    return;
  }
  if (quiet.count > 0 && quiet.second == s.nowClock && quiet.output == DoorOutputCount() &&
      quiet.input == input) {
    ++quiet.count;
  } else {
    quiet = {s.nowClock, DoorOutputCount(), 1, input};
  }
}

}  // namespace

void ResetPollPacing() {
  quiet = QuietCalls{};
  lastKeyExtended = false;
}

uint8_t DoorGetKey() {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError == ErrNotOpen) return 0;
  s.lastKey = 0;
  s.idleWarned = false;

  if (!s.waitForKey) {
    BeforeSinglePoll();
    AfterSinglePoll(Poll());
    return s.lastKey;
  }
  for (;;) {
    Input input = Poll();
    if (s.lastKey != 0 || !s.waitForKey) break;
    if (s.giveTimeSlices) IdleWait(input, true);
  }
  return s.lastKey;
}

bool DoorLastKeyExtended() { return lastKeyExtended; }

bool DoorKeyWaiting() { return ConKeyPressed() || DoorRemoteWaiting(); }

bool DoorRemoteWaiting() {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError != ErrNone) return false;
  if (s.baudRate == 0) return false;
  return (TheFossil().Status(s.comPort - 1) & kStatusDataWaiting) != 0;
}
