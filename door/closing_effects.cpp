// The closing effects: a wipe towards the middle, a line that shrinks to a dot,
// and a short twinkle of that dot. Every wait is a plain delay.
#include "common/closing_effects.h"
#include "common/utility.h"
#include "console/console.h"
#include "door/door.h"
#include "doorkit/doorkit.h"

namespace {

using namespace closing;

constexpr char kSmallDotText[] = {static_cast<char>(kSmallDot), 0};
constexpr char kBulletText[] = {static_cast<char>(kBulletDot), 0};
constexpr char kLineText[] = {static_cast<char>(kLine), 0};

// One end of the shrinking line: light grey, dark grey, then gone.
void FadeCell(uint8_t column) {
  DoorGotoXY(column, kMiddleRow);
  DoorSetColor(7);
  DoorWrite(kLineText);
  DoorGotoXY(column, kMiddleRow);
  DoorSetColor(8);
  DoorWrite(kLineText);
  DoorGotoXY(column, kMiddleRow);
  DoorWrite(" ");
}

}  // namespace

void Sparkle(uint8_t colour, uint16_t delayMs, uint8_t column, uint8_t row) {
  DoorGotoXY(column, row);
  DoorSetColor(colour);
  DoorWrite(kSmallDotText);
  DoorGotoXY(column, row);
  DoorWrite(kBulletText);
  ConDelay(delayMs);
}

// Rows 1-13 from the top and 24-12 from the bottom; the status bar on row 25
// is left alone, and no colour is set.
void WipeScreen() {
  uint8_t top = 1;
  uint8_t bottom = 24;
  for (int step = 0; step < kWipeSteps; ++step) {
    DoorGotoXY(1, top);
    DoorWriteLn(RepeatStr(79, " "), 1);
    DoorGotoXY(1, bottom);
    DoorClrEol();
    --bottom;
    ++top;
    ConDelay(WipePauseMs());
  }
}

void CollapseLine() {
  DoorSetColor(15);
  DoorGotoXY(1, kMiddleRow);
  DoorWrite(RepeatStr(kRuleLength, kLineText));
  for (uint8_t n = kCollapseSteps; n >= 1; --n) {
    FadeCell(static_cast<uint8_t>(n + 40));
    FadeCell(static_cast<uint8_t>(41 - n));
    ConDelay(kCollapseStepMs);
  }
  const uint8_t x = static_cast<uint8_t>(ConColumn());
  const uint8_t y = static_cast<uint8_t>(ConRow());
  for (const Twinkle& t : kTwinkles) Sparkle(t.colour, t.delayMs, x, y);
  ConDelay(kFinalPauseMs);
}
