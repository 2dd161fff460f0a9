// DoorWriteAnsi and the local ANSI parser.
//
// The caller's terminal understands ANSI; the local console only BEL, BS, CR and
// LF. So the text goes to the caller unchanged and is drawn locally by a small
// parser that acts on the sequences that matter for the picture: cursor moves,
// clearing and colours. Unknown finals are not errors: everything up to one of
// the eleven known finals is parameter text.
#include <bit>
#include <cstring>

#include "console/console.h"
#include "doorkit/doorkit.h"
#include "doorkit/emulation.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// Parser states: plain text, an ESC seen, inside ESC "[" collecting parameters.
enum class AnsiState : uint8_t { Text, Escape, Params };

// The parameter text as a number taken modulo 256; not a number counts as 0.
// Up to nine plain digits (the usual case) are read in place: StrToInt gives
// the same value for them, and it still judges everything else.
uint8_t Number(TextView t) {
  if (t.size >= 1 && t.size <= 9) {
    uint32_t v = 0;
    std::size_t i = 0;
    for (; i < t.size && static_cast<unsigned>(t[i] - '0') <= 9u; ++i) v = v * 10 + (t[i] - '0');
    if (i == t.size) return static_cast<uint8_t>(v);
  }
  return static_cast<uint8_t>(StrToInt(t));
}

TextView Slice(TextView p, std::size_t from, std::size_t to) { return TextView(p.data + from, to - from); }

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) as PC colour numbers.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One colour parameter applied to the working nibbles and the bold/blink flags.
void ApplySgr(uint8_t code, uint8_t& fg, uint8_t& bg) {
  SessionRecord& s = SessionState;
  switch (code) {
    case 0:
      fg = 7;
      bg = 0;
      s.ansiBold = false;
      s.ansiBlink = false;
      return;
    case 1: s.ansiBold = true; return;
    case 4: fg = 4; return;  // underline is shown as red
    case 5: s.ansiBlink = true; return;
    case 7:
      fg = 0;
      bg = 7;
      s.ansiBold = false;
      s.ansiBlink = false;
      return;
    case 8:
      fg = 0;
      bg = 0;
      s.ansiBold = false;
      s.ansiBlink = false;
      return;
    default: break;
  }
  if (code >= 30 && code <= 37)
    fg = kPcColour[code - 30];
  else if (code >= 40 && code <= 47)
    bg = kPcColour[code - 40];
}

void Move(TextView p, char direction) {
  uint8_t n = Number(p);
  DoorMoveCursor(n == 0 ? 1 : n, direction);
}

void CursorUp(TextView p) { Move(p, 'U'); }
void CursorDown(TextView p) { Move(p, 'D'); }
void CursorRight(TextView p) { Move(p, 'R'); }
void CursorLeft(TextView p) { Move(p, 'L'); }

// Row 0 or column 0 lies outside the window, so ConGoto leaves the cursor.
void CursorPosition(TextView p) {
  if (p.size == 0) {
    ConGoto(1, 1);
    return;
  }
  for (std::size_t i = 0; i < p.size; ++i) {
    if (p[i] != ';') continue;
    uint8_t r = Number(Slice(p, 0, i));
    uint8_t c = Number(Slice(p, i + 1, p.size));
    ConGoto(c, r == 0 ? 1 : r);
    return;
  }
  ConGoto(1, Number(p));
}

void ClearScreen(TextView) { ConClearWindow(); }
void ClearLine(TextView) { ConClearEol(); }

// Bits 3 and 7 of conAttr belong to ansiBold and ansiBlink: they are taken off
// with the flags as they stand (even when an earlier DoorSetColor put them
// there) and put back afterwards, in 8-bit arithmetic. Kept out of line, so
// that the remembered outcome in Colours costs only its lookup.
[[gnu::noinline]] void ParseColours(TextView p) {
  SessionRecord& s = SessionState;
  uint8_t attr = conAttr;
  if (s.ansiBlink) attr = static_cast<uint8_t>(attr - 128);
  if (s.ansiBold) attr = static_cast<uint8_t>(attr - 8);
  uint8_t fg = attr & 0x0F;
  uint8_t bg = attr >> 4;
  // Each number between the semicolons. Plain digits are read on the way, as
  // Number reads them; a field with anything else in it is left to Number.
  const char* q = p.data;
  const char* const end = p.data + p.size;
  for (;;) {
    const char* field = q;
    uint32_t value = 0;
    while (q < end && static_cast<unsigned>(*q - '0') <= 9u)
      value = value * 10 + static_cast<unsigned>(*q++ - '0');
    const bool plain = q == end || *q == ';';
    while (q < end && *q != ';') ++q;
    const std::size_t len = static_cast<std::size_t>(q - field);
    ApplySgr(plain && len >= 1 && len <= 9 ? static_cast<uint8_t>(value) : Number(TextView(field, len)), fg,
             bg);
    if (q == end) break;
    ++q;  // the semicolon
  }
  attr = static_cast<uint8_t>(bg * 16 + fg);
  if (s.ansiBold) attr = static_cast<uint8_t>(attr + 8);
  if (s.ansiBlink) attr = static_cast<uint8_t>(attr + 128);
  conAttr = attr;
}

