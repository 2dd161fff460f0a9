// Pieces of the door's screens shared by the title and the menu.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

// One glyph of a star row at its column; a column of 0 ends the list.
struct ScreenMark {
  uint8_t column;
  uint8_t glyph;
};

// A row of spaces carrying the marks (in column order) and ending at the last.
template <std::size_t N>
Text80 SpacedMarks(const ScreenMark (&marks)[N]) {
  Text80 row;
  for (const ScreenMark& m : marks) {
    if (m.column == 0) break;
    while (row.size() + 1 < m.column) row += ' ';
    row += static_cast<char>(m.glyph);
  }
  return row;
}

// The maker's banner, 30 columns wide in ANSI colour: a red line and a plain
// block on each side of the name in bright and plain cyan. It ends in red;
// what follows sets its own colour.
TextView MakerBanner();

// The title screen: 21 ANSI rows, each followed by one line end.
void ShowTitleScreen();
