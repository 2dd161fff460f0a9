// The small utility module both programs use.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

// Cursor shapes: hidden (26h, 07h) and the normal one (05h, 06h).
void HideCursor();
void ShowCursor();
// True when the named file (a DOS name) can be opened for reading.
bool FileExists(TextView name);
// Types the text at the cursor, each visible character struck twice.
void Typewriter(TextView text, uint16_t baseColour);

// The closing effects' pseudo-random integers, 0 to n - 1. The generator starts
// from the same fixed state at every program start, so every run waits the
// same sequence of delays.
int32_t Random(int32_t n);
// Back to the fixed starting state (tests).
void ResetRandom();
