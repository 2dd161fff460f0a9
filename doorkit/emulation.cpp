// The emulation rules and the codes each emulation sends: clearing, cursor
// placing, colours and coded text, operation by operation for TTY, ANSI,
// AVATAR and the values beyond them; and how each display type is shown.
#include "doorkit/emulation.h"

#include <initializer_list>

#include "console/console.h"
#include "doorkit/doorkit.h"

namespace {

// ---- Cursor placing: row first on both, decimal in ANSI, bytes in AVATAR.

Text255 AnsiPosition(uint8_t column, uint8_t row) {
  return "\x1B[" + IntToStr(row) + ";" + IntToStr(column) + "H";
}

Text255 AvatarPosition(uint8_t column, uint8_t row) {
  const char code[4] = {0x16, 0x08, static_cast<char>(row), static_cast<char>(column)};
  return Text255(TextView(code, 4));
}

// ---- Colours.

// By the attribute's low nibble. Colour 7 relies on the terminal's default.
const char* const kForeCodes[16] = {
    "0;30;", "0;34;", "0;32;", "0;36;", "0;31;", "0;35;", "0;33;", "0;",
    "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;",
};
const char* const kBackCodes[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

// Blink is an attribute above 128 (128 itself is not): ansiBlink tells, and the
// attribute without its blink bit is returned.
uint8_t TakeBlink(uint8_t attr) {
  SessionState.ansiBlink = attr > 128;
  return SessionState.ansiBlink ? static_cast<uint8_t>(attr - 128) : attr;
}

// TTY sends no colour; the local one changes only when ttyLocalPlain is off.
void TtyColour(uint8_t attr) {
  if (!SessionState.ttyLocalPlain) conAttr = attr;
}

// Only what differs from the foreground last sent; a reset first after blink.
// 128 alone gives background 8, which has no code.
void AnsiColour(uint8_t attr) {
  SessionRecord& s = SessionState;
  const uint8_t passed = attr;
  BoundedText<15> seq = "\x1B[";
  if (s.ansiBlink) seq += "0;";
  attr = TakeBlink(attr);
  uint8_t fg = attr & 0x0F;
  uint8_t bg = attr >> 4;
  if (s.curFore != fg) seq += kForeCodes[fg];
  if (bg <= 7) seq += kBackCodes[bg];
  if (s.ansiBlink) seq += ";5";
  seq += "m";
  DoorRemoteWriteLn(seq, 0);
  s.curFore = static_cast<uint8_t>(fg + (s.ansiBlink ? 128 : 0));
  s.curBack = bg;
  conAttr = passed;
}

// Every call sends the attribute without its blink bit, then the blink code.
void AvatarColour(uint8_t attr) {
  SessionRecord& s = SessionState;
  const uint8_t passed = attr;
  attr = TakeBlink(attr);
  uint8_t fg = attr & 0x0F;
  uint8_t bg = attr >> 4;
  const char code[3] = {0x16, 0x01, static_cast<char>(attr)};
  DoorRemoteWriteLn(TextView(code, 3), 0);
  if (s.ansiBlink) {
    DoorRemoteWriteLn("\x16\x02", 0);
    fg = static_cast<uint8_t>(fg + 128);
  }
  s.curFore = fg;
  s.curBack = bg;
  conAttr = passed;
}

// ---- The cells.

template <typename Action>
constexpr EmulationRule<Action> Act(Action act) {
  return {act, ErrNone};
}
template <typename Action>
constexpr EmulationRule<Action> Refuse(Action act = nullptr) {
  return {act, ErrEmulation};
}
template <typename Action>
constexpr EmulationRule<Action> Nothing() {
  return {nullptr, ErrNone};
}

}  // namespace

const EmulationTable kEmulation = {
    // Columns: TTY, ANSI, AVATAR, 3, above 3.
    //
    // ESC[2J alone leaves the cursor where it was on terminals that follow
    // ECMA-48 (PuTTY, xterm); ESC[H puts it home as ANSI.SYS does, so the
    // caller's picture starts where the local one does.
    .clearScreen = {{Act<FixedCode>("\x0C"), Act<FixedCode>("\x1B[2J\x1B[H"), Act<FixedCode>("\x0C"),
                     Nothing<FixedCode>(), Nothing<FixedCode>()}},
    .clearToEol = {{Refuse<FixedCode>(), Act<FixedCode>("\x1B[K"), Act<FixedCode>("\x16\x07"),
                    Nothing<FixedCode>(), Nothing<FixedCode>()}},
    .position = {{Refuse<PositionCode>(), Act<PositionCode>(AnsiPosition), Act<PositionCode>(AvatarPosition),
                  Nothing<PositionCode>(), Nothing<PositionCode>()}},
    // TTY refuses a colour, yet still takes it locally when ttyLocalPlain is off.
    .colour = {{Refuse<ColourCode>(TtyColour), Act<ColourCode>(AnsiColour), Act<ColourCode>(AvatarColour),
                Nothing<ColourCode>(), Nothing<ColourCode>()}},
    .writeAnsi = {{Refuse<LocalDrawing>(), Act<LocalDrawing>(DrawAnsiLocally), Refuse<LocalDrawing>(),
                   Nothing<LocalDrawing>(), Nothing<LocalDrawing>()}},
    // 3 is refused here, where DoorWriteAnsi passes over it.
    .writeAvatar = {{Refuse<LocalDrawing>(), Refuse<LocalDrawing>(), Act<LocalDrawing>(DrawAvatarLocally),
                     Refuse<LocalDrawing>(), Nothing<LocalDrawing>()}},
    .statusWord = {{"Mono", "Ansi", "Avt0", "", ""}},
    .displayType = {{TypeText, TypeAnsi, TypeAvatar, TypeSilent, TypeSilent}},
};

uint8_t EmulationShowing(uint8_t displayType) {
  for (uint8_t emulation : {EmuTty, EmuAnsi, EmuAvatar})
    if (kEmulation.displayType[emulation] == displayType) return emulation;
  return EmuAnsi;
}

namespace {
void WriteEndedAnsi(TextView text) { WriteCoded(text, 1, kEmulation.writeAnsi, true); }
void WriteEndedAvatar(TextView text) { WriteCoded(text, 1, kEmulation.writeAvatar, true); }
}  // namespace

const DisplayTable kDisplay = {{
    // TypeText: plain lines, never cut.
    {.writeLine = DoorWriteLn,
     .writeEndedLine = nullptr,
     .markFirst = -1,
     .markLow = 0,
     .markHigh = 0,
     .argumentsAfter = -1},
    // TypeAnsi: a piece begins with ESC "[".
    {.writeLine = DoorWriteAnsi,
     .writeEndedLine = WriteEndedAnsi,
     .markFirst = 0x1B,
     .markLow = '[',
     .markHigh = '[',
     .argumentsAfter = -1},
    // TypeAvatar: a piece begins with 16h and a command byte 01h-08h; in 16h
    // 08h row column, a row of 0Dh and a column of 0Ah are no line end.
    {.writeLine = DoorWriteAvatar,
     .writeEndedLine = WriteEndedAvatar,
     .markFirst = 0x16,
     .markLow = 0x01,
     .markHigh = 0x08,
     .argumentsAfter = 0x16},
    // TypeSilent and every unknown type: nothing.
    {.writeLine = nullptr,
     .writeEndedLine = nullptr,
     .markFirst = -1,
     .markLow = 0,
     .markHigh = 0,
     .argumentsAfter = -1},
}};

void WriteCoded(TextView text, int16_t count, const EmulationRow<EmulationRule<LocalDrawing>>& row,
                bool endFollows) {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError != ErrNone) return;
  const LocalDrawing draw = EmulationAct(row);
  if (!draw) return;
  if (s.localOutput) draw(text);
  if (endFollows)
    DoorRemoteWriteEndedLine(text);
  else
    DoorRemoteWriteLn(text, count);
  for (int16_t i = 0; i < count; ++i)
    if (s.localOutput) ConNewLine();
}
