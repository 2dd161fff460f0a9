// Turns the bytes a local terminal sends into PC keys: printable bytes as they
// are, Backspace (7Fh or 08h) as 08h, and the cursor, editing and function keys
// as kExtendedKey + their scan code. A lone Esc is told from the start of a
// sequence only by time: the caller calls Expire when no byte came soon enough.
// An unknown sequence is dropped whole; Esc followed by a letter is Esc, then
// the letter.
#pragma once

#include <cstdint>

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

 private:
  enum class State { Ground, Esc, Csi, CsiBracket, Ss3 };
  void Emit(int key);
  void Ground(uint8_t byte);
  void FinishCsi(uint8_t final);

  bool utf8_;
  State state_ = State::Ground;
  char params_[16] = {};
  int paramLen_ = 0;
  bool overflow_ = false;
  uint32_t acc_ = 0;
  int need_ = 0;
  uint32_t min_ = 0;
  static constexpr int kCap = 64;
  int keys_[kCap] = {};
  int head_ = 0, count_ = 0;
};
