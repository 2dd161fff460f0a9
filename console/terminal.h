// The terminal seam behind the local console model: it shows the cells and
// supplies the keys, the bell, the cursor shape, the video mode and the shift flags.
#pragma once

#include <cstdint>

// An extended key (arrows, function keys) is reported as kExtendedKey + scan code;
// the console hands it on as 0 followed by the scan code.
constexpr int kExtendedKey = 0x100;

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the 80 x 25 cells (character, attribute pairs) with the cursor at the
  // given screen column and row (1-based). Called at sync points only.
  virtual void Draw(const uint8_t* cells, int column, int row) = 0;
  virtual bool KeyPressed() = 0;
  // The next key; called only when KeyPressed() said one is waiting.
  virtual int ReadKey() = 0;
  virtual void Beep() = 0;
  virtual void SetCursorShape(uint8_t start, uint8_t end) = 0;
  // 7 for monochrome, 3 for colour text.
  virtual uint8_t VideoMode() = 0;
  // Bit 0: right Shift held.
  virtual uint8_t ShiftFlags() = 0;
  // Whether anything is shown to a person (false for the headless backend).
  virtual bool ShowsAnything() = 0;
};

// Shows nothing and has no keys: the cells are kept by the console model alone.
class HeadlessTerminal : public Terminal {
 public:
  void Draw(const uint8_t*, int, int) override {}
  bool KeyPressed() override { return false; }
  int ReadKey() override { return 0; }
  void Beep() override {}
  void SetCursorShape(uint8_t, uint8_t) override {}
  uint8_t VideoMode() override { return 3; }
  uint8_t ShiftFlags() override { return 0; }
  bool ShowsAnything() override { return false; }
};
