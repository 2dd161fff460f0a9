// Turns the bytes a local terminal sends into PC keys: printable bytes as they
// are, Backspace (7Fh or 08h) as 08h, and the cursor, editing and function keys
// as kExtendedKey + their scan code, with Shift, Ctrl and Alt as xterm reports
// them giving the PC's codes for the combination. A lone Esc is told from the
// start of a sequence only by time: the caller calls Expire when no byte came
// soon enough. An unknown sequence is dropped whole; Esc followed by a letter
// is Esc, then the letter.
#pragma once

#include <cstdint>

#include "console/cp437.h"

class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}
  void Push(uint8_t byte);
  // An escape sequence has begun and is not complete.
  bool Pending() const { return state_ != State::Ground; }
  // The wait for the rest ran out: a lone Esc is the Esc key, a partial sequence is dropped.
  void Expire();
  // The next decoded key.
  bool Next(int* key);
  bool HasKey() const { return count_ > 0; }
  // How many more bytes can be pushed without a key being lost: one byte
  // never makes more keys than the bytes before it that made none.
  int Room() const { return kCap - count_ - (state_ == State::Ground ? 0 : 1); }

 private:
  enum class State { Ground, Esc, Csi, CsiBracket, Ss3 };
  void Emit(int key);
  void Ground(uint8_t byte);
  void Finish(uint8_t final);

  bool utf8_;
  Utf8Decoder utf8Decoder_;
  State state_ = State::Ground;
  char params_[16] = {};
  int paramLen_ = 0;
  bool overflow_ = false;
  static constexpr int kCap = 256;
  int keys_[kCap] = {};
  int head_ = 0, count_ = 0;
};