// Art repeats a few colour sequences: the outcome of a short one is
// remembered for the state it met (conAttr, ansiBold, ansiBlink), as
// ParseColours would give it again.
struct ColourMemo {
  uint64_t text;   // the parameter text, its bytes packed
  uint32_t state;  // its length and the state before
  uint8_t attr;
  bool bold, blink;
};
ColourMemo colourMemo[256];

inline void Colours(TextView p) {
  SessionRecord& s = SessionState;
  if (p.size == 0 || p.size > 8) return ParseColours(p);
  // The text's bytes packed: from four on, its first four and its last four
  // (overlapping when shorter than eight) hold them all, its length being
  // part of the state.
  uint64_t text = 0;
  if (p.size >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p.data, 4);
    std::memcpy(&last, p.data + p.size - 4, 4);
    text = uint64_t{first} << 32 | last;
  } else {
    for (std::size_t i = 0; i < p.size; ++i) text = text << 8 | static_cast<uint8_t>(p[i]);
  }
  const uint32_t state = static_cast<uint32_t>(p.size) | uint32_t{conAttr} << 8 | uint32_t{s.ansiBold} << 16 |
                         uint32_t{s.ansiBlink} << 17;
  ColourMemo& m = colourMemo[((text ^ state) * 0x9E3779B97F4A7C15ull) >> 56];
  if (m.text == text && m.state == state) {
    conAttr = m.attr;
    s.ansiBold = m.bold;
    s.ansiBlink = m.blink;
    return;
  }
  ParseColours(p);
  m = {text, state, conAttr, s.ansiBold, s.ansiBlink};
}

void SavePosition(TextView) {
  SessionState.savedX = static_cast<uint8_t>(ConColumn());
  SessionState.savedY = static_cast<uint8_t>(ConRow());
}

void RestorePosition(TextView) { ConGoto(SessionState.savedX, SessionState.savedY); }

// The final letters, in exactly these cases, and what each does locally.
// Colours come first: the parser calls that act directly, the commonest by
// far, and it is the only one that neither reads nor moves the cursor.
struct AnsiFinal {
  char letter;
  void (*act)(TextView p);
};
constexpr AnsiFinal kFinals[] = {
    {'m', Colours},    {'A', CursorUp},       {'B', CursorDown},      {'C', CursorRight},
    {'D', CursorLeft}, {'H', CursorPosition}, {'f', CursorPosition},  {'J', ClearScreen},
    {'K', ClearLine},  {'s', SavePosition},   {'u', RestorePosition},
};
constexpr uint8_t kColourFinal = 1;  // 1 + the place of colours in kFinals

// What each byte is to the parser: in plain text a glyph, ESC or one of the
// console's controls (BEL, BS, CR, LF); inside a sequence 1 + the place of
// its final in kFinals, or 0 for parameter text.
struct ByteClasses {
  uint8_t final[256] = {};
  bool special[256] = {};
  constexpr ByteClasses() {
    for (std::size_t i = 0; i < sizeof kFinals / sizeof kFinals[0]; ++i)
      final[static_cast<uint8_t>(kFinals[i].letter)] = static_cast<uint8_t>(i + 1);
    special[kEsc] = special[0x07] = special[0x08] = special[0x0D] = special[0x0A] = true;
  }
};
constexpr ByteClasses kClass;

// Parameter text holds at most 255 characters; the rest of a longer one is cut.
constexpr std::size_t kParamsLimit = 255;

TextView Params(const uint8_t* from, std::size_t n) {
  return TextView(reinterpret_cast<const char*>(from), n < kParamsLimit ? n : kParamsLimit);
}

// The scans for the next byte that acts look at eight bytes at a time: in
// plain text every control lies below 1Ch, inside a sequence every final
// outside 30h-3Fh (digits and ";", the usual parameter text). The first such
// byte of the eight is found with a few word operations and then judged by
// the table; the rest of the text, under eight bytes, a byte at a time.
constexpr uint64_t kLaneOnes = 0x0101010101010101ull;
constexpr uint64_t kLaneHighs = 0x8080808080808080ull;

