// Temporary stand-ins for operations that other branches are building, so the
// editor can be built and tested before they land. Each goes once the real one
// is on main.
#include "console/clock.h"
#include "console/console.h"
#include "door/door.h"
#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"
#include "platform/dos_files.h"

// --- key input: the poll, with the minute warning and the carrier watch.
bool DoorRemoteWaiting() {
  DoorIsLive();
  if (SessionState.lastError != ErrNone || SessionState.baudRate == 0) return false;
  return (TheFossil().Status(SessionState.comPort - 1) & kStatusDataWaiting) != 0;
}

bool DoorKeyWaiting() { return ConKeyPressed() || DoorRemoteWaiting(); }

uint8_t DoorGetKey() {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError == ErrNotOpen) return 0;
  s.lastKey = 0;
  do {
    s.nowClock = ClockSeconds();
    s.clockDelta = s.nowClock - s.lastClock;
    s.lastClock = s.nowClock;
    if (s.countTime) s.secondsLeft -= s.clockDelta;
    if (DoorKeyWaiting()) {
      if (ConKeyPressed() && s.localInput) {
        s.lastKey = s.hooks.onLocalKey(ConReadKey());
      } else if (s.baudRate != 0 && s.remoteInput) {
        s.lastKey = s.hooks.onRemoteKey(TheFossil().Receive(s.comPort - 1));
      }
    } else {
      ClockWaitForInput();
    }
    if (s.secondsLeft <= 0) {
      s.hooks.onTimeOut();
    } else if (s.secondsLeft <= 60) {
      if (!s.minuteWarned) s.hooks.onMinuteLeft();
    } else {
      s.minuteWarned = false;
    }
    if (s.baudRate != 0 && !(TheFossil().Status(s.comPort - 1) & kStatusCarrier)) s.hooks.onCarrierLost();
  } while (s.lastKey == 0 && s.waitForKey);
  return s.lastKey;
}

// --- menu screen.
void WriteMenuText(TextView text) {
  for (std::size_t i = 0; i < text.size; ++i)
    if (text[i] != 0) DoorWrite(TextView(text.data + i, 1));
}

void DrawMenuScreen() { DoorWrite("<menu>"); }

// --- host files.
Text255 textFilesDir;

// --- message files: only the lines the editor's tests read back (the signature
// on the fifth line, the message lines from the seventh), in the plain copy's
// layout, as "VELK.ASC".
namespace {
void Put(DosHandle h, TextView t) {
  int error = 0;
  DosWrite(h, t.data, t.size, &error);
}
}  // namespace

void SaveMessage(SignatureKind kind) {
  int error = 0;
  DosHandle h = DosCreate(textFilesDir + "VELK.ASC", &error);
  if (h == kNoFile) return;
  Put(h, "rule\r\ncredit\r\nrule\r\n\r\n");
  if (kind == SignRealName) Put(h, SessionState.userName);
  if (kind == SignHandle) Put(h, SessionState.userAlias);
  if (kind == SignAnonymous) Put(h, "A Secret Admirer");
  Put(h, " Blerts..\r\n\r\n");
  for (int i = 11; i >= 1; --i)
    if (!messageLines[i].empty()) {
      Put(h, "    ");
      Put(h, messageLines[i]);
      Put(h, "\r\n");
    }
  Put(h, "\r\nrule\r\n\r\nclose\r\n");
  DosClose(h);
}
