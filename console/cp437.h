// Code page 437 and Unicode: the glyph table shared by the local terminal, the
// caller's line when it speaks UTF-8, what is printed for the sysop and the tool
// that builds the manual's image, with a small UTF-8 coder.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode form of a CP437 glyph. The control range 01h-1Fh and 7Fh give
// their glyphs (a smiley, arrows, the house); 00h gives a space.
uint32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte whose glyph is cp, or -1. ASCII maps to itself; above it only
// the glyphs 80h-FFh are searched, so a control code is never made up from text.
int UnicodeToCp437(uint32_t cp);

// Writes cp as UTF-8 into out (4 bytes room); the number of bytes.
std::size_t Utf8Encode(uint32_t cp, uint8_t* out);

// The UTF-8 form of one PC character for a reader on Linux (the sysop's log, a
// printed message) into out (room for 4 bytes); the number of bytes. Bytes
// below 80h stay themselves; from 80h up they are their glyphs.
std::size_t PcCharToUtf8(uint8_t c, char* out);

// Takes UTF-8 byte by byte. A malformed sequence is dropped whole.
class Utf8Decoder {
 public:
  // True when byte completed a character, which is stored in *cp.
  bool Push(uint8_t byte, uint32_t* cp);
  void Reset() { need_ = 0; }
  // Within a sequence: a lead byte came and not yet all that it announced.
  bool Within() const { return need_ > 0; }

 private:
  uint32_t acc_ = 0;
  int need_ = 0;
  uint32_t min_ = 0;
};

// The keys of a caller on a CP437 line. Hosts that translate only the door's
// output pass a UTF-8 terminal's keys on as they are: a complete, valid UTF-8
// sequence of a character CP437 has is taken as that character, and of one it
// lacks (or has only below 80h) is one key "?"; every other byte (a lone high
// byte, a broken or invalid sequence) is the CP437 character it is. An
// unfinished sequence is held until it is whole or is known not to be; Release
// gives it up as its bytes (the rest never came).
class Cp437KeyDecoder {
 public:
  // Takes one byte; writes what it completes into out (room for 4); the count.
  std::size_t Push(uint8_t byte, uint8_t* out);
  // The bytes held of an unfinished sequence, as they are; the count (0-3).
  std::size_t Release(uint8_t* out);
  bool Holding() const { return held_ > 0; }
  void Reset() {
    held_ = 0;
    utf8_.Reset();
  }

 private:
  Utf8Decoder utf8_;
  uint8_t bytes_[4] = {};
  std::size_t held_ = 0;
};
