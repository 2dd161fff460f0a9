// The closing effects: a wipe towards the middle, a line that shrinks to a dot,
// and a short twinkle of that dot. Every wait is a plain delay.
#include "common/utility.h"
#include "console/console.h"
#include "door/door.h"
#include "doorkit/doorkit.h"

namespace {

constexpr char kSmallDot[] = "\xFA";
constexpr char kBullet[] = "\xF9";
constexpr char kLine[] = "\xC4";

// One end of the shrinking line: light grey, dark grey, then gone.
void FadeCell(uint8_t column) {
  DoorGotoXY(column, 12);
  DoorSetColor(7);
  DoorWrite(kLine);
  DoorGotoXY(column, 12);
  DoorSetColor(8);
  DoorWrite(kLine);
  DoorGotoXY(column, 12);
  DoorWrite(" ");
}

}  // namespace

void Sparkle(uint8_t colour, uint16_t delayMs, uint8_t column, uint8_t row) {
  DoorGotoXY(column, row);
  DoorSetColor(colour);
  DoorWrite(kSmallDot);
  DoorGotoXY(column, row);
  DoorWrite(kBullet);
  ConDelay(delayMs);
}

// Rows 1-13 from the top and 24-12 from the bottom; the status bar on row 25
// is left alone, and no colour is set.
void WipeScreen() {
  uint8_t top = 1;
  uint8_t bottom = 24;
  for (int step = 0; step < 13; ++step) {
    DoorGotoXY(1, top);
    DoorWriteLn(RepeatStr(79, " "), 1);
    DoorGotoXY(1, bottom);
    DoorClrEol();
    --bottom;
    ++top;
    ConDelay(20 + Random(30));
  }
}

void CollapseLine() {
  DoorSetColor(15);
  DoorGotoXY(1, 12);
  DoorWrite(RepeatStr(76, kLine));
  for (uint8_t n = 40; n >= 1; --n) {
    FadeCell(static_cast<uint8_t>(n + 40));
    FadeCell(static_cast<uint8_t>(41 - n));
    ConDelay(15);
  }
  const uint8_t x = static_cast<uint8_t>(ConColumn());
  const uint8_t y = static_cast<uint8_t>(ConRow());
  struct Twinkle {
    uint8_t colour;
    uint16_t delayMs;
  };
  constexpr Twinkle kTwinkles[] = {{8, 80}, {7, 80}, {15, 80}, {15, 40}, {7, 40}, {8, 40}, {7, 40}};
  for (const Twinkle& t : kTwinkles) Sparkle(t.colour, t.delayMs, x, y);
  ConDelay(500);
}
