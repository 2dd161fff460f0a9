// The viewer: title and key-help rows, 23 image rows copied straight into the
// cells, and the scroll keys.
#include <cstring>

#include "common/utility.h"
#include "console/console.h"
#include "runtime/process.h"
#include "console/scan_codes.h"
#include "docview/docview.h"

int32_t topRow = 0;

namespace {

// Six spaces, the manual's name and version, then its maker between ornaments.
constexpr char kTitle[] =
    "      Pellrow-VELK Sysop Manual v1.0 (Linux)       \xC4\xFE Pellrow Software \xFE\xC4";
static_assert(sizeof kTitle - 1 == 73, "the title text is 73 characters");

// 79 characters: the last cell of the screen is painted by the clear to the end
// of the row, never written, so the screen never scrolls.
constexpr char kKeyHelp[] = "                  Keys: Up, Down, Page Up, Page Down, (Q)uit                   ";
static_assert(sizeof kKeyHelp - 1 == 79, "the key help is 79 characters");

constexpr int kImageOffset = kDocRowBytes;                  // screen row 2 in the cells
constexpr int kCopyBytes = kDocVisibleRows * kDocRowBytes;  // 3680

// One plain copy of the 23 rows from topRow on into screen rows 2 to 24.
void Redraw() {
  // topRow is kept in range by the scroll operations; the clamp only keeps an
  // odd step from ever reading outside the image.
  int32_t top = topRow < 0 ? 0 : (topRow > kDocLastTop ? kDocLastTop : topRow);
  std::memcpy(&ConCellsInPlace()[kImageOffset], &docImage[top * kDocRowBytes], kCopyBytes);
}

}  // namespace

void ScrollBack(int16_t n) {
  if (topRow == 0) return;
  if (n > topRow)
    topRow = 0;
  else
    topRow -= n;
  Redraw();
}

void ScrollForward(int16_t n) {
  if (topRow + kDocVisibleRows >= kDocRows) return;
  if (topRow + kDocVisibleRows + n > kDocRows)
    topRow = kDocLastTop;
  else
    topRow += n;
  Redraw();
}

void DocsMain() {
  HideCursor();
  ConClearWindow();
  ConSetForeground(15);
  ConSetBackground(1);
  ConGoto(1, 1);
  ConPutText(TextView(kTitle, sizeof kTitle - 1));
  ConClearEol();
  ConGoto(1, 25);
  ConPutText(TextView(kKeyHelp, sizeof kKeyHelp - 1));
  ConClearEol();
  ConSetWindow(1, 2, 80, 24);
  ConSetBackground(0);  // white on black for what follows
  topRow = 0;
  Redraw();

  // Plain and extended keys share one code, so P, H, Q and I scroll like the
  // arrows and pages, and Alt-F10 (scan code 71h) ends like "q".
  uint8_t code = 0;
  do {
    code = ConReadKey();
    if (code == 0) code = ConReadKey();
    switch (code) {
      case kScanDown: ScrollForward(kDocLineStep); break;
      case kScanUp: ScrollBack(kDocLineStep); break;
      case kScanPgDn: ScrollForward(kDocPageStep); break;
      case kScanPgUp: ScrollBack(kDocPageStep); break;
      default: break;
    }
  } while (code != ScanAltF(10));  // also "q"

  ConSetWindow(1, 1, 80, 25);
  LocalWipe();
  ThanksScreen();
  ShowCursor();
  ProcessExit(0);
}
