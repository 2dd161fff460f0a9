#include "console/console.h"

#include <cstring>

#include "console/clock.h"
#include "console/process.h"

uint8_t ConCells[kCellBytes];
uint8_t conAttr = 0;

namespace {

HeadlessTerminal headless;
Terminal* terminal = &headless;

ConWindowRect win = {1, 1, kScreenColumns, kScreenRows};
int curX = 1;  // screen column of the cursor
int curY = 1;  // screen row of the cursor
int pendingScan = -1;  // second code of an extended key

uint8_t* CellAt(int x, int y) { return &ConCells[((y - 1) * kScreenColumns + x - 1) * 2]; }

void BlankRow(int y, int fromX, int toX) {
  for (int x = fromX; x <= toX; ++x) {
    uint8_t* c = CellAt(x, y);
    c[0] = ' ';
    c[1] = conAttr;
  }
}

void ScrollWindowUp() {
  for (int y = win.top; y < win.bottom; ++y)
    std::memmove(CellAt(win.left, y), CellAt(win.left, y + 1),
                 static_cast<std::size_t>(win.right - win.left + 1) * 2);
  BlankRow(win.bottom, win.left, win.right);
}

void LineFeed() {
  if (curY < win.bottom)
    ++curY;
  else
    ScrollWindowUp();
}

}  // namespace

void ConAttachTerminal(Terminal* t) {
  terminal = t ? t : &headless;
  AddSyncHandler(ConSync);
}
Terminal& ConTerminal() { return *terminal; }

void ConReset() {
  for (int i = 0; i < kCellBytes; i += 2) {
    ConCells[i] = ' ';
    ConCells[i + 1] = 0x07;
  }
  win = {1, 1, kScreenColumns, kScreenRows};
  curX = curY = 1;
  conAttr = 0;
  pendingScan = -1;
}

void ConSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kScreenColumns) return;
  if (top < 1 || top > bottom || bottom > kScreenRows) return;
  win = {left, top, right, bottom};
  curX = left;
  curY = top;
}

void ConClearWindow() {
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
    case 0x07:
      terminal->Beep();
      return;
    case 0x08:
      if (curX > win.left) --curX;
      return;
    case 0x0D:
      curX = win.left;
      return;
    case 0x0A:
      LineFeed();
      return;
    default:
      break;
  }
  uint8_t* c = CellAt(curX, curY);
  c[0] = ch;
  c[1] = conAttr;
  if (++curX > win.right) {
    curX = win.left;
    LineFeed();
  }
}

void ConPutText(TextView text) {
  for (std::size_t i = 0; i < text.size; ++i) ConPutChar(text[i]);
}

void ConNewLine() {
  ConPutChar(0x0D);
  ConPutChar(0x0A);
}

void ConDelay(int ms) { ClockSleep(ms); }

bool ConKeyPressed() { return pendingScan >= 0 || terminal->KeyPressed(); }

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
void ConSync() { terminal->Draw(ConCells, curX, curY); }
