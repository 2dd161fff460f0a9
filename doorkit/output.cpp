// Output and screen control: every character to the local console, then to the
// caller, before the next one.
#include "console/console.h"
#include "doorkit/doorkit.h"
#include "doorkit/emulation.h"
#include "doorkit/fossil.h"
#include "doorkit/poll_pacing.h"

namespace {

// Grows by one for each DoorWrite call that passes the readiness test, whatever the length of the
// text. It may wrap, since the key poll compares it only for equality.
uint32_t outputCount = 0;

// A line end to the caller, CR and LF in one block.
void SendLineEnd() {
  static constexpr uint8_t kCrLf[2] = {0x0D, 0x0A};
  if (SessionState.remoteOutput && SessionState.baudRate != 0)
    TheFossil().TransmitBlock(SessionState.comPort - 1, kCrLf, sizeof kCrLf);
}

}  // namespace

// A refused call leaves its reason in lastError and writes nothing, so callers that care must read
// that field afterwards.
void DoorWrite(TextView text) {
  DoorIsLive();
  const SessionRecord& s = SessionState;
  if (s.lastError != ErrNone) return;
  ++outputCount;
  // Neither the console nor the driver changes these flags, so they are taken
  // once for the whole text; each character still reaches the local console
  // before it goes to the caller.
  const bool local = s.localOutput, bell = s.localBell;
  const bool remote = s.remoteOutput && s.baudRate != 0;
  FossilDriver& fossil = TheFossil();
  const int port = s.comPort - 1;
  if (!local) {
    // With the local side off there is no character-by-character order to keep, so the caller gets
    // the text as one block.
    if (remote) fossil.TransmitBlock(port, reinterpret_cast<const uint8_t*>(text.data), text.size);
    return;
  }
  for (std::size_t i = 0; i < text.size; ++i) {
    uint8_t ch = text[i];
    // A switched-off local bell drops only the console's copy of 07h; the caller still gets it.
    if (ch != 0x07 || bell) ConPutChar(ch);
    if (remote) fossil.Transmit(port, ch);
  }
}

uint32_t DoorOutputCount() { return outputCount; }

void DoorWriteLn(TextView text, int16_t count) {
  SessionState.lineCount =
      static_cast<int16_t>(static_cast<uint16_t>(SessionState.lineCount) + static_cast<uint16_t>(count));
  DoorWrite(text);
  for (int i = 0; i < count; ++i) {
    if (SessionState.localOutput) ConNewLine();
    SendLineEnd();
  }
}

void DoorRemoteWriteEndedLine(TextView text) {
  SessionRecord& s = SessionState;
  s.lineCount = static_cast<int16_t>(static_cast<uint16_t>(s.lineCount) + 1u);
  DoorIsLive();
  const bool remote = s.remoteOutput && s.baudRate != 0;
  // As DoorWrite and then SendLineEnd: with the session closed only the line
  // end goes out.
  const bool whole = s.lastError == ErrNone;
  if (whole) ++outputCount;
  if (!remote) return;
  const uint8_t* from = reinterpret_cast<const uint8_t*>(text.data);
  if (whole)
    TheFossil().TransmitBlock(s.comPort - 1, from, text.size + 2);
  else
    SendLineEnd();
}

// Borrows the localOutput flag for the length of the call, so the text reaches the caller alone,
// and then puts back the value it found.
void DoorRemoteWriteLn(TextView text, int16_t count) {
  bool local = SessionState.localOutput;
  SessionState.localOutput = false;
  DoorWriteLn(text, count);
  SessionState.localOutput = local;
}

// A count of 3 sends three backspaces, three spaces and three backspaces: the characters are
// blanked and the cursor ends where the first of them stood.
void DoorBackspace(int16_t count) {
  Text255 t = RepeatStr(count, "\b");
  t += RepeatStr(count, " ");
  t += RepeatStr(count, "\b");
  DoorWrite(t);
}

// The local window is cleared even when the emulation has no code for it, unlike in DoorClrEol and
// DoorGotoXY, which then leave both screens alone.
void DoorClrScr() {
  DoorIsLive();
  if (SessionState.lastError != ErrNone) return;
  ConClearWindow();
  if (const FixedCode code = EmulationAct(kEmulation.clearScreen)) DoorRemoteWriteLn(code, 0);
  SessionState.lineCount = 1;
}

void DoorClrEol() {
  DoorIsLive();
  if (SessionState.lastError != ErrNone) return;
  const FixedCode code = EmulationAct(kEmulation.clearToEol);
  if (!code) return;
  DoorRemoteWriteLn(code, 0);
  ConClearEol();
}

void DoorGotoXY(uint8_t column, uint8_t row) {
  DoorIsLive();
  if (SessionState.lastError != ErrNone) return;
  const PositionCode code = EmulationAct(kEmulation.position);
  if (!code) return;
  DoorRemoteWriteLn(code(column, row), 0);
  ConGoto(column, row);
}

// Works from the console's present position in signed 16 bits, so a move past the left or top edge
// goes below 1 and is caught by the limits: column 3 moved left by 5 gives -2, then 1.
void DoorMoveCursor(uint8_t count, char direction) {
  SessionRecord& s = SessionState;
  s.cursorX = static_cast<int16_t>(ConColumn());
  s.cursorY = static_cast<int16_t>(ConRow());
  switch (direction) {
    case 'L':
    case 'l': s.cursorX = static_cast<int16_t>(s.cursorX - count); break;
    case 'R':
    case 'r': s.cursorX = static_cast<int16_t>(s.cursorX + count); break;
    case 'D':
    case 'd': s.cursorY = static_cast<int16_t>(s.cursorY + count); break;
    case 'U':
    case 'u': s.cursorY = static_cast<int16_t>(s.cursorY - count); break;
    // An unknown letter leaves the position as read, and the limits and ConGoto still run.
    default: s.lastError = ErrDirection; break;
  }
  if (s.cursorX < 1) s.cursorX = 1;
  if (s.cursorX > 80) s.cursorX = 80;
  if (s.cursorY < 1) s.cursorY = 1;
  if (s.cursorY > 25) s.cursorY = 25;
  ConGoto(s.cursorX, s.cursorY);
}
