// The viewer's goodbye on the local console: the wipe, the typed thank-you
// line, the rule that shrinks from both ends, and the twinkling dot.
#include "common/utility.h"
#include "console/console.h"
#include "docview/docview.h"

namespace {

constexpr uint8_t kSmallDot = 0xFA;
constexpr uint8_t kBulletDot = 0xF9;
constexpr uint8_t kLine = 0xC4;

constexpr int kMiddleRow = 12;
constexpr int kRuleLength = 76;
constexpr int kCollapseStepMs = 15;

// The twinkle's colours and delays, in the order they are shown.
struct Twinkle {
  uint8_t colour;
  uint16_t delayMs;
};
constexpr Twinkle kTwinkles[] = {{8, 80}, {7, 80}, {15, 80}, {15, 40}, {7, 40}, {8, 40}, {7, 40}};

// One end of the rule fades: light grey, dark grey, then blank.
void FadeCell(int column) {
  ConGoto(column, kMiddleRow);
  ConSetForeground(7);
  ConPutChar(kLine);
  ConGoto(column, kMiddleRow);
  ConSetForeground(8);
  ConPutChar(kLine);
  ConGoto(column, kMiddleRow);
  ConPutChar(' ');
}

}  // namespace

void LocalWipe() {
  int top = 1;
  int bottom = 25;
  for (int step = 0; step < 13; ++step) {
    ConGoto(1, top);
    ConClearEol();
    ConGoto(1, bottom);
    ConClearEol();
    --bottom;
    ++top;
    ConDelay(20 + Random(30));
  }
}

void LocalSparkle(uint8_t colour, uint16_t delayMs, int column, int row) {
  ConGoto(column, row);
  ConSetForeground(colour);
  ConPutChar(kSmallDot);
  ConGoto(column, row);
  ConPutChar(kBulletDot);
  ConDelay(delayMs);
}

void ThanksScreen() {
  ConClearWindow();
  ConGoto(26, kMiddleRow);
  Typewriter("Thanks For Using Pellrow-VELK!", 15);
  ConDelay(1000);

  ConSetForeground(15);
  ConGoto(1, kMiddleRow);
  for (int i = 0; i < kRuleLength; ++i) ConPutChar(kLine);

  // The pairs (80, 1), (79, 2) ... (41, 40): the four right-hand steps pass over
  // columns where no rule was drawn and flash there all the same.
  for (int n = 40; n >= 1; --n) {
    FadeCell(n + 40);
    FadeCell(41 - n);
    ConDelay(kCollapseStepMs);
  }

  const int x = ConColumn();
  const int y = ConRow();
  for (const Twinkle& t : kTwinkles) LocalSparkle(t.colour, t.delayMs, x, y);
  ConDelay(500);
  ConGoto(69, 24);
}
