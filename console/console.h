// The local console: the PC's 80 x 25 text screen and keyboard as a cell model.
//
// The cells, the text window, the cursor and conAttr live here; a Terminal
// (console/terminal.h) shows the cells at sync points and supplies the keys.
#pragma once

#include <cstdint>

#include "console/terminal.h"
#include "base/bounded_text.h"

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kCellBytes = kScreenColumns * kScreenRows * 2;

// The 80 x 25 cells with every row in its place, to read or to write
// directly (the status bar, the documentation viewer, tests): cell (column,
// row) is the pair at ((row - 1) * 80 + column - 1) * 2, the character, then
// its attribute. Such writes move no cursor and ignore the window. The only
// way to the cells: it puts the rows of an unseen console back in place first.
uint8_t* ConCellsInPlace();
// Attribute for output and clearing.
extern uint8_t conAttr;

// Attaches the terminal that shows the cells. nullptr: no terminal for the
// rest of the visit (the hand-over decided so at start), so nothing can ever
// see the cells and they are not kept: text, clears and scrolls move the
// cursor only, and the cursor, the window and conAttr stay exact. Attaching a
// terminal again starts from blank cells.
void ConAttachTerminal(Terminal* terminal);
// Whole-screen window, cursor at 1,1, blank cells in 07h, conAttr 0, no pending key.
void ConReset();

void ConSetWindow(int left, int top, int right, int bottom);
void ConClearWindow();
void ConClearEol();
void ConGoto(int column, int row);
int ConColumn();
int ConRow();
void ConSetForeground(uint8_t c);
void ConSetBackground(uint8_t c);
void ConPutChar(uint8_t ch);
void ConPutText(TextView text);
// Glyphs only (none of BEL, BS, CR, LF among them), drawn as ConPutChar of
// each would draw them.
void ConPutGlyphs(const uint8_t* glyphs, std::size_t n);
void ConNewLine();
void ConDelay(int ms);
bool ConKeyPressed();
uint8_t ConReadKey();
// Whether ConReadKey's next result is the second code of an extended key.
bool ConScanPending();
void ConSetCursorShape(uint8_t start, uint8_t end);
uint8_t ConVideoMode();
uint8_t ConShiftFlags();

// The window in screen coordinates, and the cursor's screen position.
struct ConWindowRect {
  int left, top, right, bottom;
};
ConWindowRect ConWindow();
int ConScreenColumn();
int ConScreenRow();
// Whether the attached terminal shows anything to a person.
bool ConShowsAnything();
// Hands the cells and the cursor to the terminal (a sync handler).
void ConSync();

// Whether the cells are kept: false in a visit with no terminal (see
// ConAttachTerminal), where only the cursor, the window and conAttr are.
bool ConKeepsCells();
// Where no cells are kept: the cursor moved as n glyphs would move it.
void ConSkipGlyphs(std::size_t n);

// Cell helpers for readers of the screen (tests, the viewer).
inline uint8_t ConCharAt(int column, int row) { return ConCellsInPlace()[((row - 1) * 80 + column - 1) * 2]; }
inline uint8_t ConAttrAt(int column, int row) {
  return ConCellsInPlace()[((row - 1) * 80 + column - 1) * 2 + 1];
}
