// The plain copy of a colour file, one byte at a time: what "VELK.ASC" keeps
// of "VELK.ANS".
#pragma once

#include <cstdint>

// Escape sequences out, a cursor-forward ESC[nC as n spaces, the bytes 00h and
// 0Eh-19h dropped; 1Ah ends the text. The count is 16 bits and wraps, as the
// digits of every parameter of a sequence run into one number.
struct PlainFilter {
  bool inSequence = false;
  int16_t count = 0;
  bool ended = false;

  // Feeds one byte of the colour file; what it leaves goes to out.Put(char).
  template <class Sink>
  void Feed(uint8_t c, Sink& out) {
    if (ended) return;
    if (c == 0x1A) {
      ended = true;
      return;
    }
    if (!inSequence) {
      if (c == 0x1B)
        inSequence = true;
      else if (c != 0x00 && !(c >= 0x0E && c <= 0x19))
        out.Put(static_cast<char>(c));
      return;
    }
    if (c >= '0' && c <= '9') {
      count = static_cast<int16_t>(static_cast<uint16_t>(count * 10 + (c - '0')));
    } else if (c == 'C') {
      for (int16_t i = 0; i < count; ++i) out.Put(' ');
      count = 0;
      inSequence = false;
    } else if (c == 'J' || c == 'm') {
      count = 0;
      inSequence = false;
    }
  }
};
