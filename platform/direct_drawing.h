// The live cells of an idle console drawn without ncurses' update. At an idle
// menu the status bar's clock changes a few cells each second, and a door
// with a local terminal wakes once a second to draw them: through ncurses'
// doupdate that cost the door 1.8 times the CPU of a program that only writes
// the same changed cells, past the 1.25 times it may take; drawn here, under
// that. With the cursor staying where the last frame left it, the changed
// cells go out in one write, made from the terminal's own strings, and each is
// put into ncurses' own pictures (the window, the next screen and the screen
// as shown) as its update would have left them, so the next frame ncurses
// draws knows the terminal exactly. Only where the terminal moves its cursor
// with the ANSI sequence and has the colour strings without padding; anything
// else goes through ncurses.
#pragma once

#include <cstddef>
#include <cstdint>

// Puts one cell into ncurses' window as the console's drawing maps it.
class CellPutter {
 public:
  virtual void PutCell(int x, int y, uint8_t ch, uint8_t attr) = 0;

 protected:
  ~CellPutter() = default;
};

class DirectDrawing {
 public:
  // The longest frame Draw makes.
  static constexpr std::size_t kMostBytes = 32 * 96 + 192;

  // Learns the strings from the terminal ncurses was set up for; afterwards
  // Usable() says whether frames may be drawn directly.
  void Learn(bool utf8, bool mono, bool colors16);
  bool Usable() const { return usable_; }
  // The cells that changed since last (80 x 25 cells of two bytes, updated
  // here) with the cursor put back at column, row (from 1): their bytes in
  // out, *len of them, and the cells put into ncurses' pictures. False, with
  // nothing changed, when there are too many to be worth it or one is the
  // bottom right cell (a terminal that wraps at once would scroll).
  bool Draw(const uint8_t* cells, uint8_t* last, int column, int row, CellPutter& putter, char* out,
            std::size_t* len) const;

 private:
  bool usable_ = false;
  bool colors16_ = false;
  char sgr0_[32] = {}, bold_[16] = {}, blink_[16] = {};
  char normal_[96] = {};  // what ncurses leaves set after each update: no attributes, pair 0
  char fgSeq_[16][24] = {}, bgSeq_[8][24] = {};
};
