// The cell writes of a console that nobody sees, kept in order instead of made.
//
// The console model stays exact in everything but its cells: the cursor, the
// window and conAttr are worked out as always, and each write to the cells (a
// run of glyphs in one row, a blank span, a scroll of the window) is noted
// here with the attribute it used. The cells are made from the notes only
// when something reads or writes them directly (ConSettle).
//
// Every note lies inside the window, which stays as it is while notes are
// kept. So a note whose rows have all scrolled out of the window since (as
// many scrolls after it as the window is high) can change no cell any more:
// it is dropped, and the cells of the window before it with it. A file shown
// line by line thus keeps about a window's worth of notes, whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cell_log {

// The window the notes were made in (screen coordinates).
struct Window {
  int left, top, right, bottom;
};

// What the cells of the console are made with: the console's own primitives.
struct Painter {
  void (*glyphs)(int x, int y, const uint8_t* p, std::size_t n, uint8_t attr);
  void (*blank)(int y, int fromX, int toX, uint8_t attr);
  void (*scroll)(uint8_t attr);
};

// Starts keeping notes (nothing is pending yet) in window; painter makes
// them into cells when they run out of room before anything scrolled out.
void BeginWith(const Window& window, const Painter& painter);
bool Pending();
void Glyphs(int x, int y, const uint8_t* p, std::size_t n, uint8_t attr);
void Blank(int y, int fromX, int toX, uint8_t attr);
void Scroll(uint8_t attr);
// The window is blanked whole: no earlier note can show any more.
void ClearAll();
// Makes the cells from the notes that still matter, in order, and forgets them.
void Replay(const Painter& painter);
// Forgets the notes (the cells are reset anyway).
void Drop();
// Keeps fewer notes (at least 1, and room for a row of glyphs), so that tests
// reach the dropping and the overflow with little input.
void LimitForTests(std::size_t maxNotes, std::size_t maxBytes);

}  // namespace cell_log
