// The viewer's goodbye on the local console: the wipe, the typed thank-you
// line, the rule that shrinks from both ends, and the twinkling dot.
#include "common/closing_effects.h"
#include "common/utility.h"
#include "console/console.h"
#include "docview/docview.h"

namespace {

using namespace closing;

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
  for (int step = 0; step < kWipeSteps; ++step) {
    ConGoto(1, top);
    ConClearEol();
    ConGoto(1, bottom);
    ConClearEol();
    --bottom;
    ++top;
    ConDelay(WipePauseMs());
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
  for (int n = kCollapseSteps; n >= 1; --n) {
    FadeCell(n + 40);
    FadeCell(41 - n);
    ConDelay(kCollapseStepMs);
  }

  const int x = ConColumn();
  const int y = ConRow();
  for (const Twinkle& t : kTwinkles) LocalSparkle(t.colour, t.delayMs, x, y);
  ConDelay(kFinalPauseMs);
  ConGoto(69, 24);
}
