#include "platform/telnet_guard.h"

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
constexpr uint8_t kCompress2 = 86;

}  // namespace

std::size_t TelnetGuard::Filter(const uint8_t* in, std::size_t n, uint8_t* out) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t c = in[i];
    switch (state_) {
      case State::Data:
        // An IAC is held back until the byte after it shows what it starts.
        if (c == kIac)
          state_ = State::Iac;
        else
          out[w++] = c;
        break;
      case State::Iac:
        if (c == kSb) {
          state_ = State::IacSb;  // held back until the option is known
        } else {
          out[w++] = kIac;
          out[w++] = c;
          // After WILL, WONT, DO or DONT comes an option byte, whatever its value.
          state_ = (c >= kWill && c <= kDont) ? State::Option : State::Data;
        }
        break;
      case State::Option:
        out[w++] = c;
        state_ = State::Data;
        break;
      case State::IacSb:
        if (c == kCompress2) {
          state_ = State::Skip;
          break;
        }
        // The option byte, whatever its value (FFh included).
        out[w++] = kIac;
        out[w++] = kSb;
        out[w++] = c;
        state_ = State::Data;
        break;
      case State::Skip:
        if (c == kIac) state_ = State::SkipIac;
        break;
      case State::SkipIac: state_ = c == kSe ? State::Data : State::Skip; break;
    }
  }
  return w;
}
