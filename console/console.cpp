#include "console/console.h"

#include <cstring>

#include "runtime/clock.h"
#include "runtime/process.h"

uint8_t conAttr = 0;

namespace {

uint8_t cells[kCellBytes];

HeadlessTerminal headless;
Terminal* terminal = &headless;

ConWindowRect win = {1, 1, kScreenColumns, kScreenRows};
int curX = 1;          // screen column of the cursor
int curY = 1;          // screen row of the cursor
int pendingScan = -1;  // second code of an extended key

// With a terminal that shows nothing, a scroll of the window moves no cells:
// the window's rows turn as a ring instead, and row r of the window (from 0)
// is kept in row (r + turn) mod its height. ConCellsInPlace puts the rows back in
// their places before anything reads or writes the cells directly. Only the
// window's columns turn; the cells beside it stay where they are.
bool unseen = false;
int turn = 0;

// No terminal for the whole visit: the cells are not kept at all (nothing
// can ever draw them), only the cursor, the window and conAttr, which the
// kit and the door ask for. A show then costs the parse and the cursor.
bool blind = false;

void PutRowsInPlace();

// The row where screen row y is kept now.
int KeptRow(int y) {
  if (turn == 0 || y < win.top || y > win.bottom) return y;
  int r = y - win.top + turn;
  const int height = win.bottom - win.top + 1;
  if (r >= height) r -= height;
  return win.top + r;
}

uint8_t* CellAt(int x, int y) { return &cells[((KeptRow(y) - 1) * kScreenColumns + x - 1) * 2]; }

void BlankRow(int y, int fromX, int toX) {
  if (toX < fromX || blind) return;
  uint8_t* c = CellAt(fromX, y);
  const std::size_t bytes = static_cast<std::size_t>(toX - fromX + 1) * 2;
  // Four blank cells at a time, then the rest one by one.
  const uint8_t cell[2] = {' ', conAttr};
  uint8_t four[8];
  for (std::size_t i = 0; i < sizeof four; i += 2) std::memcpy(four + i, cell, 2);
  std::size_t done = 0;
  for (; done + sizeof four <= bytes; done += sizeof four) std::memcpy(c + done, four, sizeof four);
  for (; done < bytes; done += 2) std::memcpy(c + done, cell, 2);
}

void ScrollWindowUp() {
  if (blind) return;
  if (unseen) {
    // The top row becomes the bottom one, blanked.
    if (++turn == win.bottom - win.top + 1) turn = 0;
    BlankRow(win.bottom, win.left, win.right);
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(win.right - win.left + 1) * 2;
  if (rowBytes == kScreenColumns * 2) {
    // A window as wide as the screen is one block of rows.
    std::memmove(CellAt(1, win.top), CellAt(1, win.top + 1),
                 rowBytes * static_cast<std::size_t>(win.bottom - win.top));
  } else {
    for (int y = win.top; y < win.bottom; ++y)
      std::memmove(CellAt(win.left, y), CellAt(win.left, y + 1), rowBytes);
  }
  BlankRow(win.bottom, win.left, win.right);
}

void LineFeed() {
  if (curY < win.bottom)
    ++curY;
  else
    ScrollWindowUp();
}

// Whether anybody sees the terminal now.
void Look() {
  const bool now = !terminal->ShowsAnything();
  if (now == unseen) return;
  PutRowsInPlace();
  unseen = now;
}

void PutNoticeLine(const char* line) {
  ConPutText(line);
  ConNewLine();
}

}  // namespace

void ConAttachTerminal(Terminal* t) {
  terminal = t ? t : &headless;
  if (blind && t) {
    // The cells were not kept: a terminal now shows blank ones.
    for (int i = 0; i < kCellBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  blind = !t;
  Look();
  AddSyncHandler(ConSync);
  SetConsoleNoticeHooks({PutNoticeLine, ConShowsAnything});
}

bool ConKeepsCells() { return !blind; }

namespace {

void PutRowsInPlace() {
  if (turn == 0) return;
  const int height = win.bottom - win.top + 1;
  const std::size_t segment = static_cast<std::size_t>(win.right - win.left + 1) * 2;
  uint8_t rows[kCellBytes];
  for (int r = 0; r < height; ++r) std::memcpy(rows + r * segment, CellAt(win.left, win.top + r), segment);
  turn = 0;
  for (int r = 0; r < height; ++r) std::memcpy(CellAt(win.left, win.top + r), rows + r * segment, segment);
}

}  // namespace

uint8_t* ConCellsInPlace() {
  PutRowsInPlace();
  return cells;
}

void ConReset() {
  for (int i = 0; i < kCellBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  win = {1, 1, kScreenColumns, kScreenRows};
  curX = curY = 1;
  conAttr = 0;
  pendingScan = -1;
  turn = 0;
}

void ConSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kScreenColumns) return;
  if (top < 1 || top > bottom || bottom > kScreenRows) return;
  PutRowsInPlace();  // the ring turns within the window it was made in
  win = {left, top, right, bottom};
  curX = left;
  curY = top;
}

void ConClearWindow() {
  turn = 0;  // every row of the window is blanked: where each was kept no longer matters
  for (int y = win.top; y <= win.bottom; ++y) BlankRow(y, win.left, win.right);
  curX = win.left;
  curY = win.top;
}

void ConClearEol() { BlankRow(curY, curX, win.right); }

void ConGoto(int column, int row) {
  if (column < 1 || row < 1) return;
  if (column > win.right - win.left + 1 || row > win.bottom - win.top + 1) return;
  curX = win.left + column - 1;
  curY = win.top + row - 1;
}

int ConColumn() { return curX - win.left + 1; }
int ConRow() { return curY - win.top + 1; }

void ConSetForeground(uint8_t c) {
  uint8_t fore = c > 15 ? static_cast<uint8_t>((c & 0x0F) | 0x80) : c;
  conAttr = static_cast<uint8_t>((conAttr & 0x70) | fore);
}

void ConSetBackground(uint8_t c) { conAttr = static_cast<uint8_t>((conAttr & 0x8F) | ((c & 7) << 4)); }

void ConPutChar(uint8_t ch) {
  switch (ch) {
    case 0x07: terminal->Beep(); return;
    case 0x08:
      if (curX > win.left) --curX;
      return;
    case 0x0D: curX = win.left; return;
    case 0x0A: LineFeed(); return;
    default: break;
  }
  if (!blind) {
    uint8_t* c = CellAt(curX, curY);
    c[0] = ch;
    c[1] = conAttr;
  }
  if (++curX > win.right) {
    curX = win.left;
    LineFeed();
  }
}

namespace {

// BEL, BS, CR and LF act; every other byte is a glyph.
struct ControlTable {
  bool is[256] = {};
  constexpr ControlTable() { is[0x07] = is[0x08] = is[0x0D] = is[0x0A] = true; }
};
constexpr ControlTable kControl;

}  // namespace

// Only where the cursor ends: a run that stays on its row, or row by row.
void ConSkipGlyphs(std::size_t n) {
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(win.right - curX + 1);
    if (n < room) {
      curX += static_cast<int>(n);
      return;
    }
    n -= room;
    curX = win.left;
    LineFeed();
    if (n == 0) return;
  }
}

// The glyphs go into the row up to the window's right edge at a time.
void ConPutGlyphs(const uint8_t* p, std::size_t n) {
  if (blind) return ConSkipGlyphs(n);
  const uint8_t attr = conAttr;
  while (n > 0) {
    const std::size_t room = curX < win.right ? static_cast<std::size_t>(win.right - curX + 1) : 1;
    const std::size_t k = n < room ? n : room;
    uint8_t* c = CellAt(curX, curY);
    for (std::size_t i = 0; i < k; ++i) {
      c[2 * i] = p[i];
      c[2 * i + 1] = attr;
    }
    p += k;
    n -= k;
    curX += static_cast<int>(k);
    if (curX > win.right) {
      curX = win.left;
      LineFeed();
    }
  }
}

// As ConPutChar of each character in turn, with the runs of glyphs between
// the controls drawn in one go.
void ConPutText(TextView text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data);
  const std::size_t n = text.size;
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && !kControl.is[p[j]]) ++j;
    ConPutGlyphs(p + i, j - i);
    if (j < n) ConPutChar(p[j++]);
    i = j;
  }
}

