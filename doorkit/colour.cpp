// Colour control: one attribute byte to the caller as ANSI or AVATAR, and to the
// local console.
#include "console/console.h"
#include "doorkit/doorkit.h"

namespace {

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

}  // namespace

void DoorSetColor(uint8_t attr) {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError != ErrNone) return;
  const uint8_t passed = attr;
  switch (s.emulation) {
    case EmuTty:
      if (!s.ttyLocalPlain) conAttr = attr;
      s.lastError = ErrEmulation;
      return;
    case EmuAnsi: {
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
      return;
    }
    case EmuAvatar: {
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
      return;
    }
    default:
      return;
  }
}

void DoorSetFore(uint8_t colour) { DoorSetColor(colour); }

void DoorSetBack(uint8_t colour) {
  DoorSetColor(static_cast<uint8_t>((colour * 16 + SessionState.curFore) & 0xFF));
}
