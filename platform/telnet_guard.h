// A filter in front of the telnet parser for what a caller must not be able to
// start unasked: a COMPRESS2 (MCCP, option 86) subnegotiation makes libtelnet
// inflate every later byte, although the door never offered compression, and
// the caller's keys would all be lost. Such a subnegotiation is dropped whole;
// every other byte passes unchanged, also when a command is split across reads.
#pragma once

#include <cstddef>
#include <cstdint>

class TelnetGuard {
 public:
  // Filters n bytes into out, which has room for n + 2 (two bytes held back
  // from the previous read may come out first). Returns the count written.
  std::size_t Filter(const uint8_t* in, std::size_t n, uint8_t* out);

 private:
  enum class State : uint8_t { Data, Iac, Option, IacSb, Skip, SkipIac };
  State state_ = State::Data;
};
