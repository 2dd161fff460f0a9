// A terminal for tests: scripted keys, counted beeps and draws.
#pragma once

#include <deque>

#include "console/terminal.h"

class FakeTerminal : public Terminal {
 public:
  std::deque<int> keys;  // kExtendedKey + scan for an extended key
  int beeps = 0, draws = 0;
  uint8_t videoMode = 3, shiftFlags = 0;
  uint8_t cursorStart = 0, cursorEnd = 0;
  bool shows = true;  // false: a terminal that nobody watches

  void Draw(const uint8_t*, int, int) override { ++draws; }
  bool KeyPressed() override { return !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return 0;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void Beep() override { ++beeps; }
  void SetCursorShape(uint8_t s, uint8_t e) override {
    cursorStart = s;
    cursorEnd = e;
  }
  uint8_t VideoMode() override { return videoMode; }
  uint8_t ShiftFlags() override { return shiftFlags; }
  bool ShowsAnything() override { return shows; }
};
