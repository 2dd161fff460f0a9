#include "platform/key_decoder.h"

#include <cstdlib>
#include <cstring>

#include "console/scan_codes.h"
#include "console/terminal.h"

namespace {

constexpr int kEsc = 0x1B;

// A key's PC codes alone and with Shift, Ctrl or Alt. Where the PC has no code
// of its own for a combination (Shift with an arrow) the key's own code stands.
struct KeyCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr KeyCodes kUp = {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp};
constexpr KeyCodes kDown = {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown};
constexpr KeyCodes kLeft = {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft};
constexpr KeyCodes kRight = {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight};
constexpr KeyCodes kHome = {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome};
constexpr KeyCodes kEnd = {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd};
constexpr KeyCodes kPgUp = {kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp};
constexpr KeyCodes kPgDn = {kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn};
constexpr KeyCodes kIns = {kScanIns, kScanIns, kScanCtrlIns, kScanAltIns};
constexpr KeyCodes kDel = {kScanDel, kScanDel, kScanCtrlDel, kScanAltDel};
constexpr KeyCodes kF11 = {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11};
constexpr KeyCodes kF12 = {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12};
constexpr KeyCodes kShiftTab = {kScanShiftTab, kScanShiftTab, kScanShiftTab, kScanShiftTab};
constexpr KeyCodes F(int n) { return {ScanF(n), ScanShiftF(n), ScanCtrlF(n), ScanAltF(n)}; }

// CSI or SS3 final byte -> key.
struct FinalKey {
  char final;
  KeyCodes key;
};
constexpr FinalKey kFinals[] = {
    {'A', kUp},  {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome},     {'F', kEnd},
    {'P', F(1)}, {'Q', F(2)},  {'R', F(3)},   {'S', F(4)},  {'Z', kShiftTab},
};

// CSI n ~ -> key.
struct TildeKey {
  int number;
  KeyCodes key;
};
constexpr TildeKey kTildes[] = {
    {1, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},   {5, kPgUp}, {6, kPgDn}, {7, kHome},
    {8, kEnd},  {11, F(1)}, {12, F(2)}, {13, F(3)},  {14, F(4)}, {15, F(5)}, {17, F(6)},
    {18, F(7)}, {19, F(8)}, {20, F(9)}, {21, F(10)}, {23, kF11}, {24, kF12},
};

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr uint8_t kLinuxF[] = {ScanF(1), ScanF(2), ScanF(3), ScanF(4), ScanF(5)};

const KeyCodes* FinalKeyOf(uint8_t final) {
  for (const FinalKey& f : kFinals)
    if (f.final == final) return &f.key;
  return nullptr;
}

// xterm's modifier parameter is 1 + a mask: Shift 1, Alt 2, Ctrl 4, Meta 8.
// As on the PC, Alt wins over Ctrl, and Ctrl over Shift; Meta counts as Alt.
uint8_t WithModifier(const KeyCodes& k, int modifier) {
  const int mask = modifier > 1 ? modifier - 1 : 0;
  if (mask & (2 | 8)) return k.alt;
  if (mask & 4) return k.ctrl;
  if (mask & 1) return k.shift;
  return k.plain;
}

}  // namespace

void KeyDecoder::Emit(int key) {
  if (count_ == kCap) return;  // cannot happen while the reader keeps to Room()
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
  if (utf8_) {
    uint32_t cp = 0;
    if (!utf8Decoder_.Push(b, &cp)) return;  // within a character, or a broken one dropped
    if (cp >= 0x80) {
      if (int c = UnicodeToCp437(cp); c >= 0) Emit(c);
      return;
    }
  }
  if (b == kEsc) {
    state_ = State::Esc;
    return;
  }
  if (b == 0x7F || b == 0x08) {
    Emit(0x08);
    return;
  }
  Emit(b);
}

// A complete CSI or SS3 sequence; params_ holds what came between it and final.
void KeyDecoder::Finish(uint8_t final) {
  const bool ss3 = state_ == State::Ss3;
  state_ = State::Ground;
  if (overflow_) return;
  params_[paramLen_] = 0;
  // Private sequences (ESC [ ? ..., ESC [ > ...) are answers, not keys.
  if (paramLen_ > 0 && (params_[0] < '0' || params_[0] > ';')) return;
  // "n;m": the key's number and the modifier; an SS3 key may carry the
  // modifier alone (ESC O 5 P).
  const int first = std::atoi(params_);
  const char* semicolon = std::strchr(params_, ';');
  const int modifier = semicolon ? std::atoi(semicolon + 1) : ss3 ? first : 1;
  if (ss3 && final == 'M') return Emit(0x0D);  // keypad Enter
  if (!ss3 && final == '~') {
    for (const TildeKey& t : kTildes)
      if (t.number == first) return Emit(kExtendedKey + WithModifier(t.key, modifier));
    return;
  }
  if (const KeyCodes* k = FinalKeyOf(final)) Emit(kExtendedKey + WithModifier(*k, modifier));
}

void KeyDecoder::Push(uint8_t b) {
  switch (state_) {
    case State::Ground: Ground(b); return;
    case State::Esc:
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::Csi : State::Ss3;
        paramLen_ = 0;
        overflow_ = false;
      } else {
        // Esc, then whatever followed it (Esc + letter is not Alt).
        Emit(kEsc);
        state_ = State::Ground;
        Ground(b);
      }
      return;
    case State::Csi:
    case State::Ss3:
      if (state_ == State::Csi && b == '[' && paramLen_ == 0) {
        state_ = State::CsiBracket;
      } else if (b >= 0x20 && b <= 0x3F) {
        if (paramLen_ < static_cast<int>(sizeof params_) - 1)
          params_[paramLen_++] = static_cast<char>(b);
        else
          overflow_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        Finish(b);
      } else {
        // A control byte inside a sequence: the sequence is dropped.
        state_ = b == kEsc ? State::Esc : State::Ground;
      }
      return;
    case State::CsiBracket:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') Emit(kExtendedKey + kLinuxF[b - 'A']);
      return;
  }
}
