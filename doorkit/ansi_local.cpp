// DoorWriteAnsi and the local ANSI parser.
//
// The caller's terminal understands ANSI; the local console only BEL, BS, CR and
// LF. So the text goes to the caller unchanged and is drawn locally by a small
// parser that acts on the sequences that matter for the picture: cursor moves,
// clearing and colours. Unknown finals are not errors: everything up to one of
// the eleven known finals is parameter text.
#include "console/console.h"
#include "doorkit/doorkit.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// Parser states: plain text, an ESC seen, inside ESC "[" collecting parameters.
enum class AnsiState : uint8_t { Text, Escape, Params };

// The parameter text as a number taken modulo 256; not a number counts as 0.
uint8_t Number(TextView t) { return static_cast<uint8_t>(StrToInt(t)); }

TextView Slice(const Text255& p, std::size_t from, std::size_t to) {
  return TextView(p.data() + from, to - from);
}

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) as PC colour numbers.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One colour parameter applied to the working nibbles and the bold/blink flags.
void ApplySgr(uint8_t code, uint8_t& fg, uint8_t& bg) {
  SessionRecord& s = SessionState;
  switch (code) {
    case 0: fg = 7; bg = 0; s.ansiBold = false; s.ansiBlink = false; return;
    case 1: s.ansiBold = true; return;
    case 4: fg = 4; return;  // underline is shown as red
    case 5: s.ansiBlink = true; return;
    case 7: fg = 0; bg = 7; s.ansiBold = false; s.ansiBlink = false; return;
    case 8: fg = 0; bg = 0; s.ansiBold = false; s.ansiBlink = false; return;
    default: break;
  }
  if (code >= 30 && code <= 37) fg = kPcColour[code - 30];
  else if (code >= 40 && code <= 47) bg = kPcColour[code - 40];
}

void Move(const Text255& p, char direction) {
  uint8_t n = Number(p);
  DoorMoveCursor(n == 0 ? 1 : n, direction);
}

void CursorUp(const Text255& p) { Move(p, 'U'); }
void CursorDown(const Text255& p) { Move(p, 'D'); }
void CursorRight(const Text255& p) { Move(p, 'R'); }
void CursorLeft(const Text255& p) { Move(p, 'L'); }

// Row 0 or column 0 lies outside the window, so ConGoto leaves the cursor.
void CursorPosition(const Text255& p) {
  if (p.empty()) {
    ConGoto(1, 1);
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != ';') continue;
    uint8_t r = Number(Slice(p, 0, i));
    uint8_t c = Number(Slice(p, i + 1, p.size()));
    ConGoto(c, r == 0 ? 1 : r);
    return;
  }
  ConGoto(1, Number(p));
}

void ClearScreen(const Text255&) { ConClearWindow(); }
void ClearLine(const Text255&) { ConClearEol(); }

// Bits 3 and 7 of conAttr belong to ansiBold and ansiBlink: they are taken off
// with the flags as they stand (even when an earlier DoorSetColor put them
// there) and put back afterwards, in 8-bit arithmetic.
void Colours(const Text255& p) {
  SessionRecord& s = SessionState;
  uint8_t attr = conAttr;
  if (s.ansiBlink) attr = static_cast<uint8_t>(attr - 128);
  if (s.ansiBold) attr = static_cast<uint8_t>(attr - 8);
  uint8_t fg = attr & 0x0F;
  uint8_t bg = attr >> 4;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != ';') continue;
    ApplySgr(Number(Slice(p, start, i)), fg, bg);
    start = i + 1;
  }
  attr = static_cast<uint8_t>(bg * 16 + fg);
  if (s.ansiBold) attr = static_cast<uint8_t>(attr + 8);
  if (s.ansiBlink) attr = static_cast<uint8_t>(attr + 128);
  conAttr = attr;
}

void SavePosition(const Text255&) {
  SessionState.savedX = static_cast<uint8_t>(ConColumn());
  SessionState.savedY = static_cast<uint8_t>(ConRow());
}

void RestorePosition(const Text255&) { ConGoto(SessionState.savedX, SessionState.savedY); }

// The final letters, in exactly these cases, and what each does locally.
struct AnsiFinal {
  char letter;
  void (*act)(const Text255& p);
};
constexpr AnsiFinal kFinals[] = {
    {'A', CursorUp},   {'B', CursorDown},  {'C', CursorRight},    {'D', CursorLeft},
    {'H', CursorPosition}, {'f', CursorPosition}, {'J', ClearScreen}, {'K', ClearLine},
    {'m', Colours},    {'s', SavePosition}, {'u', RestorePosition},
};

const AnsiFinal* FindFinal(uint8_t ch) {
  for (const AnsiFinal& f : kFinals)
    if (static_cast<uint8_t>(f.letter) == ch) return &f;
  return nullptr;
}

// Draws the text on the local console, interpreting its ANSI sequences. A
// sequence cut off by the end of the text is drawn as the characters it holds.
void DrawAnsiLocally(TextView text) {
  AnsiState state = AnsiState::Text;
  Text255 p;
  for (std::size_t i = 0; i < text.size; ++i) {
    uint8_t ch = text[i];
    switch (state) {
      case AnsiState::Text:
        if (ch == kEsc) state = AnsiState::Escape;
        else ConPutChar(ch);
        break;
      case AnsiState::Escape:
        if (ch == '[') {
          p.clear();
          state = AnsiState::Params;
          break;
        }
        ConPutChar(kEsc);  // an ESC not followed by "[" is a glyph
        if (ch != kEsc) {  // another ESC may still start a sequence
          ConPutChar(ch);
          state = AnsiState::Text;
        }
        break;
      case AnsiState::Params:
        if (const AnsiFinal* f = FindFinal(ch)) {
          f->act(p);
          state = AnsiState::Text;
        } else {
          p.append(static_cast<char>(ch));
        }
        break;
    }
  }
  if (state == AnsiState::Escape) {
    ConPutChar(kEsc);
  } else if (state == AnsiState::Params) {
    ConPutChar(kEsc);
    ConPutChar('[');
    ConPutText(p);
  }
}

}  // namespace

void DoorWriteAnsi(TextView text, int16_t count) {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError != ErrNone) return;
  switch (s.emulation) {
    case EmuTty:
    case EmuAvatar: s.lastError = ErrEmulation; return;
    case EmuAnsi: break;
    default: return;
  }
  if (s.localOutput) DrawAnsiLocally(text);
  DoorRemoteWriteLn(text, count);
  for (int16_t i = 0; i < count; ++i)
    if (s.localOutput) ConNewLine();
}
