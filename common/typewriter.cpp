// Typing a text at the cursor, each visible character struck twice.
#include "common/utility.h"
#include "console/console.h"

namespace {

// A 16-bit colour value as the console takes it: above 15 means blink on.
uint8_t ConsoleColour(unsigned c) { return static_cast<uint8_t>(c > 15 ? (c & 0x0F) | 0x10 : c); }

}  // namespace

void Typewriter(TextView text, uint16_t baseColour) {
  for (std::size_t i = 0; i < text.size; ++i) {
    const uint8_t ch = text[i];
    // First stroke in the bright twin of the base colour; 8 + 8 would be
    // blinking black, so dark grey is struck in white instead.
    ConSetForeground(ConsoleColour(baseColour + 8u));
    if (baseColour == 8) ConSetForeground(15);
    ConDelay(20 + Random(50));
    ConPutChar(ch);
    if (ch == ' ') continue;
    // Second stroke: back onto the same cell, in the base colour. After a
    // character in the last column the cursor has wrapped to column 1, the move
    // to column 0 is ignored, and the second stroke lands there.
    ConSetForeground(ConsoleColour(baseColour));
    ConGoto(ConColumn() - 1, ConRow());
    ConDelay(20 + Random(50));
    ConPutChar(ch);
  }
}
