// Opening and closing the session, the lost-carrier end and the session clock.
#include "runtime/clock.h"
#include "console/console.h"
#include "runtime/process.h"
#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"

namespace {

const char kBlankRow[] = "                                                                                ";

int Port() { return SessionState.comPort - 1; }

}  // namespace

void DoorOpen(int32_t port, int32_t baud, int32_t baudCopy, TextView name, TextView alias, int32_t seconds,
              uint8_t emulation, uint8_t statusRow) {
  SessionRecord& s = SessionState;
  // Copy the texts first: DoorReopen passes fields of the record itself.
  Text35 newName(name);
  Text35 newAlias(alias);

  s.hooks.onOpen();
  s.statusRow = statusRow;
  s.comPort = port < 1 ? 1 : port;
  s.baudRate = baud;
  s.baudCopy = baudCopy;
  s.online = true;
  s.sessionOpen = true;

  if (s.baudRate != 0) {
    DrawStatusLine();
    if (s.statusRow > 0)
      StatusPut(1, s.statusRow, PadRight(" Initializing Fossil Communications Driver... ", 80), s.barColor);
    s.localBell = false;
    FossilDriver& fossil = TheFossil();
    fossil.SetSpeed(Port(), s.baudRate);
    if (fossil.Init(Port()) == kFossilAnswer) {
      fossil.DriverInfo(Port(), s.fossilInfo, kFossilInfoSize);
      uint32_t far = static_cast<uint32_t>(s.fossilInfo[4]) | (static_cast<uint32_t>(s.fossilInfo[5]) << 8) |
                     (static_cast<uint32_t>(s.fossilInfo[6]) << 16) |
                     (static_cast<uint32_t>(s.fossilInfo[7]) << 24);
      s.fossilIdent = fossil.IdentText(far);  // up to its zero byte, cut to 80
      s.fossilSpec = s.fossilInfo[2];
      s.fossilRevision = s.fossilInfo[3];
      if (s.statusRow > 0) StatusPut(1, s.statusRow, PadRight(" Driver: " + s.fossilIdent, 80), s.barColor);
    } else {
      s.lastError = ErrNoDriver;
    }
    if (s.linePauses) ConDelay(1000);
  }

  s.userName = newName;
  s.userAlias = newAlias;
  s.emulation = emulation;
  s.secondsLeft = seconds > 60000 ? 59999 : seconds;
  s.lastClock = ClockSeconds();
  s.idleSeconds = 0;
  DrawStatusLine();
}

void DoorReopen(uint8_t statusRow) {
  SessionRecord& s = SessionState;
  DoorOpen(s.comPort, s.baudRate, s.baudCopy, s.userName, s.userAlias, s.secondsLeft, s.emulation, statusRow);
}

void DoorExit() {
  SessionRecord& s = SessionState;
  if (s.baudRate != 0 && s.online) {
    TheFossil().Flush(Port());
    if (s.linePauses) ConDelay(500);
    TheFossil().Deinit(Port());
  }
  if (s.statusRow > 0) StatusPut(1, s.statusRow, kBlankRow, 0x07);
  if (s.showIdentityLine && s.statusRow == 25) StatusPut(1, 24, kBlankRow, 0x07);
  ConSetForeground(7);
  s.hooks.onExit();
  ProcessExit(s.exitCode);
}

void LostCarrier() {
  SessionState.online = false;
  ConSetForeground(12);
  ConPutText("\r\n* Lost Carrier!");
  ConNewLine();
  DoorExit();
}

int32_t ClockSeconds() {
  // Whole seconds of the monotonic clock: a leap day or a clock change cannot
  // throw the time left or the idle count. The count wraps in 32 bits, and only
  // differences are used.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TheClock().Seconds())));
}

bool DoorVisitOpen() { return SessionState.sessionOpen; }

int DoorWatchedPort() {
  const SessionRecord& s = SessionState;
  return s.sessionOpen && s.online && s.baudRate != 0 ? s.comPort - 1 : -1;
}

void DoorCarrierLost() {
  if (SessionState.hooks.onCarrierLost) SessionState.hooks.onCarrierLost();
}

int DoorExitCode() { return SessionState.exitCode; }
