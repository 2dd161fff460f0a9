// What the door's and the viewer's closing effects share: the glyphs, the
// geometry, the delays and the twinkle of the last dot. The door draws them on
// both sides through the kit, the viewer on the local console alone.
#pragma once

#include <cstdint>

#include "common/utility.h"

namespace closing {

constexpr uint8_t kSmallDot = 0xFA;
constexpr uint8_t kBulletDot = 0xF9;
constexpr uint8_t kLine = 0xC4;

// The wipe closes in from the top and the bottom in this many steps, each
// followed by a short random pause.
constexpr int kWipeSteps = 13;
inline int WipePauseMs() { return 20 + Random(30); }

// The rule drawn across the middle row, and how fast its two ends fade.
constexpr int kMiddleRow = 12;
constexpr int kRuleLength = 76;
constexpr int kCollapseSteps = 40;
constexpr int kCollapseStepMs = 15;

// The twinkle of the dot the rule shrank to, then a last pause.
struct Twinkle {
  uint8_t colour;
  uint16_t delayMs;
};
constexpr Twinkle kTwinkles[] = {{8, 80}, {7, 80}, {15, 80}, {15, 40}, {7, 40}, {8, 40}, {7, 40}};
constexpr int kFinalPauseMs = 500;

}  // namespace closing
