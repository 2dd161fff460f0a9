// The local text cursor's two shapes.
#include "console/console.h"
#include "common/utility.h"

// Start line 26h: bit 5 switches the cursor off.
void HideCursor() { ConSetCursorShape(0x26, 0x07); }

// Scan lines 5 to 6; the previous shape is not kept, this one is left behind.
void ShowCursor() { ConSetCursorShape(0x05, 0x06); }
