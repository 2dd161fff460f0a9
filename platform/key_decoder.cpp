#include "platform/key_decoder.h"

#include <cstdlib>

#include "console/terminal.h"
#include "platform/cp437.h"

namespace {

constexpr int kEsc = 0x1B;

// Scan codes of the PC keyboard.
enum Scan : int {
  kF1 = 0x3B, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
  kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53,
};

// CSI or SS3 final byte -> key (modifier parameters are ignored).
struct FinalKey {
  char final;
  int scan;
};
constexpr FinalKey kFinals[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2},   {'R', kF3},    {'S', kF4},
};

// CSI n ~ -> key.
struct TildeKey {
  int number;
  int scan;
};
constexpr TildeKey kTildes[] = {
    {1, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},  {5, kPgUp}, {6, kPgDn}, {7, kHome}, {8, kEnd},
    {11, kF1},  {12, kF2},  {13, kF3},  {14, kF4},  {15, kF5},  {17, kF6},  {18, kF7},  {19, kF8},
    {20, kF9},  {21, kF10},
};

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr int kLinuxF[] = {kF1, kF2, kF3, kF4, kF5};

int FinalScan(uint8_t final) {
  for (const FinalKey& f : kFinals)
    if (f.final == final) return f.scan;
  return 0;
}

}  // namespace

void KeyDecoder::Emit(int key) {
  if (count_ == kCap) return;  // a flood of keys: the newest are dropped
  keys_[(head_ + count_) % kCap] = key;
  ++count_;
}

bool KeyDecoder::Next(int* key) {
  if (count_ == 0) return false;
  *key = keys_[head_];
  head_ = (head_ + 1) % kCap;
  --count_;
  return true;
}

void KeyDecoder::Expire() {
  if (state_ == State::Esc) Emit(kEsc);
  state_ = State::Ground;
}

void KeyDecoder::Ground(uint8_t b) {
  if (need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      acc_ = (acc_ << 6) | (b & 0x3F);
      if (--need_ == 0 && acc_ >= min_) {
        int c = UnicodeToCp437(acc_);
        if (c >= 0) Emit(c);
      }
      return;
    }
    need_ = 0;
  }
  if (b == kEsc) {
    state_ = State::Esc;
    return;
  }
  if (b == 0x7F || b == 0x08) {
    Emit(0x08);
    return;
  }
  if (utf8_ && b >= 0x80) {
    if ((b & 0xE0) == 0xC0) acc_ = b & 0x1F, need_ = 1, min_ = 0x80;
    else if ((b & 0xF0) == 0xE0) acc_ = b & 0x0F, need_ = 2, min_ = 0x800;
    else if ((b & 0xF8) == 0xF0) acc_ = b & 0x07, need_ = 3, min_ = 0x10000;
    return;
  }
  Emit(b);
}

void KeyDecoder::FinishCsi(uint8_t final) {
  state_ = State::Ground;
  if (overflow_) return;
  params_[paramLen_] = 0;
  if (final == '~') {
    int n = std::atoi(params_);
    for (const TildeKey& t : kTildes)
      if (t.number == n) return Emit(kExtendedKey + t.scan);
    return;
  }
  // Private sequences (ESC [ ? ..., ESC [ > ...) are answers, not keys.
  if (paramLen_ > 0 && (params_[0] < '0' || params_[0] > ';')) return;
  if (int scan = FinalScan(final)) Emit(kExtendedKey + scan);
}

void KeyDecoder::Push(uint8_t b) {
  switch (state_) {
    case State::Ground:
      Ground(b);
      return;
    case State::Esc:
      if (b == '[') {
        state_ = State::Csi;
        paramLen_ = 0;
        overflow_ = false;
      } else if (b == 'O') {
        state_ = State::Ss3;
      } else {
        // Esc, then whatever followed it (Esc + letter is not Alt).
        Emit(kEsc);
        state_ = State::Ground;
        Ground(b);
      }
      return;
    case State::Csi:
      if (b == '[' && paramLen_ == 0) {
        state_ = State::CsiBracket;
      } else if (b >= 0x20 && b <= 0x3F) {
        if (paramLen_ < static_cast<int>(sizeof params_) - 1) params_[paramLen_++] = static_cast<char>(b);
        else overflow_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        FinishCsi(b);
      } else {
        // A control byte inside a sequence: the sequence is dropped.
        state_ = State::Ground;
        if (b == kEsc) state_ = State::Esc;
      }
      return;
    case State::CsiBracket:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') Emit(kExtendedKey + kLinuxF[b - 'A']);
      return;
    case State::Ss3:
      state_ = State::Ground;
      if (b == 'M') {
        Emit(0x0D);  // keypad Enter
      } else if (int scan = FinalScan(b)) {
        Emit(kExtendedKey + scan);
      }
      return;
  }
}
