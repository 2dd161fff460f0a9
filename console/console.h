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

// Cell (column, row) is the pair at ((row - 1) * 80 + column - 1) * 2: the
// character, then its attribute. Written directly by the status bar and the
// documentation viewer (after ConSettle); such writes move no cursor and
// ignore the window.
extern uint8_t ConCells[kCellBytes];
// Attribute for output and clearing.
extern uint8_t conAttr;

// Attaches the terminal that shows the cells (nullptr: headless).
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

// While the attached terminal shows nothing, a scroll moves no cells: the
// rows of the window are kept turned instead. Code that reads or writes
// ConCells itself calls this first: every row is then in its place.
void ConSettle();
// Whether the attached terminal shows nothing (the console need only be
// exact where it is read).
bool ConUnseen();

// Cell helpers for readers of the screen (tests, the viewer).
inline uint8_t ConCharAt(int column, int row) {
  ConSettle();
  return ConCells[((row - 1) * 80 + column - 1) * 2];
}
inline uint8_t ConAttrAt(int column, int row) {
  ConSettle();
  return ConCells[((row - 1) * 80 + column - 1) * 2 + 1];
}
