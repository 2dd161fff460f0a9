// The default procedures of the minute, inactivity and time-limit hooks.
#include "console/console.h"
#include "doorkit/doorkit.h"

void MinuteWarning() {
  DoorWrite("\x07\x07");
  uint8_t saved = conAttr;
  DoorSetColor(12);
  DoorWriteLn("\r\n* You have less then 1 minute left online!", 1);
  DoorSetColor(saved);
  SessionState.minuteWarned = true;
}

void IdleTimeout() {
  DoorSetFore(12);
  DoorWriteLn("\r\n* Keyboard inactivity timeout!", 1);
  DoorExit();
}

void TimeExceeded() {
  DoorSetColor(12);
  DoorWriteLn(FormatTimeLeft(), 1);
  DoorWriteLn("\r\n* Daily time limit has been exceeded!", 1);
  DoorExit();
}

Text255 FormatTimeLeft() {
  // The magnitude is taken in 64 bits so that the most negative time formats.
  int64_t left = SessionState.secondsLeft;
  Text255 sign = left < 0 ? "-" : "";
  int64_t v = left < 0 ? -left : left;
  return sign + TwoDigits(static_cast<int32_t>(v / 3600)) + ":" +
         TwoDigits(static_cast<int32_t>((v % 3600) / 60)) + ":" + TwoDigits(static_cast<int32_t>(v % 60));
}