// Eight bytes with the first of them in the lowest lane, so that a borrow or
// a carry between lanes only ever runs past the first lane it marks.
uint64_t LoadLanes(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The high bit of each lane whose byte is below n (n at most 80h), exact up
// to the first one marked.
uint64_t LanesBelow(uint64_t v, uint8_t n) { return (v - kLaneOnes * n) & ~v & kLaneHighs; }
// The high bit of each lane whose byte is above n (n below 80h), likewise.
uint64_t LanesAbove(uint64_t v, uint8_t n) { return ((v + kLaneOnes * (0x7Fu - n)) | v) & kLaneHighs; }

std::size_t FirstLane(uint64_t marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

// The place of the next ESC, BEL, BS, CR or LF from i on, or n.
std::size_t NextSpecial(const uint8_t* b, std::size_t i, std::size_t n) {
  while (i + 8 <= n) {
    const uint64_t marks = LanesBelow(LoadLanes(b + i), 0x1C);
    if (marks == 0) {
      i += 8;
      continue;
    }
    i += FirstLane(marks);
    if (kClass.special[b[i]]) return i;
    ++i;
  }
  while (i < n && !kClass.special[b[i]]) ++i;
  return i;
}

// The place of the next known final from i on, or n.
std::size_t NextFinal(const uint8_t* b, std::size_t i, std::size_t n) {
  while (i + 8 <= n) {
    const uint64_t v = LoadLanes(b + i);
    const uint64_t marks = LanesBelow(v, 0x30) | LanesAbove(v, 0x3F);
    if (marks == 0) {
      i += 8;
      continue;
    }
    i += FirstLane(marks);
    if (kClass.final[b[i]] != 0) return i;
    ++i;
  }
  while (i < n && kClass.final[b[i]] == 0) ++i;
  return i;
}

// Runs of glyphs on their way to the console. Where it keeps cells each run
// is put at once, in the colour of its time. Where it keeps none, the runs
// only move the cursor, which no colour reads: the runs on both sides of
// colour sequences then move it in one go, before anything else.
class GlyphRuns {
 public:
  void Add(const uint8_t* glyphs, std::size_t n) {
    if (keep_)
      ConPutGlyphs(glyphs, n);
    else
      unput_ += n;
  }
  void Put() {
    if (unput_ == 0) return;
    ConSkipGlyphs(unput_);
    unput_ = 0;
  }

 private:
  const bool keep_ = ConKeepsCells();
  std::size_t unput_ = 0;
};

}  // namespace

// Draws the text on the local console, interpreting its ANSI sequences. A
// sequence cut off by the end of the text is drawn as the characters it holds.
// Runs of glyphs, and the parameter text of a sequence, are taken whole.
void DrawAnsiLocally(TextView text) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(text.data);
  const std::size_t n = text.size;
  GlyphRuns glyphs;
  AnsiState state = AnsiState::Text;
  std::size_t params = 0;  // where the parameter text of the sequence begins
  std::size_t i = 0;
  while (i < n) {
    if (state == AnsiState::Text) {
      const std::size_t j = NextSpecial(b, i, n);
      if (j > i) glyphs.Add(b + i, j - i);
      i = j + 1;
      if (j == n) break;
      if (b[j] != kEsc) {
        glyphs.Put();
        ConPutChar(b[j]);
        continue;
      }
      state = AnsiState::Escape;
      if (i == n) break;
    }
    if (state == AnsiState::Escape) {
      uint8_t ch = b[i++];
      if (ch != '[') {
        glyphs.Put();
        ConPutChar(kEsc);  // an ESC not followed by "[" is a glyph
        if (ch != kEsc) {  // another ESC may still start a sequence
          ConPutChar(ch);
          state = AnsiState::Text;
        }
        continue;
      }
      params = i;
      state = AnsiState::Params;
    }
    // The parameters, up to the final (straight on from the ESC "[" in one go).
    i = NextFinal(b, i, n);
    if (i == n) break;
    const uint8_t final = kClass.final[b[i]];
    if (final == kColourFinal) {
      Colours(Params(b + params, i - params));
    } else {
      glyphs.Put();
      kFinals[final - 1].act(Params(b + params, i - params));
    }
    state = AnsiState::Text;
    ++i;
  }
  glyphs.Put();
  if (state == AnsiState::Escape) {
    ConPutChar(kEsc);
  } else if (state == AnsiState::Params) {
    ConPutChar(kEsc);
    ConPutChar('[');
    ConPutText(Params(b + params, n - params));
  }
}

void DoorWriteAnsi(TextView text, int16_t count) { WriteCoded(text, count, kEmulation.writeAnsi); }
