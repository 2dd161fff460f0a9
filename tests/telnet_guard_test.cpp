/*
 * Feeds byte sequences to a TelnetGuard piece by piece and compares the joined output with the
 * expected stream. A subnegotiation of option 56h must vanish from its IAC SB to its IAC SE,
 * however the reads split it. Other commands and data must come through byte for byte, except that
 * an IAC ending the last piece stays held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet_guard.h"

namespace {

// Runs the guard over the pieces in turn, as successive reads.
std::string Guarded(const std::vector<std::string>& pieces) {
  TelnetGuard guard;
  std::string all;
  for (const std::string& p : pieces) {
    // Output can be longer than its piece: an IAC held from one read comes out with the next, so
    // SB 1Fh, two bytes in, can give three.
    std::vector<uint8_t> out(p.size() + 2);
    std::size_t n = guard.Filter(reinterpret_cast<const uint8_t*>(p.data()), p.size(), out.data());
    all.append(reinterpret_cast<const char*>(out.data()), n);
  }
  return all;
}

// Strings rather than chars, so that + joins them in the table.
const std::string IAC = "\xFF", SB = "\xFA", SE = "\xF0", WILL = "\xFB";

TEST(TelnetGuard, DropsOnlyACompressionStart) {
  struct Case {
    const char* what;
    std::vector<std::string> in;
    std::string out;
  } cases[] = {
      {"plain data", {"hello"}, "hello"},
      {"compression start dropped", {"a" + IAC + SB + "\x56" + IAC + SE + "b"}, "ab"},
      {"split at every byte", {"a", IAC, SB, "\x56", IAC, SE, "b"}, "ab"},
      {"escaped IAC inside the dropped part",
       {IAC + SB + "\x56" + "x" + IAC + IAC + "y" + IAC + SE + "k"},
       "k"},
      {"other subnegotiation passes",
       {IAC + SB + "\x18" + std::string(1, '\0') + "vt100" + IAC + SE},
       IAC + SB + "\x18" + std::string(1, '\0') + "vt100" + IAC + SE},
      {"other option split",
       {IAC, SB + "\x1F", std::string("\x00\x50", 2) + IAC + SE},
       IAC + SB + "\x1F" + std::string("\x00\x50", 2) + IAC + SE},
      {"escaped data IAC", {"x" + IAC, IAC + "y"}, "x" + IAC + IAC + "y"},
      {"commands pass", {IAC + WILL + "\x56" + IAC + "\xF1"}, IAC + WILL + "\x56" + IAC + "\xF1"},
      {"a trailing IAC is held", {"z" + IAC}, "z"},
      {"an option byte of FFh", {IAC + "\xFD" + IAC, IAC + IAC}, IAC + "\xFD" + IAC + IAC + IAC},
      {"a subnegotiation of option FFh",
       {IAC + SB + IAC + IAC + IAC + "V" + IAC + SE + "V"},
       IAC + SB + IAC + IAC + IAC + "V" + IAC + SE + "V"},
  };
  for (const auto& c : cases) EXPECT_EQ(Guarded(c.in), c.out) << c.what;
}

}  // namespace
