/*
 * Turns CP437 bytes into Unicode and UTF-8, and UTF-8 back into code points and CP437 keys. Two
 * tables give the glyphs, and the upper one is also searched backwards to find a byte.
 * Cp437KeyDecoder feeds a Utf8Decoder while keeping the raw bytes, so a sequence that fails can
 * still come out as single characters. The two must stay in step: bytes are held only while the
 * inner decoder is within a sequence.
 */
#include "console/cp437.h"

namespace {

// 00h-1Fh as the PC draws them; 00h is drawn blank.
constexpr uint16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by byte - 80h. No entry is below 80h, so the backward search cannot clash with ASCII.
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

uint32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

int UnicodeToCp437(uint32_t cp) {
  // Not a full inverse of Cp437ToUnicode: 7Fh maps to itself here, while the house glyph 2302h,
  // which 7Fh is drawn as, gives -1.
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

std::size_t Utf8Encode(uint32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    // For example 2502h becomes E2h 94h 82h: the top 4 bits, then two groups of 6.
    out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

std::size_t PcCharToUtf8(uint8_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  uint8_t bytes[4];
  const std::size_t n = Utf8Encode(Cp437ToUnicode(c), bytes);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(bytes[i]);
  return n;
}

// acc_ gathers the payload bits, need_ counts the continuation bytes still due, and min_ is the
// smallest value that justifies the sequence's length. *cp is written only when the result is
// true.
bool Utf8Decoder::Push(uint8_t byte, uint32_t* cp) {
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      acc_ = (acc_ << 6) | (byte & 0x3F);
      if (--need_ > 0) return false;
      // Overlong forms, surrogates and values past Unicode are dropped.
      if (acc_ < min_ || acc_ > 0x10FFFF || (acc_ >= 0xD800 && acc_ <= 0xDFFF)) return false;
      *cp = acc_;
      return true;
    }
    need_ = 0;  // a broken sequence: drop it and look at this byte afresh
  }
  if (byte < 0x80) {
    *cp = byte;
    return true;
  }
  if ((byte & 0xE0) == 0xC0) {
    acc_ = byte & 0x1F, need_ = 1, min_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    acc_ = byte & 0x0F, need_ = 2, min_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    acc_ = byte & 0x07, need_ = 3, min_ = 0x10000;
  }
  // Reached after a lead byte, and also by a stray continuation byte or F8h-FFh, which leave need_
  // at 0 and so vanish.
  return false;
}

std::size_t Cp437KeyDecoder::Push(uint8_t byte, uint8_t* out) {
  std::size_t n = 0;
  // The released bytes go out ahead of the new one: E2h 94h, then "A", gives all three in order.
  // At most 3 are held, so the new byte still fits in out.
  if (held_ > 0 && (byte & 0xC0) != 0x80) n = Release(out);  // no continuation: not UTF-8
  if (held_ == 0) {
    // Only C2h-F4h can begin a sequence; anything else is a character of its own.
    if (byte < 0xC2 || byte > 0xF4) {
      out[n] = byte;
      return n + 1;
    }
    uint32_t unused;
    utf8_.Reset();
    utf8_.Push(byte, &unused);
    bytes_[held_++] = byte;
    return n;
  }
  bytes_[held_++] = byte;
  uint32_t cp = 0;
  if (utf8_.Push(byte, &cp)) {
    // One key, as the caller typed one: the character, or "?" where CP437
    // has none from 80h up (a control glyph is never made from a key).
    const int c = UnicodeToCp437(cp);
    held_ = 0;
    out[n] = c >= 0x80 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
    return n + 1;
  }
  // A continuation byte released nothing above, so n is 0 and up to 4 failed bytes fit. E0h 80h
  // 80h, for example, decodes to 0, below min_, and comes out as three characters.
  if (utf8_.Within()) return n;
  // Not valid (overlong, a surrogate, past Unicode): the bytes themselves.
  for (std::size_t i = 0; i < held_; ++i) out[n + i] = bytes_[i];
  n += held_;
  held_ = 0;
  return n;
}

std::size_t Cp437KeyDecoder::Release(uint8_t* out) {
  for (std::size_t i = 0; i < held_; ++i) out[i] = bytes_[i];
  const std::size_t n = held_;
  held_ = 0;
  utf8_.Reset();
  return n;
}