void ConNewLine() {
  ConPutChar(0x0D);
  ConPutChar(0x0A);
}

void ConDelay(int ms) { ClockSleep(ms); }

bool ConKeyPressed() { return pendingScan >= 0 || terminal->KeyPressed(); }
bool ConScanPending() { return pendingScan >= 0; }

uint8_t ConReadKey() {
  if (pendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(pendingScan);
    pendingScan = -1;
    return scan;
  }
  // A DOS program waits here for a key; waiting without one never spins.
  while (!terminal->KeyPressed()) ClockWaitForInput();
  int key = terminal->ReadKey();
  if (key >= kExtendedKey) {
    pendingScan = key & 0xFF;
    return 0;
  }
  return static_cast<uint8_t>(key);
}

void ConSetCursorShape(uint8_t start, uint8_t end) { terminal->SetCursorShape(start, end); }
uint8_t ConVideoMode() { return terminal->VideoMode(); }
uint8_t ConShiftFlags() { return terminal->ShiftFlags(); }

ConWindowRect ConWindow() { return win; }
int ConScreenColumn() { return curX; }
int ConScreenRow() { return curY; }
bool ConShowsAnything() { return terminal->ShowsAnything(); }
void ConSync() {
  Look();  // a terminal that is seen gets the rows in their places
  terminal->Draw(cells, curX, curY);
}
